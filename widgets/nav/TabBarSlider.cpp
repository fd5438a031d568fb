/*
 * Moves and stretches a highlight between tabs. OnCreate centres the pivot and records the edges,
 * Move fixes the start and target edges and starts the animation, and OnUpdate blends each edge by
 * its own progress value. OnCreate must come first, since without rectTransform the other two
 * return at once.
 */
#include "widgets/nav/TabBarSlider.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace QV::NR {

void TabBarSlider::OnCreate() {
    rectTransform = engine::RectTransform::Of(GetNode());
    if (rectTransform == nullptr) return;
    // With a centred pivot the local position is the middle, so the edges lie half a width to each
    // side.
    rectTransform->SetPivot({0.5f, 0.5f});
    rectTransform->SetAnchorMin({0.5f, 0.5f});
    rectTransform->SetAnchorMax({0.5f, 0.5f});
    inter1 = inter2 = 0.0f;
    const float w = rectTransform->GetRect().Size().x;
    const float x = rectTransform->LocalPosition().x;
    edgeLR = {x - w / 2.0f, x + w / 2.0f};
    length = w;
}

void TabBarSlider::Move(glm::vec4 tab) {
    if (rectTransform == nullptr) return;
    running = true;
    target = tab;
    const glm::vec3 at = rectTransform->LocalPosition();
    const glm::vec2 size = rectTransform->GetRect().Size();
    origin = {at.x, at.y, size.x, size.y};
    originLR = edgeLR;
    targetLR = {tab.x - tab.z / 2.0f, tab.x + tab.z / 2.0f};
    // A half-finished stretch goes back to the resting width, anchored at the trailing edge.
    if (target.x < origin.x)
        originLR.x = originLR.y - length;
    else
        originLR.y = originLR.x + length;
    if (auto* animator = GetNode()->GetComponent<engine::Animator>()) animator->Play(animName, 0, 0.0f);
    // Progress left at 1 from the last move would put the highlight on the new target at once.
    inter1 = inter2 = 0.0f;
}

void TabBarSlider::OnUpdate() {
    if (!running || rectTransform == nullptr) return;
    const float lead = std::clamp(inter1, 0.0f, 1.0f);
    const float trail = std::clamp(inter2, 0.0f, 1.0f);
    const bool left = target.x < origin.x;
    const float dL = targetLR.x - originLR.x;
    const float dR = targetLR.y - originLR.y;
    // Edges 80 and 120 going to 180 and 220, with lead 1 and trail 0.5, become 130 and 220: centre
    // 175, width 90.
    edgeLR.x = originLR.x + dL * (left ? lead : trail);
    edgeLR.y = originLR.y + dR * (left ? trail : lead);
    glm::vec3 at = rectTransform->LocalPosition();
    at.x = (edgeLR.x + edgeLR.y) / 2.0f;
    rectTransform->SetLocalPosition(at);
    const glm::vec2 size = rectTransform->SizeDelta();
    rectTransform->SetSizeDelta({std::abs(edgeLR.x - edgeLR.y), size.y});
}

}  // namespace QV::NR
