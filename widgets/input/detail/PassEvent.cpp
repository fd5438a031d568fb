/*
 * Collects the raycast hits into a fresh vector owned by the caller, so a loop over it is
 * unaffected by later raycasts.
 */
#include "widgets/input/detail/PassEvent.h"

#include "engine/ui/events/EventSystem.h"

namespace QV::NR::detail {

std::vector<engine::RaycastResult> HitsUnder(const engine::PointerEventData& eventData) {
    std::vector<engine::RaycastResult> hits;
    engine::EventSystem* system = eventData.GetEventSystem();
    if (system == nullptr) system = engine::EventSystem::Current();
    if (system != nullptr) system->RaycastAll(eventData, hits);
    return hits;
}

}  // namespace QV::NR::detail
