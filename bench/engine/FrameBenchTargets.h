#pragma once
// The objects whose empty updates the frame benchmark calls. Their bodies live in another translation unit,
// so the compiler cannot see that they are empty and drop the calls.

#include "engine/core/Component.h"

namespace bench {

// The frame path: a component that only overrides the update moment.
class EmptyUpdateComponent : public engine::Component {
  public:
    void OnUpdate() override;
};

// The reference: the same virtual call on a plain object.
class PlainUpdatable {
  public:
    virtual ~PlainUpdatable() = default;
    virtual void Update();
};

}  // namespace bench
