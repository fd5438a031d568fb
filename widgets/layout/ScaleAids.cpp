/*
 * Sizes and places rectangles from their parent's size, which ParentSize reads for both aids.
 * ScaleMatchWH refreshes at start and at each late step; ScalePosition rewrites its position on
 * each update while isActive.
 */
#include "widgets/layout/ScaleAids.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace {
glm::vec2 ParentSize(const engine::Node* node) {
    const engine::RectTransform* parent = engine::RectTransform::Of(node->Parent());
    // A parent without a rectangle counts as size zero, which gives scale 0 or the origin.
    return parent != nullptr ? parent->GetRect().Size() : glm::vec2(0.0f);
}
}  // namespace

void ScaleMatchWH::UpdateScale() {
    const engine::RectTransform* own = engine::RectTransform::Of(GetNode());
    if (own == nullptr || own->GetRect().width == 0.0f) return;  // no width to scale from
    // A parent 1080 wide over an own width of 540 gives 2.
    const float s = ParentSize(GetNode()).x / own->GetRect().width;
    engine::Transform& t = GetTransform();
    const glm::vec3 scale = t.LocalScale();
    if (std::fabs(scale.x - s) > 0.001f || std::fabs(scale.y - s) > 0.001f) t.SetLocalScale({s, s, 1.0f});
}

void ScalePosition::OnUpdate() {
    if (!isActive) return;
    const glm::vec2 parent = ParentSize(GetNode());
    GetTransform().SetLocalPosition({hvWeight.x * parent.x * 0.5f, hvWeight.y * parent.y * 0.5f, 0.0f});
}
