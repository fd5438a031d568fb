#pragma once
// What the event system hands to handlers: the base record (the system, a used mark), a pointer's state
// (where it is and was pressed, what it is over, pressed and dragging, the hit of its ray casts) and a move
// of the selection. One pointer record lives for the pointer's life; handlers see it by reference. Main
// thread only.

#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

class EventSystem;

// One graphic under a point, with what orders it against the others.
struct RaycastResult {
    Ref<Node> node;
    Ref<Component> graphic;  // the graphic that was hit
    int sortingOrder = 0;    // of the graphic's canvas
    int depth = 0;           // place in draw order over every hit canvas: later is in front
    glm::vec2 screenPosition{0.0f};

    bool IsValid() const { return node.Get() != nullptr; }
    Node* GameObject() const { return node.Get(); }
};

class BaseEventData {
  public:
    explicit BaseEventData(EventSystem* system) : system_(system) {}
    virtual ~BaseEventData() = default;

    EventSystem* GetEventSystem() const { return system_; }
    // The system's selected object, or null.
    Node* SelectedObject() const;
    // A handler marks the event as taken; whoever sends it next may look.
    void Use() { used_ = true; }
    bool Used() const { return used_; }
    void Reset() { used_ = false; }

  private:
    EventSystem* system_;
    bool used_ = false;
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
  public:
    explicit PointerEventData(EventSystem* system) : BaseEventData(system) {}

    int pointerId = -1;
    PointerButton button = PointerButton::Left;
    glm::vec2 position{0.0f};       // screen pixels
    glm::vec2 delta{0.0f};          // since the last frame
    glm::vec2 pressPosition{0.0f};  // where the press was
    glm::vec2 scrollDelta{0.0f};

    Ref<Node> pointerEnter;     // what the pointer is over (the hit object's nearest node: the hit itself)
    Ref<Node> pointerPress;     // the press handler of the press; emptied when a drag goes elsewhere
    Ref<Node> rawPointerPress;  // the object under the press, handler or not
    Ref<Node> lastPress;        // the press handler of the previous press, for click counting
    Ref<Node> pointerDrag;      // the drag handler found at the press
    std::vector<Ref<Node>> hovered;  // the objects entered, innermost first

    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;  // a potential-drag handler may turn it off
    int clickCount = 0;
    double clickTime = 0.0;  // unscaled seconds of the last press

    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    bool IsScrolling() const { return scrollDelta.x != 0.0f || scrollDelta.y != 0.0f; }
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
  public:
    explicit AxisEventData(EventSystem* system) : BaseEventData(system) {}

    glm::vec2 moveVector{0.0f};
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine
