/*
 * Evaluates a cubic Bezier curve and its derivative from four control points, holding the
 * parameter to the curve's ends.
 */
#include "widgets/support/SplineHelper.h"

#include <algorithm>

namespace QV {

glm::vec3 SplineHelper::Bezier3(float t, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2 + t * t * t * p3;
}

glm::vec3 SplineHelper::BezierTangent3(float t, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Expanded into powers of t; t = 0 leaves 3 * (p1 - p0), t = 1 leaves 3 * (p3 - p2).
    return (-3.0f * p0 + 9.0f * p1 - 9.0f * p2 + 3.0f * p3) * t * t +
           (6.0f * p0 - 12.0f * p1 + 6.0f * p2) * t - 3.0f * p0 + 3.0f * p1;
}

}  // namespace QV
