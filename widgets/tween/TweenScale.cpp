/*
 * Tweens a node's local scale to To, with Reset setting From as the start after the delay; a
 * missing engine or node means no play and no completion, and reverse is ignored.
 */
#include "widgets/tween/TweenScale.h"

#include <utility>

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"

namespace QV::NR {

void TweenScale::Play(CompleteCallback completeCallback, bool unscaled, bool /*reverse*/) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    engine::Node* node = transform.Get();
    if (tweens == nullptr || node == nullptr) return;
    auto tween = tweens->Scale(node, To, Duration);
    PlayForward(tween, std::move(completeCallback), unscaled);
}

void TweenScale::Reset() {
    if (engine::Node* node = transform.Get()) node->GetTransform().SetLocalScale(From);
}

}  // namespace QV::NR
