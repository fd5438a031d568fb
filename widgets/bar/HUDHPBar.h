#pragma once
// A health bar of two progress bars: the back bar trails the front one over lerpFrame frames, showing the
// recent damage. Also the head-up display's camera and canvas holder, HUDSkill.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "widgets/bar/MoveProgressBar.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine

namespace QV::NR {

class HUDHPBar : public engine::Component {
  public:
    engine::Ref<MoveProgressBar> backSlider;
    engine::Ref<MoveProgressBar> frontSlider;
    bool isFirstInit = true;
    int lerpFrame = 1;  // frames the back bar takes to catch up; below 0 counts as 0
    int lerpTicker = 0;
    float step = 0.0f;

    float value() const;
    void SetValue(float v);
    float directValue() const { return value(); }
    void SetDirectValue(float v);
    float maxValue() const;
    void SetMaxValue(float v);
    float minValue() const;
    void SetMinValue(float v);

    void OnUpdate() override;

  private:
    int Frames() const;
};
QV_DESCRIBE(HUDHPBar, lerpFrame)

class HUDSkill : public engine::Component {
  public:
    engine::Ref<engine::Camera> HUDCamera;
    engine::Ref<engine::Canvas> HUDCanvas;
    // (width, height, 0) of the canvas's rectangle; zero without a canvas.
    glm::vec3 CanvasSizeDelta() const;
};
QV_DESCRIBE_EMPTY(HUDSkill)

}  // namespace QV::NR
