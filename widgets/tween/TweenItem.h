#pragma once
// The base of the tween components' items: one property of one object, played on the frame loop's tweens.

#include <functional>
#include <memory>

#include "engine/anim/AnimationCurve.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class Tween;
}  // namespace engine

namespace QV::NR {

enum class TweenItemType { Position = 0, Rotation = 1, Scale = 2, Path = 3 };
enum class TweenWrapMode { Clamp = 0, Loop = 1, PingPong = 2, Repeat = 3 };

class TweenItem : public std::enable_shared_from_this<TweenItem> {
  public:
    // Runs with the item when its play completes (Clamp mode only).
    using CompleteCallback = std::function<void(TweenItem&)>;

    TweenItem(TweenItemType type, engine::Node* target);
    virtual ~TweenItem();
    TweenItem(const TweenItem&) = delete;
    TweenItem& operator=(const TweenItem&) = delete;

    float Duration = 0.0f;
    float StartDelay = 0.0f;
    engine::AnimationCurve AnimationCurve;
    TweenItemType Type;
    engine::Ref<engine::Node> transform;
    TweenWrapMode WrapMode = TweenWrapMode::Clamp;
    float customDuration = -1.0f;
    std::shared_ptr<engine::Tween> m_Twenner;

    virtual void Play(CompleteCallback completeCallback, bool unscaled, bool reverse) = 0;
    virtual void Reset() = 0;
    // Kills the running tween without completing.
    virtual void Dispose();
    virtual void SetCustomDurationy(float duration);
    virtual void ResetCustomDurationy();

    float TweenTime() const { return Duration + StartDelay; }
    void AfterCompleteClearReference() { m_Twenner.reset(); }

  protected:
    // The settings every play shares: update mode, ease, wrap mode, and completion in Clamp mode. The item's
    // previous tween is killed (not completed) first, so two plays never drive the property at once.
    void Start(const std::shared_ptr<engine::Tween>& tween, CompleteCallback completeCallback, bool unscaled,
               bool withWrapMode = true);
    // A forward play: after StartDelay the item's Reset places the property at its start value, then Start.
    void PlayForward(const std::shared_ptr<engine::Tween>& tween, CompleteCallback completeCallback,
                     bool unscaled);
    // What a completing Clamp play does before the callback.
    virtual void BeforeComplete() {}
};

}  // namespace QV::NR
