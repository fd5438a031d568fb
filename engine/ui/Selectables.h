#pragma once
// Toggles, toggle groups and sliders of the interface toolkit, with their value-changed events. Main thread
// only.

#include <algorithm>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class ToggleGroup;

class Toggle : public Component {
  public:
    bool interactable = true;
    UIEvent<bool> onValueChanged;  // its template calls are serialised

    bool isOn = false;  // write through SetIsOn to raise the event
    // Raises onValueChanged when the value changes; a group then turns its other toggles off.
    void SetIsOn(bool on);
    // Sets the value without raising the event.
    void SetIsOnWithoutNotify(bool on) { isOn = on; }
    ToggleGroup* Group() const { return group_.Get(); }
    void SetGroup(ToggleGroup* group);

  private:
    Ref<ToggleGroup> group_;
};

class ToggleGroup : public Component {
  public:
    bool allowSwitchOff = false;
    // Its toggles that are on, in the order they joined.
    std::vector<Toggle*> ActiveToggles() const;
    // Turns every toggle off, each raising its event, even when switching off is not allowed.
    void SetAllTogglesOff(bool sendCallback = true);

  private:
    friend class Toggle;
    std::vector<Ref<Toggle>> toggles_;
};

class Slider : public Component {
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    UIEvent<float> onValueChanged;  // its template calls are serialised

    float value = 0.0f;  // write through SetValue to raise the event
    // Clamped into [minValue, maxValue] (rounded when wholeNumbers); raises the event when it changes.
    void SetValue(float value);
};

QV_DESCRIBE(Toggle, interactable, isOn, onValueChanged)
QV_DESCRIBE(ToggleGroup, allowSwitchOff)
QV_DESCRIBE(Slider, minValue, maxValue, wholeNumbers, value, onValueChanged)

}  // namespace engine
