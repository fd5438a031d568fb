/*
 * Tweens a node's local rotation to To, with Reset placing it at From when the delay ends; reverse
 * and custom durations have no effect.
 */
#include "widgets/tween/TweenRotate.h"

#include <utility>

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"

namespace QV::NR {

void TweenRotate::Play(CompleteCallback completeCallback, bool unscaled, bool /*reverse*/) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    engine::Node* node = transform.Get();
    if (tweens == nullptr || node == nullptr) return;
    // From 0 to 270 degrees, Shortest turns 90 backwards and Beyond360 turns the full 270.
    auto tween = tweens->LocalRotate(
        node, To, Duration, IsBeyond360 ? engine::RotateMode::Beyond360 : engine::RotateMode::Shortest);
    PlayForward(tween, std::move(completeCallback), unscaled);
}

void TweenRotate::Reset() {
    if (engine::Node* node = transform.Get()) node->GetTransform().SetLocalEulerAngles(From);
}

}  // namespace QV::NR
