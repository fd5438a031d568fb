#pragma once
// Tells listeners when the engine reports that its rectangle's dimensions changed: the size delta first,
// then the rectangle (crossing as its node). Main thread only.

#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/RectTransform.h"

namespace QV::UIFramework {

class OnTransformDimensionChanged : public engine::Component, public engine::IRectDimensionsHandler {
  public:
    std::function<void(glm::vec2)> OnSizeChanged;
    std::function<void(engine::Node*)> OnSizeChangedRect;
    engine::RectTransform* rectTransform = nullptr;  // cached on first use; lives with the node

    void OnRectTransformDimensionsChange() override;
};
QV_DESCRIBE_EMPTY(OnTransformDimensionChanged)

}  // namespace QV::UIFramework
