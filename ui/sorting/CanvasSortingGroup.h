#pragma once
// A canvas's group of sorting-group modifiers and the order it runs at. Its operations only record: nothing
// is applied to renderers or canvases.

#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "ui/sorting/UISortingGroupModifier.h"

namespace QV::UISortingGroup {

class CanvasSortingGroup : public engine::Component {
  public:
    // None once RemoveSortingGroupModifiers ran.
    std::optional<std::vector<engine::Ref<UISortingGroupModifier>>> modifiers;
    int runtimeOrder = 0;
    engine::Ref<engine::Canvas> targetCanvas;

    void RemoveSortingGroupModifiers() { modifiers.reset(); }
    void SetSortingOrder(int newOrder) { runtimeOrder = newOrder; }
};

QV_DESCRIBE(CanvasSortingGroup, runtimeOrder)

}  // namespace QV::UISortingGroup
