#pragma once
// Gives the canvas on its own node the base order.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "ui/sorting/ISortingOrderModifier.h"

namespace engine {
class Canvas;
}

namespace QV::UIFramework {

class CanvasSortingOrderModifier : public engine::Component, public ISortingOrderModifier {
  public:
    // Found on first use, looked up again once destroyed.
    engine::Ref<engine::Canvas> cachedCanvas;

    // Without a canvas on the node it logs "CanvasSortingOrderModifier require Canvas component" as an error
    // and sets nothing, so a group's pass goes on with the next modifier.
    void ApplyOrder(int order) override;
};

QV_DESCRIBE_EMPTY(CanvasSortingOrderModifier)

}  // namespace QV::UIFramework
