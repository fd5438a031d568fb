#pragma once
// A slider-like bar that eases between values over a number of frames, drawn by a mask material, a filled
// image's fill amount, or a fill rectangle sliding inside its area; and a fill-up animation that ends by
// dropping back to zero.

#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Routine.h"

namespace engine {
class Image;
class Material;
class Node;
}  // namespace engine

namespace QV::NR {

class MoveProgressBar : public engine::Component {
  public:
    MoveProgressBar();
    ~MoveProgressBar() override;

    engine::Ref<engine::Node> m_Fill;      // rectangle transform of the fill graphic
    engine::Ref<engine::Node> m_FillArea;  // rectangle transform the fill moves in
    engine::Ref<engine::Material> m_ImageMaskSource;
    int m_LerpTime = 0;  // frames a change takes; 0 or less is immediate
    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    float m_Value = 0.0f;
    bool m_WholeNumbers = false;
    bool m_UsingMat = false;
    bool m_IsImageFilled = false;
    std::unique_ptr<engine::Material> m_ImageMaskInstance;  // the bar's own copy of the mask source
    float m_Step = 0.0f;
    bool m_Lerping = false;
    int m_Frame = 0;
    std::function<void()> m_FullCallback;
    engine::Ref<engine::Image> m_FillImage;
    bool isInit = false;

    float minValue() const { return m_MinValue; }
    void SetMinValue(float v);
    float maxValue() const { return m_MaxValue; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return m_WholeNumbers; }
    void SetWholeNumbers(bool v);
    float value() const;
    void SetValue(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    // Clamped and rounded; redraws when the value changes. No easing.
    void Set(float input);
    void Lerp(float target);
    // Eases to the maximum, then drops to 0 and runs the action once.
    void PlayFullAnim(std::function<void()> action);
    float ClampValue(float input) const;
    void Init();
    void UpdateVisuals();

    void OnCreate() override;
    void OnDestroy() override;

    // Half to even: 2.5 → 2, 3.5 → 4, −2.5 → −2.
    static float RoundHalfEven(float v);

  private:
    engine::Routine LerpSteps();
    int LerpFrames() const;
    engine::RoutineHandle lerp_;
};
QV_DESCRIBE(MoveProgressBar, m_Fill, m_FillArea, m_LerpTime, m_MinValue, m_MaxValue, m_Value, m_WholeNumbers)

}  // namespace QV::NR
