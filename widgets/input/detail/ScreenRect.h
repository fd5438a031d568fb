#pragma once
// Screen points against interface rectangles, as the page camera sees them.

#include <optional>

#include <glm/vec2.hpp>

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"

namespace QV::NR::detail {

// The screen point in the rectangle's own space; empty without a rectangle or when the camera's ray runs
// along its plane.
std::optional<glm::vec2> LocalPoint(const engine::Node* rect, glm::vec2 screen, const engine::Camera* camera);
// Whether the rectangle contains the screen point (edges included).
bool ContainsScreenPoint(const engine::Node* rect, glm::vec2 screen, const engine::Camera* camera);
// The page root's camera, building the root when it is not there yet; null when it has none.
engine::Camera* PageCamera();

}  // namespace QV::NR::detail
