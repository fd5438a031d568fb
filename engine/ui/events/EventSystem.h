#pragma once
// The event system: once a frame it casts the pointer's position into the interface and turns what the
// pointer does (press, move, release, scroll) into events for the handlers of the objects it meets, keeps the
// selected object, and sends the selection its per-frame and move events.
//
// The pointer comes from engine::Input (button 0 and the position) unless a test hands samples to
// ProcessPointer itself. Order of one sample: the ray cast; a press; a release; enter and exit; the drag;
// the scroll. A release sends, in order: release to the press handler, click (when the press handler is the
// click handler under the pointer and the press is still eligible), drop to the drop handler under the
// pointer and end of drag to the drag handler (both when dragging). A drag begins once the pointer is
// pixelDragThreshold pixels from the press; when the drag handler is not the press handler, the press handler
// gets its release then and never its click.
//
// Only the current system (the last one enabled that is still enabled) runs. Main thread only.

#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventData.h"

namespace engine {

namespace detail {
class GraphicRaycastCache;
}

// The pointer in one frame.
struct PointerSample {
    glm::vec2 position{0.0f};  // screen pixels
    bool pressed = false;      // went down this frame
    bool released = false;     // went up this frame
    glm::vec2 scrollDelta{0.0f};
};

class EventSystem final : public Component {
  public:
    EventSystem();
    ~EventSystem() override;

    // The current system, or null.
    static EventSystem* Current();

    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;
    // Presses closer together than this (unscaled seconds) on one handler count as one multi-click.
    double multiClickSeconds = 0.3;

    Node* CurrentSelectedGameObject() const { return selected_.Get(); }
    // Deselects the old object and selects the new one (null: none); nothing when it is already selected.
    // Ignored while a selection change is being sent.
    void SetSelectedGameObject(Node* selected);
    void SetSelectedGameObject(Node* selected, BaseEventData& eventData);
    bool AlreadySelecting() const { return selecting_; }

    // Every graphic under the pointer, front-most first: canvas order descending, then later in draw order.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;

    // Handles one frame of the pointer.
    void ProcessPointer(const PointerSample& sample);
    // Sends a move of the selection to the selected object.
    void Move(glm::vec2 moveVector);
    // The pointer's record (for tests and helpers); it lives as long as the system.
    const PointerEventData& Pointer() const { return pointer_; }
    bool IsPointerOverGameObject() const { return pointer_.pointerEnter.Get() != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    void ProcessPress(Node* over);
    void ProcessRelease(Node* over);
    void ProcessDrag();
    void HandlePointerExitAndEnter(Node* newEnter);
    void DeselectIfSelectionChanged(Node* over);
    detail::GraphicRaycastCache& RaycastCache() const;
    // Puts the front-most hit of RaycastAll into the record's current ray cast (empty when none).
    void RaycastFront(PointerEventData& eventData) const;

    Ref<Node> selected_;
    bool selecting_ = false;
    PointerEventData pointer_;
    bool pointerSeen_ = false;  // the first sample has no delta
    bool pointerHeld_ = false;
    // The walk and the matrices the casts share; made at the first cast.
    mutable std::unique_ptr<detail::GraphicRaycastCache> raycastCache_;
};

QV_DESCRIBE(EventSystem, pixelDragThreshold, sendNavigationEvents)

}  // namespace engine
