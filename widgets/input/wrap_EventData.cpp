// How scripts see the event system's event records: copies of the pointer, base and move events handed to
// their callbacks (a script keeping one keeps a snapshot), and fresh ones made for calling handlers directly.
#include "binding/ClassBinder.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventSystem.h"

namespace QV::NR {

void WrapEventData(binding::LuaEnv& env) {
    using engine::PointerEventData;
    // The node field crosses as gameObject, the one name in this class that differs from its C++
    // member, so a search for the script name does not lead to the field's declaration.
    binding::ClassBinder<engine::RaycastResult>(env, "engine.RaycastResult")
        .Property("gameObject", &engine::RaycastResult::node)
        .Property("sortingOrder", &engine::RaycastResult::sortingOrder)
        .Property("depth", &engine::RaycastResult::depth)
        .Property("screenPosition", &engine::RaycastResult::screenPosition)
        .Method("IsValid", &engine::RaycastResult::IsValid);

    // New reads EventSystem::Current() when a script calls it, not when the binding is made, so
    // the record is built for the system that is current at that moment. selectedObject and used
    // are bound through getter lambdas with no setter beside them; a script marks an event with
    // Use, not by assigning used.
    binding::ClassBinder<engine::BaseEventData>(env, "engine.BaseEventData")
        .StaticFunction("New", [] { return engine::BaseEventData(engine::EventSystem::Current()); })
        .Property("selectedObject", [](const engine::BaseEventData& e) { return e.SelectedObject(); })
        .Property("used", [](const engine::BaseEventData& e) { return e.Used(); })
        .Method("Use", &engine::BaseEventData::Use)
        .Method("Reset", &engine::BaseEventData::Reset);

    // Base names BaseEventData as the parent, which is where Use, Reset, used and selectedObject
    // are bound. New is bound again because the parent's returns a plain BaseEventData, without
    // the two move fields.
    binding::ClassBinder<engine::AxisEventData>(env, "engine.AxisEventData")
        .Base<engine::BaseEventData>()
        .StaticFunction("New", [] { return engine::AxisEventData(engine::EventSystem::Current()); })
        .Property("moveVector", &engine::AxisEventData::moveVector)
        .Property("moveDir", &engine::AxisEventData::moveDir);

    // A record from New carries only what its constructor sets, so a script that calls a handler
    // directly has to fill in the fields that handler reads, such as position, delta or pointerId,
    // before the call.
    binding::ClassBinder<PointerEventData>(env, "engine.PointerEventData")
        .Base<engine::BaseEventData>()
        .StaticFunction("New", [] { return PointerEventData(engine::EventSystem::Current()); })
        .Property("pointerId", &PointerEventData::pointerId)
        .Property("button", &PointerEventData::button)
        .Property("position", &PointerEventData::position)
        .Property("delta", &PointerEventData::delta)
        .Property("pressPosition", &PointerEventData::pressPosition)
        .Property("scrollDelta", &PointerEventData::scrollDelta)
        .Property("pointerEnter", &PointerEventData::pointerEnter)
        .Property("pointerPress", &PointerEventData::pointerPress)
        .Property("rawPointerPress", &PointerEventData::rawPointerPress)
        .Property("pointerDrag", &PointerEventData::pointerDrag)
        .Property("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
        .Property("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
        .Property("eligibleForClick", &PointerEventData::eligibleForClick)
        .Property("dragging", &PointerEventData::dragging)
        .Property("useDragThreshold", &PointerEventData::useDragThreshold)
        .Property("clickCount", &PointerEventData::clickCount)
        .Property("clickTime", &PointerEventData::clickTime);
}

}  // namespace QV::NR
