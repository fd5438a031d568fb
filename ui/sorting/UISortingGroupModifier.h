#pragma once
// Sets the orders of its renderers (one step apart) and of its target canvas from a base order and its own
// offset.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Canvas;
class Renderer;
}  // namespace engine

namespace QV::UISortingGroup {

class UISortingGroupModifier : public engine::Component {
  public:
    int overrideSortingInOrder = 0;
    engine::Ref<engine::Canvas> targetCanvas;  // may be none
    std::vector<engine::Ref<engine::Renderer>> renderers;

    // Renderer i gets newOrder + overrideSortingInOrder + i, the target canvas newOrder +
    // overrideSortingInOrder. Returns the number of renderers with a target canvas, one less without.
    int ApplySortingOrder(int newOrder);
};

QV_DESCRIBE(UISortingGroupModifier, overrideSortingInOrder)

}  // namespace QV::UISortingGroup
