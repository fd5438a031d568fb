#pragma once
// Cubic Bezier formulas of the presentation subsystem, shared with the path tweens.

#include <glm/glm.hpp>

namespace QV {

class SplineHelper {
  public:
    SplineHelper() = delete;
    // t is clamped to 0..1 first.
    static glm::vec3 Bezier3(float t, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3);
    // The derivative of that cubic at t.
    static glm::vec3 BezierTangent3(float t, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3);
};

}  // namespace QV
