#pragma once
// Interface rectangles that block presses: each frame in which the primary pointer button goes down, every
// blocker whose rectangle the press missed runs its callback (last added first), and IsBlocked tells whether
// a screen point lies inside one, as the page camera sees it. Without a page manager or page camera it
// answers false and does nothing. Other subsystems call IsBlocked from C++. Main thread only.

#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace QV::NR {

class BlockClickArea : public engine::Component {
  public:
    struct Blocker {
        engine::Ref<engine::Node> rect;  // the rectangle's object
        std::function<void()> callback;  // may be empty
    };

    std::vector<Blocker> blockers;  // in the order added

    // Replaces the callback of the first blocker holding rect (an empty one too), else appends one.
    void SetBlockArea(engine::Node* rect, std::function<void()> callback);
    void RemoveBlockArea(engine::Node* rect);
    bool IsBlocked(glm::vec2 screenPosition) const;

    void OnUpdate() override;
    void OnDestroy() override { blockers.clear(); }
};
QV_DESCRIBE_EMPTY(BlockClickArea)

}  // namespace QV::NR
