/*
 * Keeps the list of elements a mask clips and hands them its rectangle and softness during
 * updates. Entries watch their element's lifetime through a reference, since the list does not own
 * the elements. When the mask is disabled it drops the list and has the elements search again.
 */
#include "engine/ui/RectMask.h"

#include <algorithm>
#include <limits>

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"

namespace engine {

void RectMask2D::AddClippable(IClippable* clippable) {
    if (clippable == nullptr || HasClippable(clippable)) return;
    entries_.push_back({clippable, Ref<Object>(dynamic_cast<Object*>(clippable)), false});
}

void RectMask2D::RemoveClippable(IClippable* clippable) {
    std::erase_if(entries_, [clippable](const Entry& e) { return e.clippable == clippable; });
}

bool RectMask2D::HasClippable(const IClippable* clippable) const {
    // A dead entry does not count, so a new element at a reused address can still register.
    return std::any_of(entries_.begin(), entries_.end(),
                       [clippable](const Entry& e) { return e.clippable == clippable && e.life; });
}

int RectMask2D::ClippableCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.life); }));
}

Rect RectMask2D::CanvasRect() const {
    const RectTransform* rect = RectTransform::Of(GetNode());
    if (rect == nullptr) return {};
    // The root canvas: the last canvas found going up.
    const Node* root = nullptr;
    for (const Node* n = GetNode(); n != nullptr; n = n->Parent())
        if (n->GetComponent<Canvas>() != nullptr) root = n;
    const glm::mat4 toRoot =
        root != nullptr ? root->GetTransform().WorldToLocal() * rect->LocalToWorld() : rect->LocalToWorld();
    // Takes the box around the transformed corners, so a rotated mask yields the larger upright
    // rectangle enclosing it.
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& corner : rect->LocalCorners()) {
        const glm::vec2 p(toRoot * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void RectMask2D::OnUpdate() {
    // Destroyed elements go first, before any raw pointer is used.
    std::erase_if(entries_, [](const Entry& e) { return !e.life; });
    const Rect rect = CanvasRect();
    const bool changed = !(rect == lastRect_) || softness != lastSoftness_;
    lastRect_ = rect;
    lastSoftness_ = softness;
    const bool valid = rect.width > 0.0f && rect.height > 0.0f;
    // By index over a copy: an element may unregister itself or others while told.
    const std::vector<Entry> entries = entries_;
    for (const Entry& e : entries) {
        // Life is tested again because an earlier element's callback may have destroyed this one.
        if (!e.life || (!changed && e.told)) continue;
        e.clippable->SetClipRect(rect, valid);
        e.clippable->SetClipSoftness(softness);
    }
    for (Entry& e : entries_) e.told = true;
}

void RectMask2D::OnDisable() {
    std::vector<Entry> entries;
    // Emptied before the calls, so elements that register or unregister in response do not disturb
    // the loop.
    entries.swap(entries_);
    for (const Entry& e : entries)
        if (e.life) e.clippable->RecalculateClipping();
}

// Goes upwards from the element's own node; disabled or inactive masks are passed over, so one
// further up can still serve.
RectMask2D* MaskUtilities::GetRectMaskForClippable(const IClippable& clippable) {
    for (const Node* n = clippable.ClippableNode(); n != nullptr; n = n->Parent())
        for (RectMask2D* mask : n->GetComponents<RectMask2D>())
            if (mask->IsActiveAndEnabled()) return mask;
    return nullptr;
}

}  // namespace engine
