// How scripts see the transform adapter: a global class, as it has no namespace; presets cross as their
// nodes.
#include "ui/sorting/MultiTransformAdapter.h"

#include <optional>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"

void WrapMultiTransformAdapter(binding::LuaEnv& env) {
    binding::ClassBinder<MultiTransformAdapter>(env, "MultiTransformAdapter")
        .Property("m_Positions", &MultiTransformAdapter::m_Positions)
        .Method("AdaptTo", [](MultiTransformAdapter& a, int index, std::optional<bool> isWorld) {
            a.AdaptTo(index, isWorld.value_or(false));
        });
}
