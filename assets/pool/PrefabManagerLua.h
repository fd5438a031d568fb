#pragma once
// The scripts' entry points over PrefabManager, with direct addressable loads and instantiations that answer
// a function. LoadPrefab's references are never released. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV {

class PrefabManagerLua {
  public:
    PrefabManagerLua() = delete;

    using ObjectFunction = std::function<void(engine::Object*)>;
    using InstanceFunction = std::function<void(engine::Node*)>;

    // Placement read from a script table; absent keys keep these defaults.
    struct InstantiatePara {
        engine::Node* parent = nullptr;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    // The template at path (as given), or null when it failed.
    static void LoadPrefab(const std::string& path, ObjectFunction function);
    // A tracked instance with no parent, or null.
    static void Instantiate(const std::string& path, InstanceFunction function);
    static void InstantiateWithPara(const std::string& path, const InstantiatePara& para,
                                    InstanceFunction function);
    static void ResetTransformInfo(engine::Node* instance);
    // Released as an addressable instance, else destroyed.
    static void ReleaseInstance(engine::Node* instance);
};

}  // namespace QV
