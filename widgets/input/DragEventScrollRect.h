#pragma once
// A scroll area that hands a drag to the item it began on (IScrollDragHandler) when the drag goes upwards
// (within about 47.7 degrees of straight up) at once, or otherwise once it is DragDistance pixels long; it
// offers the drag at every move until the item takes it, and from then on does not scroll for the rest of
// the drag. The item hears the end of every drag that began on it. Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/ScrollRect.h"
#include "widgets/input/IScrollDragHandler.h"

namespace QV::NR {

class DragEventScrollRect : public engine::ScrollRect {
  public:
    float DragDistance = 500.0f;  // pixels
    float DragUp = 0.673f;        // cosine of the widest angle from straight up that is offered at once

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;

    // The item of the drag under way, or null.
    IScrollDragHandler* CurrentDragHandler() const;
    // The item has taken the drag under way.
    bool IsDrag() const { return m_IsDrag; }

  private:
    engine::Ref<engine::Component> m_CurrentDragHandler;  // a component that is an IScrollDragHandler
    glm::vec2 m_StartPos{0.0f};
    bool m_IsDrag = false;
};
QV_DESCRIBE(DragEventScrollRect, content, viewport, horizontal, vertical, movementType, elasticity, inertia,
            decelerationRate, DragDistance, DragUp)

}  // namespace QV::NR
