/*
 * Switches a canvas group's alpha, interaction and raycast flags together and keeps isHide in step
 * with them, after a creation step that finds the group and reads its starting state.
 */
#include "widgets/layout/CanvasHideAid.h"

#include "engine/core/Node.h"
#include "engine/ui/CanvasParts.h"
#include "frame/log/QVLog.h"
#include "widgets/ui3d/UIEffect.h"

namespace QV::NR {

void CanvasHideAid::Awake() {
    canvasGroup = GetNode()->GetComponent<engine::CanvasGroup>();
    // Cleared first so that a second run does not list effects twice; they are collected even when
    // the group turns out to be missing.
    uiEffects.clear();
    for (UIEffect* effect : GetNode()->GetComponentsInChildren<UIEffect>(true))
        uiEffects.emplace_back(effect);
    const engine::CanvasGroup* group = canvasGroup.Get();
    if (group == nullptr) {
        QVLog::Error("[CanvasHideAid] no CanvasGroup on " + GetNode()->Name());
        return;
    }
    // The starting state comes from interactable alone; alpha is not looked at.
    isHide = !group->interactable;
}

void CanvasHideAid::Show() {
    engine::CanvasGroup* group = canvasGroup.Get();
    if (group == nullptr) return;
    group->alpha = 1.0f;
    group->interactable = true;
    group->blocksRaycasts = true;
    isHide = !group->interactable;
}

void CanvasHideAid::Hide() {
    engine::CanvasGroup* group = canvasGroup.Get();
    if (group == nullptr) return;
    group->alpha = 0.0f;
    group->interactable = false;
    group->blocksRaycasts = false;
    isHide = true;
}

// With an aid the node's own active flag is left untouched, so a view deactivated elsewhere is not
// activated by this call.
void CanvasHideAid::SetViewVisible(engine::Node* view, CanvasHideAid* aid, bool visible) {
    if (view == nullptr) return;
    if (aid == nullptr)
        view->SetActive(visible);
    else if (visible)
        aid->Show();
    else
        aid->Hide();
}

}  // namespace QV::NR
