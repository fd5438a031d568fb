#pragma once
// Gives every renderer on its node and below it (inactive ones too) its own order, added to the base order
// or alone. With bCacheRenders the first collection stays for good: renderers added later get no order.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "ui/sorting/ISortingOrderModifier.h"

namespace engine {
class Renderer;
}

namespace QV::UIFramework {

class RendererSortingOrderModifier : public engine::Component, public ISortingOrderModifier {
  public:
    enum class ApplyOrderType { Relative = 0, Absolute = 1 };

    int order = 0;
    ApplyOrderType orderType = ApplyOrderType::Relative;
    bool bCacheRenders = true;
    // The collected renderers; destroyed ones read empty and are passed over.
    std::vector<engine::Ref<engine::Renderer>> renderers;

    void ApplyOrder(int sortingOrder) override;
};

QV_DESCRIBE(RendererSortingOrderModifier, order, orderType, bCacheRenders)

}  // namespace QV::UIFramework
