/*
 * Tweens a node's position, choosing between anchored and local coordinates by whether it has a
 * rectangle transform. A forward play goes to To after Reset has prepared the start;
 * BeforeComplete clears the custom duration, so it lasts for one completed play.
 */
#include "widgets/tween/TweenPosition.h"

#include <utility>

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace QV::NR {

void TweenPosition::Play(CompleteCallback completeCallback, bool unscaled, bool reverse) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    engine::Node* node = transform.Get();
    if (tweens == nullptr || node == nullptr) return;
    const float duration = customDuration >= 0.0f ? customDuration : Duration;
    // The rectangle flag comes from the last Reset. Looping items and rectangle transforms ignore
    // reverse and play forward.
    if (reverse && WrapMode == TweenWrapMode::Clamp && !isRectTransform_) {
        // Back along the path with no delay and no reset, in the default update.
        auto tween = tweens->LocalMove(node, FromCurPos ? From : To, duration);
        Start(tween, std::move(completeCallback), false);
        return;
    }
    std::shared_ptr<engine::Tween> tween = engine::RectTransform::Of(node) != nullptr
                                               ? tweens->AnchorPos(node, {To.x, To.y}, duration)
                                               : tweens->LocalMove(node, To, duration);
    PlayForward(tween, std::move(completeCallback), unscaled);
}

// With FromCurPos the object stays put and its position is stored in From; otherwise it is moved
// to From. PlayForward runs this when the delay ends, so From then holds the position at that
// moment.
void TweenPosition::Reset() {
    engine::Node* node = transform.Get();
    if (node == nullptr) return;
    engine::RectTransform* rect = engine::RectTransform::Of(node);
    isRectTransform_ = rect != nullptr;
    if (rect != nullptr) {
        if (FromCurPos)
            From = {rect->AnchoredPosition().x, rect->AnchoredPosition().y, 0.0f};
        else
            rect->SetAnchoredPosition({From.x, From.y});
        return;
    }
    if (FromCurPos)
        From = node->GetTransform().LocalPosition();
    else
        node->GetTransform().SetLocalPosition(From);
}

}  // namespace QV::NR
