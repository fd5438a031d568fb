#pragma once
// Particle effects and meshes placed directly inside a page: rectangle masks clip them, the canvas groups
// above fade them, and switching the component off gives back their sorting orders and clip keywords.
// Fading writes each material's alpha from its recorded original only when the combined alpha changed.
// Main thread only.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectMask.h"

namespace engine {
class Material;
class Renderer;
}  // namespace engine

namespace QV::NR {

class UIEffect : public engine::Component, public engine::IClippable, public engine::IParentChangedHandler {
  public:
    // The keyword the interface shaders clip by, and the rectangle they read.
    static constexpr std::string_view kClipKeyword = "QV_UI_CLIP_RECT";
    static constexpr std::string_view kClipRectProperty = "_ClipRect";

    // First, together: what every frame's fade of every effect reads.
    std::vector<engine::Ref<engine::Renderer>> renderers;
    float m_Alpha = -std::numeric_limits<float>::infinity();
    // The canvas groups on the effect's object and its active ancestors, nearest first. Write it through
    // SetCanvasGroups (or UpdateCanvasGroupParent): the per-frame walk follows a plain copy they renew.
    std::vector<engine::Ref<engine::CanvasGroup>> canvasGroups;

  private:
    // canvasGroups as plain pointers for the per-frame walk, taken at the world's free epoch groupsEpoch_:
    // valid while it has not moved and canvasGroups was not written (its writers clear groupsEpoch_). Short
    // chains sit in the effect itself, so the walk touches no other block than the groups.
    static constexpr size_t kInlineGroups = 6;
    mutable const engine::World* world_ = nullptr;  // the effect's world, which outlives it
    mutable uint64_t groupsEpoch_ = ~uint64_t{0};
    mutable const engine::CanvasGroup* const* groups_ = nullptr;  // inlineGroups_ or moreGroups_
    mutable size_t groupCount_ = 0;
    mutable std::array<const engine::CanvasGroup*, kInlineGroups> inlineGroups_{};
    mutable std::vector<const engine::CanvasGroup*> moreGroups_;  // the whole chain when longer

  public:
    // Each material's own colour alpha, recorded the first time the effect fades it. Keys are compared only.
    std::map<const engine::Material*, float> rendererAlphas;
    engine::Ref<engine::RectMask2D> m_ParentMask;
    // The last clip rectangle's lower-left and upper-right corners, in world space under a page root.
    std::array<glm::vec3, 2> clipRectCorners{};
    bool updateRenderer = false;
    bool maskable = true;
    // Each renderer's sorting order when the effect was created. Keys are compared only.
    std::map<const engine::Renderer*, int> orderCache;

    void CacheRenderers();
    void RunTimeCache();
    void Clear();
    void UpdateCanvasGroupParent();
    void SetCanvasGroups(std::vector<engine::Ref<engine::CanvasGroup>> groups);
    // Inline: every effect runs them every frame, and nearly always finds nothing changed.
    float GetCanvasGoupAlpha() const {
        if (world_ == nullptr || world_->FreeEpoch() != groupsEpoch_) TakeGroups();
        const engine::CanvasGroup* const* groups = groups_;
        float alpha = 1.0f;
        for (size_t i = 0; i < groupCount_; ++i) {
            const float a = groups[i]->alpha;
            if (a == 0.0f) return 0.0f;
            alpha *= a;
        }
        return alpha;
    }
    void UpdateAlpha() {
        if (!IsActiveAndEnabled() || renderers.empty()) return;
        const float alpha = GetCanvasGoupAlpha();
        if (std::fabs(alpha - m_Alpha) <= std::numeric_limits<float>::denorm_min()) return;
        ApplyAlpha(alpha);
    }
    void UpdateClipParent();
    engine::RectTransform* rectTransform();

    // The clippable element.
    engine::Node* ClippableNode() const override { return GetNode(); }
    void RecalculateClipping() override { UpdateClipParent(); }
    engine::RectTransform* ClippableRectTransform() override { return rectTransform(); }
    void Cull(engine::Rect, bool) override {}
    void SetClipRect(engine::Rect rect, bool validRect) override;
    void SetClipSoftness(glm::vec2) override {}

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnLateStep() override { UpdateAlpha(); }
    void OnTransformParentChanged() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    // Takes the plain pointers of canvasGroups again.
    void TakeGroups() const;
    void ApplyAlpha(float alpha);
    // Each non-null material of each non-null renderer (its own copies, made on first read), with the trail
    // material of particle renderers when asked.
    template <typename Fn>
    void ForEachMaterial(bool withTrails, Fn&& fn);

    engine::RectTransform* m_RectTransform = nullptr;
    bool rectLooked_ = false;
};
QV_DESCRIBE(UIEffect, updateRenderer, maskable)

}  // namespace QV::NR
