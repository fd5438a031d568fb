/*
 * Turns pointer samples, selection changes and navigation moves into calls on event handlers.
 * Enabled systems sit in one shared list whose last entry is current, and OnUpdate does nothing
 * for the others. ProcessPointer runs a frame in fixed order: ray cast, press, release, exit and
 * enter, drag, scroll. These steps share one PointerEventData, where a press stores the press and
 * drag targets that later drags and the release read. Handlers may destroy nodes, so those targets
 * are held as Refs and read again between calls.
 */
#include "engine/ui/events/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/events/EventHandlers.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "engine/ui/events/GraphicRaycastCache.h"

namespace engine {

namespace detail {
void LogHandlerException(const Component* handler, const char* what) {
    Log::Write(LogType::Exception, std::string("Exception in event handler: ") + what, handler);
}
}  // namespace detail

namespace {
// Enabled systems, oldest first: the last is current.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

bool ShouldStartDrag(glm::vec2 pressPosition, glm::vec2 position, float threshold, bool useThreshold) {
    if (!useThreshold) return true;
    const glm::vec2 d = position - pressPosition;
    // Compares squares, which needs no root: with a threshold of 10, a move of (6, 8) gives 100 >=
    // 100 and starts the drag.
    return d.x * d.x + d.y * d.y >= threshold * threshold;
}

// A handle already on the node stays as it is: a press at rest on one object moves no count.
void Assign(Ref<Node>& ref, Node* node) {
    if (!ref.RefersTo(node)) ref = node;
}

// The nearest node that holds both (each counts as above itself); null when they share no root.
Node* FindCommonRoot(Node* a, Node* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    for (Node* x = a; x != nullptr; x = x->Parent())
        for (Node* y = b; y != nullptr; y = y->Parent())
            if (x == y) return x;
    return nullptr;
}
}  // namespace

Node* BaseEventData::SelectedObject() const {
    return system_ != nullptr ? system_->CurrentSelectedGameObject() : nullptr;
}

EventSystem::EventSystem() : pointer_(this) {}

EventSystem::~EventSystem() {
    auto& systems = Systems();
    systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
}

EventSystem* EventSystem::Current() {
    const auto& systems = Systems();
    return systems.empty() ? nullptr : systems.back();
}

void EventSystem::OnEnable() {
    auto& systems = Systems();
    // Taken out first, so enabling again adds no second entry and makes this the newest, hence
    // current, system.
    systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
    systems.push_back(this);
}

void EventSystem::OnDisable() {
    auto& systems = Systems();
    systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
    // What the pointer was over and held is let go, as a release would, without a click.
    HandlePointerExitAndEnter(nullptr);
    pointer_.pointerPress.Reset();
    pointer_.rawPointerPress.Reset();
    pointer_.pointerDrag.Reset();
    pointer_.dragging = false;
    pointer_.eligibleForClick = false;
    pointerHeld_ = false;
}

void EventSystem::SetSelectedGameObject(Node* selected) {
    BaseEventData data(this);
    SetSelectedGameObject(selected, data);
}

void EventSystem::SetSelectedGameObject(Node* selected, BaseEventData& eventData) {
    if (selecting_) {
        Log::Write(LogType::Warning, "[EventSystem] selection changed while a change is being sent; ignored",
                   GetNode());
        return;
    }
    if (selected == selected_.Get()) return;
    selecting_ = true;
    ExecuteEvents::Execute(selected_.Get(), eventData, &IDeselectHandler::OnDeselect);
    // Changes between the two sends: OnDeselect handlers still find the old object selected,
    // OnSelect handlers the new one.
    selected_ = selected;
    ExecuteEvents::Execute(selected_.Get(), eventData, &ISelectHandler::OnSelect);
    selecting_ = false;
}

void EventSystem::OnUpdate() {
    if (Current() != this) return;
    if (Node* selected = selected_.Get()) {
        BaseEventData data(this);
        ExecuteEvents::Execute(selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
    }
    PointerSample sample;
    sample.position = Input::MousePosition();
    sample.pressed = Input::GetMouseButtonDown(0);
    sample.released = Input::GetMouseButtonUp(0);
    ProcessPointer(sample);
}

void EventSystem::Move(glm::vec2 moveVector) {
    if (!sendNavigationEvents) return;
    Node* selected = selected_.Get();
    if (selected == nullptr) return;
    AxisEventData data(this);
    data.moveVector = moveVector;
    // The larger axis wins and a tie goes to the vertical: (-0.8, 0.3) is Left, (0.5, 0.5) is Up.
    if (moveVector.x == 0.0f && moveVector.y == 0.0f)
        data.moveDir = MoveDirection::None;
    else if (std::abs(moveVector.x) > std::abs(moveVector.y))
        data.moveDir = moveVector.x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    else
        data.moveDir = moveVector.y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
    ExecuteEvents::Execute(selected, data, &IMoveHandler::OnMove);
}

void EventSystem::ProcessPointer(const PointerSample& sample) {
    PointerEventData& p = pointer_;
    p.Reset();
    // The first sample has no earlier position to compare with, so it counts as no movement.
    p.delta = pointerSeen_ ? sample.position - p.position : glm::vec2(0.0f);
    p.position = sample.position;
    p.scrollDelta = sample.scrollDelta;
    pointerSeen_ = true;

    RaycastFront(p);
    Node* over = p.pointerCurrentRaycast.GameObject();

    // Press goes before release, so a sample carrying both sets pointerHeld_ first and can
    // complete a click in one frame.
    if (sample.pressed) ProcessPress(over);
    if (sample.released && pointerHeld_) ProcessRelease(over);
    // Re-read: a handler may have destroyed what the ray cast met.
    over = p.pointerCurrentRaycast.GameObject();
    HandlePointerExitAndEnter(over);
    // Placed after the release, which clears pointerHeld_, so no OnDrag follows OnEndDrag.
    if (pointerHeld_) ProcessDrag();
    if (p.IsScrolling()) {
        p.Reset();
        ExecuteEvents::ExecuteHierarchy(over, p, &IScrollHandler::OnScroll);
    }
}

void EventSystem::DeselectIfSelectionChanged(Node* over) {
    if (selected_.Get() == nullptr) return;
    // Clears the selection unless the select handler found for the pressed object is the selected
    // one itself.
    if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) != selected_.Get())
        SetSelectedGameObject(nullptr);
}

