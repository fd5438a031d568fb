#pragma once
// Hiding interface objects the way the pools do: moved far out of view, never deactivated.

#include <glm/vec3.hpp>

#include "assets/pool/PoolRecyclable.h"

namespace engine {
class Node;
class Transform;
}  // namespace engine

namespace QV::UIFramework {

class UIUtils {
  public:
    UIUtils() = delete;
    // The pools' own hiding place, named here for the interface.
    static constexpr glm::vec3 outRangePos = PoolRecyclable::kHiddenPosition;

    // false moves a live object to outRangePos; true does nothing (the caller places what it shows).
    static void SetActive(engine::Node* obj, bool isActive);
    static void SetActive(engine::Transform* objTrans, bool isActive);
};

}  // namespace QV::UIFramework
