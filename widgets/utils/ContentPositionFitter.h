#pragma once
// Keeps its object beside an edge of another rectangle: just right of (or, inverted, left of) it and just
// above (or below) it, on the axes switched on. Re-fits each frame while it has a fitting root.

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV::NR {

class ContentPositionFitter : public engine::Component {
  public:
    bool m_Horizontal = false;
    bool m_Vertical = false;
    bool m_Inverse = false;
    engine::Ref<engine::Node> m_FittingRoot;  // a rectangle; optional
    glm::vec3 m_DefalutPositon{0.0f};         // the local position when created

    // A root without a rectangle logs "Root must have RectTransform component!" and moves nothing.
    void FitRoot(engine::Node* root);

    void OnCreate() override;
    void OnUpdate() override;
};

QV_DESCRIBE(ContentPositionFitter, m_Horizontal, m_Vertical, m_Inverse, m_FittingRoot, m_DefalutPositon)

}  // namespace QV::NR
