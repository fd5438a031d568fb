/*
 * Forwards each pointer event to its listener and, where the matching flag is set, on to the other
 * objects under the pointer. Press and release also start an animation state first. The drag calls
 * go to their own two listeners, whether they come from a scroll area or, in
 * EngineDragCustomButton, from the event system.
 */
#include "widgets/input/CustomButton.h"

#include <utility>
#include <vector>

#include "widgets/input/detail/PassEvent.h"

namespace QV::NR {

namespace {
// A copy runs, so a listener may replace itself while it runs.
template <typename F>
void Call(const F& listener, engine::PointerEventData& eventData) {
    if (!listener) return;
    F call = listener;
    call(eventData);
}
}  // namespace

void CustomButton::SetClickListener(Listener listener, int audioId) {
    clickListener = std::move(listener);
    audioAssetID = audioId;
}

void CustomButton::PlayState(const std::string& state) {
    engine::Animator* a = animator.Get();
    // An empty state name means that this moment has no animation, even with useAnimation on.
    if (!useAnimation || a == nullptr || state.empty()) return;
    a->Play(state, 0, 0.0f);
}

// H is deduced from the member pointer, so the handler interface that receives the event follows
// from the method the caller names.
template <typename H>
void CustomButton::PassThrough(engine::PointerEventData& eventData,
                               void (H::*method)(engine::PointerEventData&)) {
    // Both nodes are read before the first handler runs, so the loop compares against fixed
    // pointers and does not go back to the button.
    engine::Node* current = eventData.pointerCurrentRaycast.GameObject();
    engine::Node* own = GetNode();
    // Every remaining hit gets it, handled or not; nothing below reads the button, which a handler may
    // destroy.
    for (const engine::RaycastResult& hit : detail::HitsUnder(eventData)) {
        engine::Node* object = hit.GameObject();
        if (object == nullptr || object == current || object == own) continue;
        detail::SendTo(object, eventData, method);
    }
}

void CustomButton::OnPointerClick(engine::PointerEventData& eventData) {
    // The listener comes before the flag is read, so it can still switch the pass-through on or
    // off for this very event.
    Call(clickListener, eventData);
    if (passClickEvent) PassThrough(eventData, &engine::IPointerClickHandler::OnPointerClick);
}

void CustomButton::OnPointerDown(engine::PointerEventData& eventData) {
    PlayState(downAnimationName);
    Call(downListener, eventData);
    if (passDownEvent) PassThrough(eventData, &engine::IPointerDownHandler::OnPointerDown);
}

void CustomButton::OnPointerUp(engine::PointerEventData& eventData) {
    PlayState(upAnimationName);
    Call(upListener, eventData);
    if (passUpEvent) PassThrough(eventData, &engine::IPointerUpHandler::OnPointerUp);
}

void CustomButton::OnPointerEnter(engine::PointerEventData& eventData) {
    Call(enterListener, eventData);
    if (passEnterEvent) PassThrough(eventData, &engine::IPointerEnterHandler::OnPointerEnter);
}

void CustomButton::OnPointerExit(engine::PointerEventData& eventData) {
    Call(exitListener, eventData);
    if (passExitEvent) PassThrough(eventData, &engine::IPointerExitHandler::OnPointerExit);
}

bool CustomButton::OnTargetBeginDrag(engine::PointerEventData& eventData) {
    if (!beginDragListener) return false;
    // Copied for the same reason as in Call, which cannot be used here because it returns nothing.
    BeginDragListener call = beginDragListener;
    return call(eventData);
}

void CustomButton::OnTargetEndDrag(engine::PointerEventData& eventData) {
    Call(endDragListener, eventData);
}

void CustomButton::OnDestroy() {
    clickListener = downListener = upListener = enterListener = exitListener = endDragListener = nullptr;
    // Kept apart from the chain above: this listener returns bool, so it has another type and
    // cannot be assigned from the others.
    beginDragListener = nullptr;
}

void EngineDragCustomButton::OnBeginDrag(engine::PointerEventData& eventData) {
    OnTargetBeginDrag(eventData);
}

// Moves during the drag are ignored; the button reacts to its begin and end.
void EngineDragCustomButton::OnDrag(engine::PointerEventData&) {}

void EngineDragCustomButton::OnEndDrag(engine::PointerEventData& eventData) {
    // The answer given at the begin is not stored, so the end listener is told after a refused
    // drag too.
    OnTargetEndDrag(eventData);
}

}  // namespace QV::NR
