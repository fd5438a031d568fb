/*
 * Turns the engine's event calls on a node into calls of std::function fields that other code
 * assigns. Each handler fetches the node into a local and hands it to Raise, which does nothing
 * for an empty field. The handlers share one piece of state, isDrag_: the begin and end of a drag
 * switch it, and the click handler reads it. That filter works only while a drag's click arrives
 * before its end event, since the end clears the flag.
 */
#include "widgets/input/EventTriggerListener.h"

namespace QV::NR {

namespace {
// A copy runs, so a callback may replace its own field (or destroy the listener) while it runs.
template <typename F, typename... A>
void Raise(const F& callback, A&... args) {
    // Calling an empty std::function throws std::bad_function_call, so an unset field has to stop
    // here.
    if (!callback) return;
    F call = callback;
    call(args...);
}
}  // namespace

// Repeated calls for one node return the component already there, so its callbacks survive and
// different callers share the same fields. The null test comes first because IsDestroyed is called
// through the pointer.
EventTriggerListener* EventTriggerListener::Get(engine::Node* object) {
    if (object == nullptr || object->IsDestroyed()) return nullptr;
    if (auto* listener = object->GetComponent<EventTriggerListener>()) return listener;
    return object->AddComponent<EventTriggerListener>();
}

void EventTriggerListener::OnPointerClick(engine::PointerEventData& eventData) {
    // A press that became a drag is no click, even when released over the object.
    if (isDrag_) return;
    // Raise takes its arguments by non-const reference, so the node needs a named local; the
    // result of GetNode() could not be passed directly.
    engine::Node* node = GetNode();
    Raise(onClick, node, eventData);
}

void EventTriggerListener::OnPointerDown(engine::PointerEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onDown, node, eventData);
}

// The event data is dropped here because VoidDelegate carries the node alone. Exit and up do the
// same.
void EventTriggerListener::OnPointerEnter(engine::PointerEventData&) {
    engine::Node* node = GetNode();
    Raise(onEnter, node);
}

void EventTriggerListener::OnPointerExit(engine::PointerEventData&) {
    engine::Node* node = GetNode();
    Raise(onExit, node);
}

void EventTriggerListener::OnPointerUp(engine::PointerEventData&) {
    engine::Node* node = GetNode();
    Raise(onUp, node);
}

void EventTriggerListener::OnSelect(engine::BaseEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onSelect, node, eventData);
}

void EventTriggerListener::OnUpdateSelected(engine::BaseEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onUpdateSelect, node, eventData);
}

void EventTriggerListener::OnDeselect(engine::BaseEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onDeSelect, node, eventData);
}

void EventTriggerListener::OnDrop(engine::PointerEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onDrop, node, eventData);
}

void EventTriggerListener::OnScroll(engine::PointerEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onScroll, node, eventData);
}

void EventTriggerListener::OnMove(engine::AxisEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onMove, node, eventData);
}

void EventTriggerListener::OnDrag(engine::PointerEventData& eventData) {
    engine::Node* node = GetNode();
    Raise(onDrag, node, eventData);
}

void EventTriggerListener::OnBeginDrag(engine::PointerEventData& eventData) {
    // Set before the callback runs, so IsDrag() already answers true inside onDragBegin. In the
    // same way OnEndDrag clears it first, and onDragEnd sees false.
    isDrag_ = true;
    engine::Node* node = GetNode();
    Raise(onDragBegin, node, eventData);
}

void EventTriggerListener::OnEndDrag(engine::PointerEventData& eventData) {
    isDrag_ = false;
    engine::Node* node = GetNode();
    Raise(onDragEnd, node, eventData);
}

// Not an override: it runs when other code calls it by name.
void EventTriggerListener::OnCustom() {
    engine::Node* node = GetNode();
    Raise(onCustom, node);
}

void EventTriggerListener::OnBecameVisible() {
    engine::Node* node = GetNode();
    Raise(onBecameVisible, node);
}

void EventTriggerListener::OnBecameInvisible() {
    engine::Node* node = GetNode();
    Raise(onBecameInvisible, node);
}

void EventTriggerListener::OnDestroy() {
    engine::Node* node = GetNode();
    // Raised before the fields are emptied, so the callback still finds the others set. Emptying
    // them releases whatever their closures captured.
    Raise(onDestroy, node);
    onClick = nullptr;
    onDown = nullptr;
    onEnter = nullptr;
    onExit = nullptr;
    onUp = nullptr;
    onSelect = nullptr;
    onUpdateSelect = nullptr;
    onDeSelect = nullptr;
    onDragBegin = nullptr;
    onDrag = nullptr;
    onDragEnd = nullptr;
    onDrop = nullptr;
    onScroll = nullptr;
    onMove = nullptr;
    onBecameInvisible = nullptr;
    onBecameVisible = nullptr;
    onDestroy = nullptr;
    onCustom = nullptr;
}

}  // namespace QV::NR
