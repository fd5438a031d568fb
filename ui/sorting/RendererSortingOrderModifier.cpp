/*
 * Collects the renderers of its subtree when needed, then gives them all one common order.
 */
#include "ui/sorting/RendererSortingOrderModifier.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"

namespace QV::UIFramework {
namespace {

void CollectRenderers(const engine::Node* node, std::vector<engine::Ref<engine::Renderer>>& out) {
    for (const auto& c : node->Components())
        if (auto* renderer = c->As<engine::Renderer>(); renderer != nullptr && !c->IsDestroyed())
            out.emplace_back(renderer);
    for (const engine::Node* child : node->Children()) CollectRenderers(child, out);
}

}  // namespace

void RendererSortingOrderModifier::ApplyOrder(int sortingOrder) {
    // An empty list is collected again even with caching on, so renderers that appear after a
    // fruitless first call are still found.
    if (!bCacheRenders || renderers.empty()) {
        renderers.clear();
        CollectRenderers(GetNode(), renderers);
    }
    // With order 3 and a base of 100, Relative gives 103 and Absolute 3.
    const int target = orderType == ApplyOrderType::Relative ? order + sortingOrder : order;
    for (const auto& renderer : renderers)
        if (engine::Renderer* r = renderer.Get()) r->SetSortingOrder(target);
}

}  // namespace QV::UIFramework
