/*
 * The offsets, rectangle and corners all read as value-initialised results here, and the two
 * offset setters store nothing, whatever they are given.
 */
#include "engine/RectTransform.h"

namespace engine {

glm::vec2 RectTransform::OffsetMin() const { return {}; }
void RectTransform::SetOffsetMin(glm::vec2) {}
glm::vec2 RectTransform::OffsetMax() const { return {}; }
void RectTransform::SetOffsetMax(glm::vec2) {}
Rect RectTransform::GetRect() const { return {}; }
std::array<glm::vec3, 4> RectTransform::WorldCorners() const { return {}; }
std::array<glm::vec3, 4> RectTransform::LocalCorners() const { return {}; }

}  // namespace engine
