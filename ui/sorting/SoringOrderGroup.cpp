#include "ui/sorting/SoringOrderGroup.h"

#include "engine/core/Node.h"

namespace QV::UIFramework {
namespace {

// Into the group's own list, so a pass allocates only while the subtree grows.
void CollectModifiers(const engine::Node* node, std::vector<ISortingOrderModifier*>& out) {
    if (!node->ActiveInHierarchy()) return;
    for (const auto& c : node->Components())
        if (auto* modifier = c->As<ISortingOrderModifier>(); modifier != nullptr && !c->IsDestroyed())
            out.push_back(modifier);
    for (const engine::Node* child : node->Children()) CollectModifiers(child, out);
}

}  // namespace

void SoringOrderGroup::ApplySoringModifier(int order) {
    sortingOrderModifiers.clear();
    CollectModifiers(GetNode(), sortingOrderModifiers);
    for (ISortingOrderModifier* modifier : sortingOrderModifiers) modifier->ApplyOrder(order);
}

}  // namespace QV::UIFramework
