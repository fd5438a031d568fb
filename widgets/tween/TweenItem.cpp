/*
 * Holds the life cycle that all tween items share: one current tween, replaced by each play and
 * killed with the item. Derived classes build a tween for their property and pass it to
 * PlayForward, or straight to Start when no reset is wanted. Start applies the common settings
 * and, in Clamp mode, hooks completion, which runs BeforeComplete, then the caller's callback,
 * then drops the tween.
 */
#include "widgets/tween/TweenItem.h"

#include <utility>

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"

namespace QV::NR {

TweenItem::TweenItem(TweenItemType type, engine::Node* target) : Type(type), transform(target) {}

TweenItem::~TweenItem() {
    if (m_Twenner) m_Twenner->Kill();
}

void TweenItem::Dispose() {
    if (!m_Twenner) return;
    m_Twenner->On(engine::TweenCallback::Update, nullptr);
    m_Twenner->Kill();
    m_Twenner.reset();
}

void TweenItem::SetCustomDurationy(float duration) {
    customDuration = duration;
}

// Any negative value means no custom duration; zero counts as one.
void TweenItem::ResetCustomDurationy() {
    customDuration = -1.0f;
}

void TweenItem::PlayForward(const std::shared_ptr<engine::Tween>& tween, CompleteCallback completeCallback,
                            bool unscaled) {
    tween->SetDelay(StartDelay);
    // The tween is owned by the item, so its callbacks hold the item weakly to avoid a cycle.
    std::weak_ptr<TweenItem> weak = weak_from_this();
    tween->On(engine::TweenCallback::Start, [weak] {
        if (auto item = weak.lock()) item->Reset();
    });
    Start(tween, std::move(completeCallback), unscaled);
}

void TweenItem::Start(const std::shared_ptr<engine::Tween>& tween, CompleteCallback completeCallback,
                      bool unscaled, bool withWrapMode) {
    if (m_Twenner && m_Twenner != tween) m_Twenner->Kill();
    m_Twenner = tween;
    // A null tween still ends the previous play, but sets up nothing new.
    if (!tween) return;
    if (unscaled) tween->SetUpdate(engine::UpdateType::Fixed, true);
    tween->SetEase(AnimationCurve);
    const TweenWrapMode mode = withWrapMode ? WrapMode : TweenWrapMode::Clamp;
    switch (mode) {
        case TweenWrapMode::Clamp:
            break;
        case TweenWrapMode::Loop:
            tween->SetLoops(-1, engine::LoopType::Restart);
            break;
        case TweenWrapMode::PingPong:
            tween->SetLoops(-1, engine::LoopType::Yoyo);
            break;
        case TweenWrapMode::Repeat:
            tween->SetLoops(-1, engine::LoopType::Incremental);
            break;
    }
    // Looping modes leave here, so their completeCallback is dropped and never runs.
    if (mode != TweenWrapMode::Clamp) return;
    std::weak_ptr<TweenItem> weak = weak_from_this();
    std::weak_ptr<engine::Tween> played = tween;
    tween->On(engine::TweenCallback::Complete, [weak, played, cb = std::move(completeCallback)] {
        std::shared_ptr<TweenItem> item = weak.lock();
        if (!item) return;
        // Runs before the callback so that a custom duration set by the callback for a new play is
        // not cleared afterwards.
        item->BeforeComplete();
        if (cb) cb(*item);
        // The callback may have played the item again; only this play's reference goes.
        if (item->m_Twenner == played.lock()) item->AfterCompleteClearReference();
    });
}

}  // namespace QV::NR
