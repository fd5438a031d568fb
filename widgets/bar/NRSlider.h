#pragma once
// Sliders of the widgets: NRSlider also reports the value when the pointer is released;
// ImageMaskSliderExpand copies a slider's value into its fill's mask material every frame.

#include <functional>
#include <memory>

#include "engine/ui/Selectables.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
class Image;
class Material;
}  // namespace engine

namespace QV::NR {

class NRSlider : public engine::Slider, public engine::IPointerUpHandler {
  public:
    std::function<void(float)> onValueChangEnd;  // one callback, not a list
    void AddValueChangEndListener(std::function<void(float)> callback) {
        onValueChangEnd = std::move(callback);
    }
    void OnPointerUp(engine::PointerEventData& eventData) override;
};
QV_DESCRIBE(NRSlider, minValue, maxValue, wholeNumbers, value)

class ImageMaskSliderExpand : public engine::Component {
  public:
    static constexpr const char* Value = "_Value";

    ImageMaskSliderExpand();
    ~ImageMaskSliderExpand() override;

    engine::Ref<engine::Image> fill;
    engine::Ref<engine::Slider> slider;
    std::unique_ptr<engine::Material> fillMaterial;  // the fill's own copy

    void OnCreate() override { TakeMaterial(); }
    void OnEnable() override { TakeMaterial(); }
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    void TakeMaterial();
};
QV_DESCRIBE_EMPTY(ImageMaskSliderExpand)

}  // namespace QV::NR
