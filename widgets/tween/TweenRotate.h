#pragma once
// A rotation item: the local rotation towards Euler angles, the shortest way or the whole difference.

#include <glm/glm.hpp>

#include "binding/HandleTraits.h"
#include "widgets/tween/TweenItem.h"

namespace QV::NR {

class TweenRotate : public TweenItem {
  public:
    explicit TweenRotate(engine::Node* target = nullptr) : TweenItem(TweenItemType::Rotation, target) {}

    glm::vec3 From{0.0f};  // degrees
    glm::vec3 To{0.0f};
    bool IsBeyond360 = false;

    void Play(CompleteCallback completeCallback, bool unscaled, bool reverse) override;
    void Reset() override;
};
QV_DESCRIBE(TweenRotate, Duration, StartDelay, AnimationCurve, WrapMode, From, To, IsBeyond360)

}  // namespace QV::NR

// Read from templates by their fields; scripts hold them as shared handles.
namespace binding {
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenRotate> = true;
}  // namespace binding
