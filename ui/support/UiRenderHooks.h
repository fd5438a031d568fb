#pragma once
// What the lists ask of the rendering extensions' particle collector, which lives above this library: find
// the collector on an object, have it collect the particle systems below it again, and list the objects of
// the particle systems it holds. The rendering library installs these at start-up; until then every hook is
// empty and the lists carry on without a collector.

#include <functional>
#include <vector>

namespace engine {
class Component;
class Node;
}  // namespace engine

namespace QV::UIFramework {

struct UiRenderHooks {
    // The collector component on the object itself, or null.
    std::function<engine::Component*(engine::Node*)> findParticlesCollector;
    // The collector's ClipSelf.
    std::function<void(engine::Component*)> clipSelf;
    // The objects of the particle systems the collector lists.
    std::function<std::vector<engine::Node*>(engine::Component*)> particleObjects;

    static UiRenderHooks& Current();

    // Null when no hook is installed or the object has none.
    engine::Component* FindCollector(engine::Node* node) const {
        return node != nullptr && findParticlesCollector ? findParticlesCollector(node) : nullptr;
    }
    void ClipSelf(engine::Component* collector) const {
        if (collector != nullptr && clipSelf) clipSelf(collector);
    }
    std::vector<engine::Node*> ParticleObjects(engine::Component* collector) const {
        if (collector == nullptr || !particleObjects) return {};
        return particleObjects(collector);
    }
};

}  // namespace QV::UIFramework
