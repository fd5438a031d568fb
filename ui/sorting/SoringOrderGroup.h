#pragma once
// Hands one sorting order to every active sorting-order modifier on its node and below it (the name is
// spelled so). The menu service calls it with a menu's order once the menu's panel has loaded.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "ui/sorting/ISortingOrderModifier.h"

namespace QV::UIFramework {

class SoringOrderGroup : public engine::Component {
  public:
    // Refilled by every call; the modifiers are components of the group's subtree, valid during the pass.
    std::vector<ISortingOrderModifier*> sortingOrderModifiers;

    // Depth first from the group's node, active nodes only, each modifier in that order.
    void ApplySoringModifier(int order);
};

QV_DESCRIBE_EMPTY(SoringOrderGroup)

}  // namespace QV::UIFramework
