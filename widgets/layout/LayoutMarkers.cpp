#include "widgets/layout/LayoutMarkers.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/core/Node.h"

namespace QV::NR {

LuaChildrenComponents::LuaChildrenComponents(engine::Node* t) : child(t) {
    if (t == nullptr) return;
    // The stand-in has no canvas renderer component, so nothing is left out.
    for (const auto& component : t->Components()) {
        if (component->IsDestroyed()) continue;
        const engine::ComponentRegistry::Entry* entry = engine::ComponentRegistry::FindFor(*component);
        types.push_back(entry != nullptr ? entry->name : std::string("engine.Component"));
    }
}

}  // namespace QV::NR
