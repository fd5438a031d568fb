/*
 * Numbers the listed renderers upwards from one base and puts the canvas, if any, on that base.
 */
#include "ui/sorting/UISortingGroupModifier.h"

#include "engine/render/Rendering.h"

namespace QV::UISortingGroup {

int UISortingGroupModifier::ApplySortingOrder(int newOrder) {
    const int base = newOrder + overrideSortingInOrder;
    // An empty reference still uses up its step, so later renderers keep their orders.
    for (size_t i = 0; i < renderers.size(); ++i)
        if (engine::Renderer* r = renderers[i].Get()) r->SetSortingOrder(base + static_cast<int>(i));
    const int count = static_cast<int>(renderers.size());
    if (engine::Canvas* canvas = targetCanvas.Get()) {
        canvas->SetSortingOrder(base);
        return count;
    }
    // Three renderers give 2, an empty list -1.
    return count - 1;
}

}  // namespace QV::UISortingGroup
