#include "widgets/bar/NRSlider.h"

#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"

namespace QV::NR {

void NRSlider::OnPointerUp(engine::PointerEventData& /*eventData*/) {
    // The engine slider has no release handling of its own to run first.
    if (onValueChangEnd) onValueChangEnd(value);
}

ImageMaskSliderExpand::ImageMaskSliderExpand() = default;
ImageMaskSliderExpand::~ImageMaskSliderExpand() = default;

void ImageMaskSliderExpand::TakeMaterial() {
    slider = GetNode()->GetComponent<engine::Slider>();
    engine::Image* image = fill.Get();
    if (image == nullptr) return;
    // Copied before the earlier copy goes: the fill may be drawing with it.
    auto copy = std::make_unique<engine::Material>(*image->GetMaterial());
    image->SetMaterial(copy.get());
    fillMaterial = std::move(copy);
}

void ImageMaskSliderExpand::OnUpdate() {
    engine::Slider* s = slider.Get();
    if (!fill || !fillMaterial || s == nullptr) return;
    fillMaterial->SetFloat(Value, s->value);
}

void ImageMaskSliderExpand::OnDestroy() {
    if (fill) fillMaterial.reset();
}

}  // namespace QV::NR
