/*
 * Places the object against an edge of a root rectangle by writing its local position. OnCreate
 * stores the starting position, OnUpdate passes a live fitting root to FitRoot each frame, and
 * FitRoot does the arithmetic in the parent's space.
 */
#include "widgets/utils/ContentPositionFitter.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace QV::NR {

void ContentPositionFitter::OnCreate() {
    // Overwrites any value the field held before creation; FitRoot returns to it when both axes
    // are off.
    m_DefalutPositon = GetNode()->GetTransform().LocalPosition();
}

void ContentPositionFitter::OnUpdate() {
    if (engine::Node* root = m_FittingRoot.Get()) FitRoot(root);
}

void ContentPositionFitter::FitRoot(engine::Node* root) {
    const engine::RectTransform* rootRect = engine::RectTransform::Of(root);
    if (rootRect == nullptr) {
        engine::Log::Error("Root must have RectTransform component!");
        return;
    }
    engine::Transform& own = GetNode()->GetTransform();
    if (!m_Horizontal && !m_Vertical) {
        own.SetLocalPosition({m_DefalutPositon.x, m_DefalutPositon.y, 0.0f});
        return;
    }
    const glm::vec3 world = rootRect->Position();
    const engine::Transform* parent = own.Parent();
    // SetLocalPosition works in the parent's space, so the root's world position is converted
    // first; without a parent the two spaces coincide.
    const glm::vec3 p = parent != nullptr ? parent->InverseTransformPoint(world) : world;
    const glm::vec2 rootSize = rootRect->GetRect().Size();
    const glm::vec2 pivot = rootRect->Pivot();
    const engine::RectTransform* ownRect = engine::RectTransform::Of(GetNode());
    const glm::vec2 ownSize = ownRect != nullptr ? ownRect->GetRect().Size() : glm::vec2(0.0f);
    const glm::vec3 current = own.LocalPosition();

    // An axis that is off keeps its current value. With p.x 100, root width 200, pivot 0.5 and own
    // width 50, x becomes 200, or inverted 100 - 100 - 50 = -50.
    float x = current.x;
    if (m_Horizontal)
        x = m_Inverse ? p.x - pivot.x * rootSize.x - ownSize.x : p.x + rootSize.x * (1.0f - pivot.x);
    float y = current.y;
    if (m_Vertical)
        y = m_Inverse ? p.y - rootSize.y * pivot.y - ownSize.y : p.y + rootSize.y * (1.0f - pivot.y);
    own.SetLocalPosition({x, y, 0.0f});
}

}  // namespace QV::NR
