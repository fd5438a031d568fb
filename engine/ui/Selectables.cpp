/*
 * Changes toggles, toggle groups and sliders, leaving early when the value would stay the same.
 * Switching a grouped toggle on switches the others off through the same setter, so their events
 * come before its own.
 */
#include "engine/ui/Selectables.h"

#include <cmath>

namespace engine {

void Toggle::SetIsOn(bool on) {
    if (isOn == on) return;
    ToggleGroup* group = group_.Get();
    // Refuses to switch off the last active toggle of a group that needs one.
    if (!on && group != nullptr && !group->allowSwitchOff && group->ActiveToggles().size() == 1) return;
    // Must precede the loop: with this toggle already on, two are active and the check above lets
    // the other go off.
    isOn = on;
    if (on && group != nullptr) {
        for (const Ref<Toggle>& other : group->toggles_)
            if (other && other.Get() != this && other->isOn) other->SetIsOn(false);
    }
    onValueChanged.Invoke(on);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.Get())
        std::erase_if(old->toggles_, [this](const Ref<Toggle>& t) { return t.Get() == this; });
    group_ = group;
    if (group != nullptr) group->toggles_.push_back(this);
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const Ref<Toggle>& t : toggles_)
        if (t && t->isOn) on.push_back(t.Get());
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool allowed = allowSwitchOff;
    // Lifted for the loop, else the last active toggle would refuse.
    allowSwitchOff = true;
    // A copy: a listener may change the group.
    const std::vector<Ref<Toggle>> toggles = toggles_;
    for (const Ref<Toggle>& t : toggles) {
        if (!t) continue;
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = allowed;
}

void Slider::SetValue(float v) {
    if (v < minValue) v = minValue;
    if (v > maxValue) v = maxValue;
    if (wholeNumbers) v = std::round(v);
    // Compared after limiting: with a maximum of 10, setting 12 and then 15 raises one event.
    if (v == value) return;
    value = v;
    onValueChanged.Invoke(v);
}

}  // namespace engine
