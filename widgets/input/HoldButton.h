#pragma once
// Tells a click from a hold: a press held longer than holdTime (unscaled seconds) fires onHoldClick while
// still held and nothing at its release; a shorter one fires onClick at the release. Main thread only.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/Button.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::UIFramework {

class HoldButton : public engine::Component,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler {
  public:
    enum class HoldState { None = 0, Down = 1, Hold = 2, Click = 3 };

    float holdTime = 2.0f;
    bool enableDebug = false;
    engine::ClickEvent onClick;
    engine::ClickEvent onHoldClick;
    HoldState state = HoldState::None;
    float timer = 0.0f;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnUpdate() override;
};
QV_DESCRIBE(HoldButton, holdTime, enableDebug, onClick, onHoldClick)

// Three drag callbacks, each called when set.
class DragEventTriggerListener : public engine::Component,
                                 public engine::IBeginDragHandler,
                                 public engine::IDragHandler,
                                 public engine::IEndDragHandler {
  public:
    using Handle = std::function<void(engine::PointerEventData&)>;
    Handle BeginDragHandle, OnDragHandle, EndDragHandle;

    void OnBeginDrag(engine::PointerEventData& eventData) override { Call(BeginDragHandle, eventData); }
    void OnDrag(engine::PointerEventData& eventData) override { Call(OnDragHandle, eventData); }
    void OnEndDrag(engine::PointerEventData& eventData) override { Call(EndDragHandle, eventData); }

  private:
    static void Call(const Handle& handle, engine::PointerEventData& eventData) {
        if (!handle) return;
        const Handle call = handle;
        call(eventData);
    }
};
QV_DESCRIBE_EMPTY(DragEventTriggerListener)

}  // namespace QV::UIFramework
