#pragma once
// The general pointer listener: every event the event system sends to an object, and the renderer's
// visibility moments, reported as callbacks whose first argument is the listener's object. A press that
// turned into a drag reports its release but no click. Callers set the callbacks by assignment, replacing
// what was there. Main thread only.

#include <any>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class EventTriggerListener : public engine::Component,
                             public engine::IPointerClickHandler,
                             public engine::IPointerDownHandler,
                             public engine::IPointerEnterHandler,
                             public engine::IPointerExitHandler,
                             public engine::IPointerUpHandler,
                             public engine::ISelectHandler,
                             public engine::IUpdateSelectedHandler,
                             public engine::IDeselectHandler,
                             public engine::IDropHandler,
                             public engine::IScrollHandler,
                             public engine::IMoveHandler,
                             public engine::IDragHandler,
                             public engine::IBeginDragHandler,
                             public engine::IEndDragHandler,
                             public engine::IBecameVisibleHandler {
  public:
    using VoidDelegate = std::function<void(engine::Node*)>;
    using PointerEventDataDelegate = std::function<void(engine::Node*, engine::PointerEventData&)>;
    using BaseEventDataDelegate = std::function<void(engine::Node*, engine::BaseEventData&)>;
    using AxisEventDataDelegate = std::function<void(engine::Node*, engine::AxisEventData&)>;

    // The object's listener, added when it has none; null for a null or destroyed object.
    static EventTriggerListener* Get(engine::Node* object);

    PointerEventDataDelegate onClick;
    PointerEventDataDelegate onDown;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VoidDelegate onUp;
    BaseEventDataDelegate onSelect;
    BaseEventDataDelegate onUpdateSelect;
    BaseEventDataDelegate onDeSelect;
    PointerEventDataDelegate onDragBegin;
    PointerEventDataDelegate onDrag;
    PointerEventDataDelegate onDragEnd;
    PointerEventDataDelegate onDrop;
    PointerEventDataDelegate onScroll;
    AxisEventDataDelegate onMove;
    VoidDelegate onBecameInvisible;
    VoidDelegate onBecameVisible;
    VoidDelegate onDestroy;
    VoidDelegate onCustom;
    // A value its owner keeps on the listener; the listener never reads it and keeps it past destruction.
    std::any parameter;

    // True from the start of a drag to its end.
    bool IsDrag() const { return isDrag_; }

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnSelect(engine::BaseEventData& eventData) override;
    void OnUpdateSelected(engine::BaseEventData& eventData) override;
    void OnDeselect(engine::BaseEventData& eventData) override;
    void OnDrop(engine::PointerEventData& eventData) override;
    void OnScroll(engine::PointerEventData& eventData) override;
    void OnMove(engine::AxisEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnCustom();

    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    // Calls onDestroy once, then empties every callback; parameter and IsDrag keep their values.
    void OnDestroy() override;

  private:
    bool isDrag_ = false;
};
QV_DESCRIBE_EMPTY(EventTriggerListener)

}  // namespace QV::NR
