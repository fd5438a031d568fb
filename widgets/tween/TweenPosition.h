#pragma once
// A position item: the anchored position of a rectangle transform, else the local position.

#include <glm/glm.hpp>

#include "binding/HandleTraits.h"
#include "widgets/tween/TweenItem.h"

namespace QV::NR {

class TweenPosition : public TweenItem {
  public:
    explicit TweenPosition(engine::Node* target = nullptr) : TweenItem(TweenItemType::Position, target) {}

    glm::vec3 From{0.0f};
    glm::vec3 To{0.0f};
    bool FromCurPos = false;
    // Whether the transform was a rectangle transform at the last reset; false before the first.
    bool isRectTransform() const { return isRectTransform_; }

    void Play(CompleteCallback completeCallback, bool unscaled, bool reverse) override;
    void Reset() override;

  private:
    void BeforeComplete() override { ResetCustomDurationy(); }
    bool isRectTransform_ = false;
};
QV_DESCRIBE(TweenPosition, Duration, StartDelay, AnimationCurve, WrapMode, From, To, FromCurPos)

}  // namespace QV::NR

// Read from templates by their fields; scripts hold them as shared handles.
namespace binding {
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenPosition> = true;
}  // namespace binding
