#pragma once
// Layers by name, box colliders and ray casts against them with a layer mask. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace engine {

class PackageSettings;

class LayerMask {
  public:
    static constexpr int kLayerCount = 32;
    // -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    template <typename... Names>
    static int GetMask(const Names&... names) {
        int mask = 0;
        ((mask |= MaskOf(NameToLayer(names))), ...);
        return mask;
    }
    // Names a layer (the project settings' job); 0 "Default" and 5 "UI" are named from the start.
    static void SetLayerName(int layer, std::string name);
    // Names the layers of the package setting "engine.layers" (entry i names layer i; "" skips it). False,
    // with error and nothing named, for a list longer than the layers.
    static bool Load(const PackageSettings& settings, std::string* error);

  private:
    static int MaskOf(int layer) {
        return layer < 0 ? 0 : static_cast<int>(1u << static_cast<unsigned>(layer));
    }
};

// A box in its node's space: center and size, turned and scaled with the node's transform.
class BoxCollider : public Component {
  public:
    glm::vec3 Center() const { return center_; }
    void SetCenter(const glm::vec3& c) { center_ = c; }
    glm::vec3 Size() const { return size_; }
    void SetSize(const glm::vec3& s) { size_ = s; }

  private:
    glm::vec3 center_{0.0f};
    glm::vec3 size_{1.0f};
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    glm::vec3 point{0.0f};
    float distance = 0.0f;
};

class Physics {
  public:
    // The nearest enabled collider on an active node in a layer of `layerMask`, within maxDistance.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance, int layerMask);
};

}  // namespace engine
