#pragma once
// A background that grows with two side elements (labels on both sides, say): when either side's rectangle
// changes, twice the wider side's growth over its reference size is added to the background's own size,
// applied at most once per frame after the frame's updates. Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "widgets/layout/OnTransformDimensionChanged.h"

namespace QV::UIFramework {

class BackgroudSizeFitter : public engine::Component {
  public:
    struct SizeData {
        engine::Ref<engine::Node> rectTransform;  // the side element
        glm::vec2 original{0.0f};                 // its reference size
        engine::Ref<OnTransformDimensionChanged> rectChangeListener;
    };

    SizeData left;
    SizeData right;
    bool horizontal = true;
    glm::vec2 originalSizeDelta{0.0f};
    engine::RectTransform* rectTransform = nullptr;  // the own rectangle; lives with the node
    glm::vec2 sizeChanged{0.0f};
    bool sizeDirty = false;

    // A side changed: the growth is measured now and applied after this frame's updates.
    void OnSideChanged();

    void OnStart() override;
    void OnLateStep() override;
};
QV_DESCRIBE(BackgroudSizeFitter::SizeData, rectTransform, original)
QV_DESCRIBE(BackgroudSizeFitter, left, right, horizontal)

}  // namespace QV::UIFramework
