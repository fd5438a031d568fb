// How scripts see the toolkit's scroll area: its axes, inertia and movement type, velocity and normalised
// position (read and written as {x, y}), its content, stopping, and listeners of its value-changed event (a
// script function called with the normalised position).
#include <memory>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/ui/ScrollRect.h"

namespace QV {

void WrapScrollRect(binding::LuaEnv& env) {
    using engine::ScrollRect;
    binding::ClassBinder<ScrollRect>(env, "engine.ScrollRect")
        .Base<engine::Component>()
        .Property(
            "horizontal", [](const ScrollRect& s) { return s.horizontal; },
            [](ScrollRect& s, bool v) { s.horizontal = v; })
        .Property(
            "vertical", [](const ScrollRect& s) { return s.vertical; },
            [](ScrollRect& s, bool v) { s.vertical = v; })
        .Property(
            "inertia", [](const ScrollRect& s) { return s.inertia; },
            [](ScrollRect& s, bool v) { s.inertia = v; })
        .Property(
            "movementType", [](const ScrollRect& s) { return static_cast<int>(s.movementType); },
            [](ScrollRect& s, int v) {
                if (v >= 0 && v <= 2) s.movementType = static_cast<ScrollRect::MovementType>(v);
            })
        .Property("velocity", &ScrollRect::Velocity, &ScrollRect::SetVelocity)
        .Property("normalizedPosition", &ScrollRect::NormalizedPosition, &ScrollRect::SetNormalizedPosition)
        .Property("content", [](const ScrollRect& s) { return s.content.Get(); })
        .Method("StopMovement", &ScrollRect::StopMovement)
        .Method("AddValueChangedListener", [](ScrollRect& s, binding::LuaFunction listener) {
            auto fn = std::make_shared<binding::LuaFunction>(std::move(listener));
            return s.onValueChanged.AddListener([fn](glm::vec2 value) { fn->Call(value); });
        });
}

}  // namespace QV
