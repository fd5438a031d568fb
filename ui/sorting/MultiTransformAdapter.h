#pragma once
// Moves its own rectangle to one of its preset placements: the preset's anchors, pivot and anchored
// position are copied over. The page operation AdaptToTransform drives it.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class RectTransform;
}  // namespace engine

class MultiTransformAdapter : public engine::Component {
  public:
    // The preset placements: nodes with rectangles, linked in the template.
    std::vector<engine::Ref<engine::Node>> m_Positions;
    // The own rectangle, taken at creation; null on a node without one. Lives as long as the node.
    engine::RectTransform* m_RectT = nullptr;

    void OnCreate() override;
    // An index outside the presets (or a preset without a rectangle) changes nothing; isWorld has no effect.
    void AdaptTo(int index, bool isWorld = false);
};

QV_DESCRIBE(MultiTransformAdapter, m_Positions)
