/*
 * Keeps views and text colours in step with a toggle by comparing its state with the one last
 * shown.
 */
#include "widgets/nav/ToggleChange.h"

#include "engine/core/Node.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

void ToggleChange::OnEnable() {
    engine::Toggle* t = toggle.Get();
    if (t == nullptr) {
        QVLog::LogError("缺失toggle组件引用");
        return;
    }
    // Shown without comparing: value starts false whatever the views look like.
    Show(t->isOn);
}

void ToggleChange::OnUpdate() {
    if (engine::Toggle* t = toggle.Get(); t != nullptr && t->isOn != value) Show(t->isOn);
}

void ToggleChange::Show(bool state) {
    if (engine::Node* view = trueView.Get()) view->SetActive(state);
    if (engine::Node* view = falseView.Get()) view->SetActive(!state);
    for (const ColorText& entry : colorTexts)
        if (engine::RichText* text = entry.text.Get())
            text->SetColor(state ? entry.trueColor : entry.falseColor);
    // Ends the difference that OnUpdate looks for, so Show runs once per change.
    value = state;
}

}  // namespace QV::NR
