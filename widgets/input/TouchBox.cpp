/*
 * Tracks one drag from begin to end, keeping the start for the axis decision and the last position
 * for the deltas.
 */
#include "widgets/input/TouchBox.h"

#include <cmath>

namespace QV::NR {

void TouchBox::OnBeginDrag(engine::PointerEventData& eventData) {
    startPosition = lastPosition = eventData.position;
    curDragStatus = true;
    lastDragStatus = false;
}

void TouchBox::OnDrag(engine::PointerEventData& eventData) {
    const glm::vec2 position = eventData.position;
    if (type == 0) {
        // With checkRadius 10, a move of exactly 10 leaves the type open and 12 decides it. The
        // callback below already sees the result.
        if (std::abs(position.x - startPosition.x) > checkRadius)
            type = 1;
        else if (std::abs(position.y - startPosition.y) > checkRadius)
            type = 2;
    }
    offsetX = position.x - lastPosition.x;
    offsetY = position.y - lastPosition.y;
    lastPosition = position;
    if (onDragCallback) {
        const TouchEventDelegate call = onDragCallback;
        call(offsetX, offsetY);
    }
}

void TouchBox::OnEndDrag(engine::PointerEventData&) {
    type = 0;
    startPosition = lastPosition = glm::vec2(0.0f);
    offsetX = offsetY = 0.0f;
    // lastDragStatus stays true until the next late step, so for that while the two flags differ
    // and show that the drag has just ended.
    curDragStatus = false;
}

}  // namespace QV::NR
