// How scripts see the bars: MoveProgressBar, HUDHPBar, HPLineDrawer (a global name), SliderDivide and
// NRSlider. Divider indices handed to the bind function count from 1, as the boundaries do.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "widgets/bar/HPLineDrawer.h"
#include "widgets/bar/HUDHPBar.h"
#include "widgets/bar/MoveProgressBar.h"
#include "widgets/bar/NRSlider.h"
#include "widgets/bar/SliderDivide.h"

namespace QV::NR {

// Each binder chain ties one class to the name scripts look it up by. A property given a getter
// and a setter sends script writes through the class's own setter, while one given a lone lambda
// has just a getter here. The strings are the script interface, so renaming one breaks scripts
// even though the C++ still compiles.
void WrapBars(binding::LuaEnv& env) {
    using B = MoveProgressBar;
    // Range and value go through their setters, so a script write runs the bar's own code instead
    // of changing a field behind it. m_ImageMaskInstance is handed out as a Ref built from the raw
    // pointer, which leaves ownership with the bar.
    binding::ClassBinder<B>(env, "QV.NR.MoveProgressBar")
        .Property("m_Fill", &B::m_Fill)
        .Property("m_FillArea", &B::m_FillArea)
        .Property("m_ImageMaskSource", &B::m_ImageMaskSource)
        .Property("m_LerpTime", &B::m_LerpTime)
        .Property("m_Lerping", [](const B& b) { return b.m_Lerping; })
        .Property("m_ImageMaskInstance",
                  [](const B& b) { return engine::Ref<engine::Material>(b.m_ImageMaskInstance.get()); })
        .Property("minValue", &B::minValue, &B::SetMinValue)
        .Property("maxValue", &B::maxValue, &B::SetMaxValue)
        .Property("wholeNumbers", &B::wholeNumbers, &B::SetWholeNumbers)
        .Property("value", &B::value, &B::SetValue)
        .Property("normalizedValue", &B::normalizedValue, &B::SetNormalizedValue)
        .Method("Set", &B::Set)
        .Method("PlayFullAnim", &B::PlayFullAnim);

    // The four numbers name setters of HUDHPBar; the two sliders and lerpFrame are bound by their
    // member alone.
    binding::ClassBinder<HUDHPBar>(env, "QV.NR.HUDHPBar")
        .Property("backSlider", &HUDHPBar::backSlider)
        .Property("frontSlider", &HUDHPBar::frontSlider)
        .Property("value", &HUDHPBar::value, &HUDHPBar::SetValue)
        .Property("directValue", &HUDHPBar::directValue, &HUDHPBar::SetDirectValue)
        .Property("maxValue", &HUDHPBar::maxValue, &HUDHPBar::SetMaxValue)
        .Property("minValue", &HUDHPBar::minValue, &HUDHPBar::SetMinValue)
        .Property("lerpFrame", &HUDHPBar::lerpFrame);

    // m_Instance has just a getter, wrapped in a Ref as for the mask instance above, so the drawer
    // stays its owner.
    binding::ClassBinder<HPLineDrawer>(env, "HPLineDrawer")
        .Property("m_Material", &HPLineDrawer::m_Material)
        .Property("m_Instance",
                  [](const HPLineDrawer& d) { return engine::Ref<engine::Material>(d.m_Instance.get()); })
        .Method("SetGap", &HPLineDrawer::SetGap)
        .Method("SetPercent", &HPLineDrawer::SetPercent);

    // The lambdas for itemPercents and items return by value, so a script gets a copy of the list,
    // and adding or removing entries there leaves the divider's own list alone. The optional
    // percentages reach SetSize as they came, present or absent.
    binding::ClassBinder<SliderDivide>(env, "QV.NR.SliderDivide")
        .Property("slider", &SliderDivide::slider)
        .Property("prefab", &SliderDivide::prefab)
        .Property("offsetY", &SliderDivide::offsetY)
        .Property("itemPercents", [](const SliderDivide& d) { return d.itemPercents; })
        .Property("items", [](const SliderDivide& d) { return d.items; })
        .Method("SetSize", [](SliderDivide& d, int size,
                              std::optional<std::vector<float>> percent) { d.SetSize(size, percent); })
        .Method("SetValue", &SliderDivide::SetValue)
        .Method("Clear", &SliderDivide::Clear)
        .Method("SetWidth",
                [](SliderDivide& d, float width, std::function<void()> callBack,
                   std::optional<std::vector<float>> percents) {
                    // callBack is this lambda's own copy, so it can be moved on.
                    d.SetWidth(width, std::move(callBack), percents);
                })
        .Method("SetItemBindFunction", &SliderDivide::SetItemBindFunction);

    // Reading takes the field directly, while writing goes through SetValue. The spelling
    // onValueChangEnd is part of what scripts use.
    binding::ClassBinder<NRSlider>(env, "QV.NR.NRSlider")
        .Property(
            "value", [](const NRSlider& s) { return s.value; }, [](NRSlider& s, float v) { s.SetValue(v); })
        .Property("onValueChangEnd", &NRSlider::onValueChangEnd)
        .Method("AddValueChangEndListener", &NRSlider::AddValueChangEndListener);
}

}  // namespace QV::NR
