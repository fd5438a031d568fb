/*
 * Works out a rectangle on demand from its anchors, pivot, anchored position and size delta, so a
 * size or local position is computed up the parent chain through GetRect and ParentRect at each
 * read. Edits that can alter the size go through ChangeSize, which records the old size, applies
 * the edit and hands that size to NotifySizeChange. That call then walks down, telling handlers
 * first and stretched children after.
 */
#include "engine/ui/RectTransform.h"

#include <vector>

namespace engine {

Rect RectTransform::ParentRect() const {
    const Transform* parent = Parent();
    if (parent == nullptr || !parent->IsRect()) return {};
    return static_cast<const RectTransform*>(parent)->GetRect();
}

glm::vec2 RectTransform::AnchorReferencePoint() const {
    const Rect parent = ParentRect();
    // Anchors at 0.2 and 0.6 with pivot 0.5 give the fraction 0.4; in a parent spanning -50 to 50
    // the point is -10.
    const glm::vec2 fraction = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    return parent.Min() + parent.Size() * fraction;
}

glm::vec3 RectTransform::LocalPosition() const {
    return {AnchorReferencePoint() + anchoredPosition_, Transform::LocalPosition().z};
}

void RectTransform::SetLocalPosition(const glm::vec3& p) {
    // The stored x, y are never read here, so the base's own check cannot tell a move: the anchored
    // position and z decide.
    const glm::vec2 anchored = glm::vec2(p) - AnchorReferencePoint();
    const bool moved = anchored != anchoredPosition_ || p.z != Transform::LocalPosition().z;
    anchoredPosition_ = anchored;
    Transform::SetLocalPosition(p);  // keeps z
    if (moved) PlacementChanged();
}

glm::vec2 RectTransform::OffsetMin() const {
    return anchoredPosition_ - sizeDelta_ * pivot_;
}

void RectTransform::SetOffsetMin(glm::vec2 v) {
    ChangeSize([&] {
        // The shift is taken before either field changes, since OffsetMin reads both. With size
        // delta 100, pivot 0.5 and anchored position 0, moving the offset from -50 to -30 gives
        // size delta 80 and anchored position 10, so the upper offset stays 50.
        const glm::vec2 shift = v - OffsetMin();
        sizeDelta_ -= shift;
        anchoredPosition_ += shift * (glm::vec2(1.0f) - pivot_);
    });
}

glm::vec2 RectTransform::OffsetMax() const {
    return anchoredPosition_ + sizeDelta_ * (glm::vec2(1.0f) - pivot_);
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    ChangeSize([&] {
        const glm::vec2 shift = v - OffsetMax();
        sizeDelta_ += shift;
        anchoredPosition_ += shift * pivot_;
    });
}

void RectTransform::NotifySizeChange(glm::vec2 before) {
    // An equal size ends the walk for this whole branch.
    if (GetRect().Size() == before) return;
    Node* node = GetNode();
    if (node == nullptr) return;
    // Copies: a handler may add components or children.
    std::vector<IRectDimensionsHandler*> handlers;
    for (const auto& component : node->Components())
        if (component->IsActiveAndEnabled())
            if (auto* handler = dynamic_cast<IRectDimensionsHandler*>(component.get()))
                handlers.push_back(handler);
    for (IRectDimensionsHandler* handler : handlers) handler->OnRectTransformDimensionsChange();
    const std::vector<Node*> children(node->Children().begin(), node->Children().end());
    for (Node* child : children) {
        RectTransform* rect = Of(child);
        if (rect == nullptr) continue;
        const glm::vec2 span = rect->anchorMax_ - rect->anchorMin_;
        // With equal anchors the parent's size drops out of the child's size, so there is nothing
        // to pass on.
        if (span == glm::vec2(0.0f)) continue;
        // The parent already has its new size, so the child's old one is rebuilt from before: 200
        // wide with span 0.5 and size delta -10 was 90.
        rect->NotifySizeChange(before * span + rect->sizeDelta_);
    }
}

Rect RectTransform::GetRect() const {
    const glm::vec2 size = ParentRect().Size() * (anchorMax_ - anchorMin_) + sizeDelta_;
    // Puts the pivot at the origin: size 100 with pivot 0.25 runs from -25 to 75.
    const glm::vec2 min = -pivot_ * size;
    return {min.x, min.y, size.x, size.y};
}

std::array<glm::vec3, 4> RectTransform::LocalCorners() const {
    const Rect r = GetRect();
    const glm::vec2 lo = r.Min();
    const glm::vec2 hi = r.Max();
    return {glm::vec3(lo.x, lo.y, 0.0f), glm::vec3(lo.x, hi.y, 0.0f), glm::vec3(hi.x, hi.y, 0.0f),
            glm::vec3(hi.x, lo.y, 0.0f)};
}

std::array<glm::vec3, 4> RectTransform::WorldCorners() const {
    std::array<glm::vec3, 4> corners = LocalCorners();
    const glm::mat4 toWorld = LocalToWorld();
    for (glm::vec3& c : corners) c = glm::vec3(toWorld * glm::vec4(c, 1.0f));
    return corners;
}

}  // namespace engine
