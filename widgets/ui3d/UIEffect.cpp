/*
 * Makes renderers placed in a page follow the interface around them: the alphas of the canvas
 * groups above multiply into their materials, and a rectangle mask supplies their clip rectangle.
 * Enabling registers with the mask and gathers the groups, a new parent repeats both, and
 * disabling undoes the registration. The fade runs each late step over a cached array of plain
 * pointers. Code that changes canvasGroups must reset groupsEpoch_ to all ones, or the fade goes
 * on reading the old array.
 */
#include "widgets/ui3d/UIEffect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {

template <typename Fn>
void UIEffect::ForEachMaterial(bool withTrails, Fn&& fn) {
    for (const auto& ref : renderers) {
        engine::Renderer* renderer = ref.Get();
        if (renderer == nullptr) continue;
        for (engine::Material* material : renderer->Materials())
            if (material != nullptr) fn(*material);
        if (withTrails)
            if (engine::Material* trail = renderer->TrailMaterial()) fn(*trail);
    }
}

engine::RectTransform* UIEffect::rectTransform() {
    // The flag, not the pointer, marks the lookup as done, so a node without a rectangle transform
    // is also searched only once.
    if (!rectLooked_) {
        m_RectTransform = engine::RectTransform::Of(GetNode());
        rectLooked_ = true;
    }
    return m_RectTransform;
}

void UIEffect::OnCreate() {
    // Only renderers listed at creation get an entry; Clear leaves the order of later ones alone.
    orderCache.clear();
    for (const auto& ref : renderers)
        if (const engine::Renderer* r = ref.Get()) orderCache[r] = r->SortingOrder();
}

void UIEffect::OnEnable() {
    if (updateRenderer) CacheRenderers();
    if (rectTransform() != nullptr) {
        UpdateClipParent();
        UpdateCanvasGroupParent();
    }
}

void UIEffect::OnStart() {
    ForEachMaterial(false, [](engine::Material& m) { m.DisableKeyword(kClipKeyword); });
}

void UIEffect::OnTransformParentChanged() {
    // An inactive effect can skip this, because OnEnable gathers the groups and the mask afresh.
    if (!IsActiveAndEnabled() || rectTransform() == nullptr) return;
    UpdateCanvasGroupParent();
    UpdateClipParent();
}

void UIEffect::OnDisable() {
    Clear();
    UpdateClipParent();  // no longer active: unregisters
}

void UIEffect::OnDestroy() {
    // The copies were made for this effect; it owns them.
    ForEachMaterial(false, [](engine::Material& m) { m.DestroyAsset(); });
}

void UIEffect::CacheRenderers() {
    renderers.clear();
    for (engine::Renderer* r : GetNode()->GetComponentsInChildren<engine::Renderer>(true))
        renderers.emplace_back(r);
}

void UIEffect::RunTimeCache() {
    if (updateRenderer) CacheRenderers();
}

// Emptying the group chain makes the combined alpha 1 until the groups are gathered again.
void UIEffect::Clear() {
    groupsEpoch_ = ~uint64_t{0};
    canvasGroups.clear();
    for (const auto& ref : renderers) {
        engine::Renderer* r = ref.Get();
        if (r == nullptr) continue;
        if (const auto it = orderCache.find(r); it != orderCache.end()) r->SetSortingOrder(it->second);
        for (engine::Material* m : r->Materials())
            if (m != nullptr) m->DisableKeyword(kClipKeyword);
    }
    // Minus infinity differs from a finite alpha by more than the threshold, so the next
    // UpdateAlpha writes the materials again.
    m_Alpha = -std::numeric_limits<float>::infinity();
}

void UIEffect::UpdateCanvasGroupParent() {
    groupsEpoch_ = ~uint64_t{0};
    canvasGroups.clear();
    for (const engine::Node* n = GetNode(); n != nullptr; n = n->Parent())
        if (n->ActiveInHierarchy())
            for (engine::CanvasGroup* group : n->GetComponents<engine::CanvasGroup>())
                canvasGroups.emplace_back(group);
}

void UIEffect::SetCanvasGroups(std::vector<engine::Ref<engine::CanvasGroup>> groups) {
    canvasGroups = std::move(groups);
    groupsEpoch_ = ~uint64_t{0};
}

void UIEffect::TakeGroups() const {
    // Plain pointers while the world has freed nothing since they were taken from the handles.
    if (world_ == nullptr) world_ = &GetNode()->GetWorld();
    moreGroups_.clear();
    for (const auto& ref : canvasGroups)
        if (const engine::CanvasGroup* group = ref.Get()) moreGroups_.push_back(group);
    groupCount_ = moreGroups_.size();
    groups_ = moreGroups_.data();
    // A chain of 4 groups is copied into inlineGroups_ and read there; a chain of 7 stays in
    // moreGroups_, whose storage groups_ then points into.
    if (groupCount_ <= kInlineGroups) {
        std::copy(moreGroups_.begin(), moreGroups_.end(), inlineGroups_.begin());
        groups_ = inlineGroups_.data();
    }
    groupsEpoch_ = world_->FreeEpoch();
}

void UIEffect::ApplyAlpha(float alpha) {
    m_Alpha = alpha;
    ForEachMaterial(true, [this, alpha](engine::Material& m) {
        // The original alpha is recorded once and each fade starts from it. An original of 0.8
        // under groups of 0.5 gives 0.4, and groups back at 1 give 0.8 again, so repeated fades do
        // not compound.
        const auto [it, first] = rendererAlphas.try_emplace(&m, 0.0f);
        if (first) it->second = m.Color().a;
        glm::vec4 colour = m.Color();
        colour.a = alpha * it->second;
        m.SetColor(colour);
    });
}

void UIEffect::UpdateClipParent() {
    // An effect that is inactive or not maskable gets a null mask, which makes the next test
    // unregister it from the old one.
    engine::RectMask2D* mask =
        maskable && IsActiveAndEnabled() ? engine::MaskUtilities::GetRectMaskForClippable(*this) : nullptr;
    engine::RectMask2D* current = m_ParentMask.Get();
    if (current != nullptr && (current != mask || mask == nullptr || !mask->IsActiveAndEnabled()))
        current->RemoveClippable(this);
    if (mask != nullptr && mask->IsActiveAndEnabled()) mask->AddClippable(this);
    m_ParentMask = mask;
}

void UIEffect::SetClipRect(engine::Rect rect, bool /*validRect*/) {
    clipRectCorners[0] = glm::vec3(rect.Min(), 0.0f);
    clipRectCorners[1] = glm::vec3(rect.Max(), 0.0f);
    const PageRoot* root = PageRoot::Current();
    if (root == nullptr) return;
    const glm::mat4 toWorld = root->GetTransform().LocalToWorld();
    // The rectangle arrives in the page root's space. With a root at the origin scaled by 0.01,
    // corners (-100, -50) and (100, 50) become (-1, -0.5) and (1, 0.5). The fourth component of 1
    // lets the root's translation count.
    for (glm::vec3& corner : clipRectCorners) corner = glm::vec3(toWorld * glm::vec4(corner, 1.0f));
    const glm::vec4 v(clipRectCorners[0].x, clipRectCorners[0].y, clipRectCorners[1].x, clipRectCorners[1].y);
    ForEachMaterial(false, [this, v](engine::Material& m) {
        if (maskable) {
            m.EnableKeyword(kClipKeyword);
            m.SetVector(kClipRectProperty, v);
        } else {
            m.DisableKeyword(kClipKeyword);
        }
    });
}

}  // namespace QV::NR