void EventSystem::ProcessPress(Node* over) {
    PointerEventData& p = pointer_;
    pointerHeld_ = true;
    p.eligibleForClick = true;
    // With no movement recorded, ProcessDrag returns early in the frame of the press, so a drag
    // starts on a later sample at the soonest.
    p.delta = glm::vec2(0.0f);
    p.dragging = false;
    p.useDragThreshold = true;
    p.pressPosition = p.position;
    p.pointerPressRaycast = p.pointerCurrentRaycast;

    DeselectIfSelectionChanged(over);
    // A press reaches what the pointer is over even when it has not been entered yet.
    HandlePointerExitAndEnter(over);

    Node* pressed = ExecuteEvents::ExecuteHierarchy(over, p, &IPointerDownHandler::OnPointerDown);
    // Without a press handler, the click handler takes the press.
    if (pressed == nullptr) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);

    const double now = Time::UnscaledTime();
    // The window runs from the previous press, not the first of the series. With a window of 0.3,
    // presses on one object at 1.0 and 1.2 count 1 and 2, and a third at 2.0 starts again at 1. A
    // press that no handler takes also counts 1.
    if (pressed != nullptr && pressed == p.lastPress.Get() && now - p.clickTime < multiClickSeconds)
        ++p.clickCount;
    else
        p.clickCount = 1;
    p.clickTime = now;

    Assign(p.pointerPress, pressed);
    Assign(p.rawPointerPress, over);
    // Survives the release, unlike pointerPress, because the next press compares against it.
    Assign(p.lastPress, pressed);
    Node* drag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    Assign(p.pointerDrag, drag);
    if (drag != nullptr)
        ExecuteEvents::Execute(drag, p, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::ProcessRelease(Node* over) {
    PointerEventData& p = pointer_;
    pointerHeld_ = false;
    ExecuteEvents::Execute(p.pointerPress.Get(), p, &IPointerUpHandler::OnPointerUp);

    Node* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // Read after the up handler ran, as that may have destroyed the object. A click needs one node
    // both to have taken the press and to be the click handler under the release.
    Node* pressed = p.pointerPress.Get();
    if (pressed != nullptr && pressed == clickHandler && p.eligibleForClick)
        ExecuteEvents::Execute(pressed, p, &IPointerClickHandler::OnPointerClick);
    if (p.pointerDrag.Get() != nullptr && p.dragging)
        ExecuteEvents::ExecuteHierarchy(over, p, &IDropHandler::OnDrop);

    p.eligibleForClick = false;
    p.pointerPress.Reset();
    p.rawPointerPress.Reset();
    // Sent before dragging and pointerDrag are cleared, so the handler still reads both, while the
    // press fields are already empty.
    if (p.pointerDrag.Get() != nullptr && p.dragging)
        ExecuteEvents::Execute(p.pointerDrag.Get(), p, &IEndDragHandler::OnEndDrag);
    p.dragging = false;
    p.pointerDrag.Reset();
}

void EventSystem::ProcessDrag() {
    PointerEventData& p = pointer_;
    if (!p.IsPointerMoving() || p.pointerDrag.Get() == nullptr) return;
    if (!p.dragging && ShouldStartDrag(p.pressPosition, p.position, static_cast<float>(pixelDragThreshold),
                                       p.useDragThreshold)) {
        ExecuteEvents::Execute(p.pointerDrag.Get(), p, &IBeginDragHandler::OnBeginDrag);
        // Set after OnBeginDrag, which therefore sees dragging as false; OnDrag follows in the
        // same frame.
        p.dragging = true;
    }
    if (!p.dragging) return;
    // The drag went to another handler: the press ends here, without a click.
    if (p.pointerPress.Get() != p.pointerDrag.Get()) {
        ExecuteEvents::Execute(p.pointerPress.Get(), p, &IPointerUpHandler::OnPointerUp);
        p.eligibleForClick = false;
        p.pointerPress.Reset();
        p.rawPointerPress.Reset();
    }
    ExecuteEvents::Execute(p.pointerDrag.Get(), p, &IDragHandler::OnDrag);
}

// Sends exit and enter only for the nodes that differ between the old and new branch. Moving from
// C to D, both children of B under A, B is the common root: C is left, D is entered, A and B hear
// nothing, and hovered goes from C, B, A to D, B, A.
void EventSystem::HandlePointerExitAndEnter(Node* newEnter) {
    PointerEventData& p = pointer_;
    Node* oldEnter = p.pointerEnter.Get();
    if (newEnter == nullptr || oldEnter == nullptr) {
        // Everything entered is left, innermost first.
        const std::vector<Ref<Node>> hovered = p.hovered;
        // Emptied before the handlers run, while the loop walks a copy, so a handler that changes
        // the hover list cannot disturb it.
        p.hovered.clear();
        for (const Ref<Node>& h : hovered)
            ExecuteEvents::Execute(h.Get(), p, &IPointerExitHandler::OnPointerExit);
        p.pointerEnter.Reset();
        if (newEnter == nullptr) return;
    }
    if (oldEnter == newEnter && oldEnter != nullptr) return;

    // When the branch above has emptied pointerEnter there is no common root, so entering runs up
    // to the topmost parent.
    Node* common = FindCommonRoot(p.pointerEnter.Get(), newEnter);
    // Leaves what is below the common root, innermost first.
    for (Node* n = p.pointerEnter.Get(); n != nullptr && n != common; n = n->Parent()) {
        ExecuteEvents::Execute(n, p, &IPointerExitHandler::OnPointerExit);
        auto& hovered = p.hovered;
        hovered.erase(std::remove(hovered.begin(), hovered.end(), Ref<Node>(n)), hovered.end());
    }
    p.pointerEnter = newEnter;
    // Enters from the new object up to the common root, the object first; they go in front of what stays
    // entered, so the list stays innermost first.
    std::vector<Ref<Node>> entered;
    for (Node* n = newEnter; n != nullptr && n != common; n = n->Parent()) {
        ExecuteEvents::Execute(n, p, &IPointerEnterHandler::OnPointerEnter);
        entered.emplace_back(n);
    }
    p.hovered.insert(p.hovered.begin(), entered.begin(), entered.end());
}

}  // namespace engine
