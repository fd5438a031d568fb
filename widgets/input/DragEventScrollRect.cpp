/*
 * Decides at each drag move whether the pressed item or the scroll area gets the drag. The begin
 * finds the item and records the start point, the moves offer it the drag, and the end clears both
 * the item and the taken flag for the next drag.
 */
#include "widgets/input/DragEventScrollRect.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Node.h"

namespace QV::NR {

IScrollDragHandler* DragEventScrollRect::CurrentDragHandler() const {
    // An empty reference gives null here, since a dynamic_cast of null is null.
    return dynamic_cast<IScrollDragHandler*>(m_CurrentDragHandler.Get());
}

void DragEventScrollRect::OnBeginDrag(engine::PointerEventData& eventData) {
    m_StartPos = eventData.position;
    m_CurrentDragHandler.Reset();
    // Only the object the press hit: its parents are not searched.
    if (engine::Node* pressed = eventData.pointerPressRaycast.GameObject()) {
        for (const auto& c : pressed->Components()) {
            if (!c->IsDestroyed() && dynamic_cast<IScrollDragHandler*>(c.get()) != nullptr) {
                m_CurrentDragHandler = c.get();
                break;
            }
        }
    }
    // Scrolling is begun even when an item was found, because the area scrolls until the item
    // accepts.
    ScrollRect::OnBeginDrag(eventData);
}

void DragEventScrollRect::OnDrag(engine::PointerEventData& eventData) {
    if (m_IsDrag) return;
    if (IScrollDragHandler* handler = CurrentDragHandler()) {
        const glm::vec2 d = eventData.position - m_StartPos;
        const float lengthSquared = glm::dot(d, d);
        // A drag that has not moved has no direction: only the distance can offer it.
        const bool upwards = lengthSquared > 0.0f && d.y / std::sqrt(lengthSquared) >= DragUp;
        // With the defaults a move of (400, -300) points down, but its squared length of 250000
        // equals 500 squared, so it is offered.
        if (upwards || lengthSquared >= DragDistance * DragDistance) {
            m_IsDrag = handler->OnTargetBeginDrag(eventData);
            if (m_IsDrag) return;
        }
    }
    ScrollRect::OnDrag(eventData);
}

void DragEventScrollRect::OnEndDrag(engine::PointerEventData& eventData) {
    if (IScrollDragHandler* handler = CurrentDragHandler()) handler->OnTargetEndDrag(eventData);
    ScrollRect::OnEndDrag(eventData);
    m_IsDrag = false;
    m_CurrentDragHandler.Reset();
}

}  // namespace QV::NR
