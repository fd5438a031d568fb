#pragma once
// A background image that covers the screen at its own aspect ratio, docked to a corner, edge or the centre
// of its parent; it fits again whenever the screen size changes. Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

namespace QV::NR {

class AdaptBackground : public engine::Component {
  public:
    enum class Dock {
        TopLeft = 0,
        TopCenter = 1,
        TopRight = 2,
        CenterLeft = 3,
        Center = 4,
        CenterRight = 5,
        BottomLeft = 6,
        BottomCenter = 7,
        BottomRight = 8,
    };

    Dock dock = Dock::TopCenter;
    engine::Ref<engine::Image> background;           // the one on the object when unset
    engine::RectTransform* rectTransform = nullptr;  // the own rectangle when unset; lives with the node
    glm::vec2 screenSize{0.0f};                      // the screen size last adapted to, in pixels

    void Init();
    void Adapt();
    void OnUpdate() override;
};
QV_DESCRIBE(AdaptBackground, dock, background)

}  // namespace QV::NR
