/*
 * Sends a left pointer click through the canvas groups above the button and then through Click,
 * which code can also call directly without the group check.
 */
#include "engine/ui/Button.h"

#include "engine/core/Node.h"
#include "engine/ui/CanvasParts.h"

namespace engine {

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    // Starts at the button's own node; inactive or disabled groups are passed over.
    for (const Node* n = GetNode(); n != nullptr; n = n->Parent()) {
        const CanvasGroup* group = n->GetComponent<CanvasGroup>();
        if (group != nullptr && group->IsActiveAndEnabled() && !group->interactable) return;
    }
    Click();
}

}  // namespace engine
