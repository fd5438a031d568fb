/*
 * Swaps two slots by drag and drop. The manager collects the slots at start and links each one
 * back to itself; a slot reports to it when its drag begins and asks it for the slot under the
 * pointer at the end. Both slots then move through MoveToPos, which uses a tween or places them
 * directly.
 */
#include "widgets/input/DragExchange.h"

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "widgets/input/detail/ScreenRect.h"

namespace QV::NR {

DragExchangeManager* DragExchange::dragMgr() const {
    // The cast holds because SetDragMgr is the one place that fills the reference, and it takes a
    // DragExchangeManager.
    return static_cast<DragExchangeManager*>(dragMgr_.Get());
}

void DragExchange::SetDragMgr(DragExchangeManager* manager) {
    dragMgr_ = manager;
}

void DragExchange::OnStart() {
    camera_ = detail::PageCamera();
}

glm::vec2 DragExchange::PointerLocal(glm::vec2 screen) const {
    const engine::Node* parent = GetNode()->Parent();
    return detail::LocalPoint(parent, screen, camera_.Get()).value_or(glm::vec2(0.0f));
}

void DragExchange::OnBeginDrag(engine::PointerEventData& eventData) {
    if (DragExchangeManager* manager = dragMgr()) manager->SetDraging(this);
    engine::RectTransform* rect = engine::RectTransform::Of(GetNode());
    if (rect == nullptr) return;
    originPos = rect->AnchoredPosition();
    // Keeps the grabbed spot under the pointer. A slot at (100, 50) grabbed at (110, 45) has the
    // offset (-10, 5), so a pointer at (200, 100) puts it at (190, 105).
    dragOffset = originPos - PointerLocal(eventData.position);
    // Later siblings are drawn on top, so the dragged slot covers the others. The manager's list
    // keeps its order from the start.
    GetTransform().SetAsLastSibling();
}

void DragExchange::OnDrag(engine::PointerEventData& eventData) {
    if (engine::RectTransform* rect = engine::RectTransform::Of(GetNode()))
        rect->SetAnchoredPosition(PointerLocal(eventData.position) + dragOffset);
}

void DragExchange::OnEndDrag(engine::PointerEventData& eventData) {
    DragExchangeManager* manager = dragMgr();
    // Looked up while the manager still knows this slot as the dragged one; otherwise the search
    // could return the slot itself, which lies under the pointer.
    DragExchange* other = manager != nullptr ? manager->GetExchangeNode(eventData.position) : nullptr;
    glm::vec2 target = originPos;
    if (other != nullptr) {
        if (engine::RectTransform* otherRect = engine::RectTransform::Of(other->GetNode()))
            target = otherRect->AnchoredPosition();
        other->MoveToPos({originPos, 0.0f}, moveTime);
        if (exchanged_) {
            const ExchangedAction call = exchanged_;
            // Runs before the swap, so it hears the old numbers: slot 2 dropped on slot 5 reports
            // (2, 5), and afterwards they hold 5 and 2.
            call(index, other->index);
        }
        std::swap(index, other->index);
    }
    MoveToPos({target, 0.0f}, moveTime);
    if (manager != nullptr) manager->SetDraging(nullptr);
}

void DragExchange::MoveToPos(glm::vec3 target, float time) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    // Stopped before either way of moving, so an earlier tween cannot pull the slot away from its
    // new target.
    if (tweens != nullptr) tweens->Kill(GetNode());
    if (time <= 0.0f || tweens == nullptr) {
        GetTransform().SetLocalPosition(target);
        return;
    }
    tweens->LocalMove(GetNode(), target, time);
}

bool DragExchange::IsContainsPoint(glm::vec2 screenPoint) const {
    return detail::ContainsScreenPoint(GetNode(), screenPoint, camera_.Get());
}

DragExchange* DragExchangeManager::GetExchangeNode(glm::vec2 screenPoint) const {
    const DragExchange* dragged = draging_.Get();
    for (const engine::Ref<DragExchange>& ref : dragExchanges_) {
        DragExchange* slot = ref.Get();
        // Slots destroyed since the start read as null and are skipped.
        if (slot != nullptr && slot != dragged && slot->IsContainsPoint(screenPoint)) return slot;
    }
    return nullptr;
}

void DragExchangeManager::OnStart() {
    dragExchanges_.clear();
    for (DragExchange* slot : GetNode()->GetComponentsInChildren<DragExchange>(true)) {
        dragExchanges_.emplace_back(slot);
        // Without this link a dropped slot finds no partner and returns to its origin.
        slot->SetDragMgr(this);
    }
}

}  // namespace QV::NR
