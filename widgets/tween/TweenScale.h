#pragma once
// Scale items: the local scale towards To. TweenEffect scales the same way and no group list holds it.

#include <glm/glm.hpp>

#include "binding/HandleTraits.h"
#include "widgets/tween/TweenItem.h"

namespace QV::NR {

class TweenScale : public TweenItem {
  public:
    explicit TweenScale(engine::Node* target = nullptr) : TweenItem(TweenItemType::Scale, target) {}

    glm::vec3 From{1.0f};
    glm::vec3 To{1.0f};

    void Play(CompleteCallback completeCallback, bool unscaled, bool reverse) override;
    void Reset() override;
};
QV_DESCRIBE(TweenScale, Duration, StartDelay, AnimationCurve, WrapMode, From, To)

class TweenEffect : public TweenScale {
  public:
    explicit TweenEffect(engine::Node* target = nullptr) : TweenScale(target) {}
};
QV_DESCRIBE(TweenEffect, Duration, StartDelay, AnimationCurve, WrapMode, From, To)

}  // namespace QV::NR

// Read from templates by their fields; scripts hold them as shared handles.
namespace binding {
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenScale> = true;
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenEffect> = true;
}  // namespace binding
