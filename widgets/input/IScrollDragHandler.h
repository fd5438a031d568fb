#pragma once
// The drag hand-off between a scroll area and the item a drag began on: the scroll area offers the drag
// while it moves, and tells the item when the drag ends, whether it took it or not.

#include "engine/ui/events/EventData.h"

namespace QV::NR {

class IScrollDragHandler {
  public:
    virtual ~IScrollDragHandler() = default;
    // True: the item takes the drag over and the scroll area stops following it.
    virtual bool OnTargetBeginDrag(engine::PointerEventData& eventData) = 0;
    virtual void OnTargetEndDrag(engine::PointerEventData& eventData) = 0;
};

}  // namespace QV::NR
