#pragma once
// What the pass-through components share: the event system's hits under an event's pointer, front-most
// first, and sending one event to one hit's own components (never its parents).

#include <vector>

#include "engine/core/Node.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace QV::NR::detail {

// Every graphic under the event's position, through the event's system (else the current one); empty when
// there is none.
std::vector<engine::RaycastResult> HitsUnder(const engine::PointerEventData& eventData);

// Sends the event to the object's own handlers of that kind; true when it had one.
template <typename H, typename D>
bool SendTo(engine::Node* object, D& eventData, void (H::*method)(D&)) {
    return engine::ExecuteEvents::Execute(object, eventData, method);
}

}  // namespace QV::NR::detail
