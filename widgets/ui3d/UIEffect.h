#pragma once
// Particle effects and meshes placed directly inside a page: rectangle masks clip them, the canvas groups
// above fade them, and switching the component off gives back their sorting orders and clip keywords.
// Fading writes each material's alpha from its recorded original only when the combined alpha changed.
// Main thread only.

#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/ui/RectMask.h"

namespace engine {
class CanvasGroup;
class Material;
class Renderer;
}  // namespace engine

namespace QV::NR {

class UIEffect : public engine::Component, public engine::IClippable, public engine::IParentChangedHandler {
  public:
    // The keyword the interface shaders clip by, and the rectangle they read.
    static constexpr std::string_view kClipKeyword = "QV_UI_CLIP_RECT";
    static constexpr std::string_view kClipRectProperty = "_ClipRect";

    // The canvas groups on the effect's object and its active ancestors, nearest first.
    std::vector<engine::Ref<engine::CanvasGroup>> canvasGroups;
    // Each material's own colour alpha, recorded the first time the effect fades it. Keys are compared only.
    std::map<const engine::Material*, float> rendererAlphas;
    engine::Ref<engine::RectMask2D> m_ParentMask;
    // The last clip rectangle's lower-left and upper-right corners, in world space under a page root.
    std::array<glm::vec3, 2> clipRectCorners{};
    bool updateRenderer = false;
    bool maskable = true;
    std::vector<engine::Ref<engine::Renderer>> renderers;
    // Each renderer's sorting order when the effect was created. Keys are compared only.
    std::map<const engine::Renderer*, int> orderCache;
    float m_Alpha = -std::numeric_limits<float>::infinity();

    void CacheRenderers();
    void RunTimeCache();
    void Clear();
    void UpdateCanvasGroupParent();
    float GetCanvasGoupAlpha() const;
    void UpdateAlpha();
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
    // Each non-null material of each non-null renderer (its own copies, made on first read), with the trail
    // material of particle renderers when asked.
    template <typename Fn>
    void ForEachMaterial(bool withTrails, Fn&& fn);

    engine::RectTransform* m_RectTransform = nullptr;
    bool rectLooked_ = false;
};
QV_DESCRIBE(UIEffect, updateRenderer, maskable)

}  // namespace QV::NR
