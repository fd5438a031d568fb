#pragma once
// Tweens: a value moved from where it stands when the tween starts towards an end value over a duration,
// after a start delay, by an ease, looped or not, stepped by the frame loop's tween engine. Main thread only.
//
// A tween starts (start callback, then its start value is read) once its delay has passed. Normal tweens step
// once per frame, after the components' update moment and before routines resume; fixed tweens step in each
// fixed step, except those that ignore the time scale, which step in fixed steps of real time counted at the
// start of the frame. A tween whose target object is destroyed is dropped without callbacks. A throwing
// callback is logged and the step goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/core/Object.h"
#include "engine/core/Player.h"

namespace engine {

class Node;
class TweenEngine;

enum class Ease { Linear, OutQuad, Curve };
enum class LoopType { Restart, Yoyo, Incremental };
enum class UpdateType { Normal, Fixed };
enum class TweenCallback { Start, Update, Complete, Kill, Pause, Play };
constexpr int kTweenCallbackCount = 6;

// Shortest turns between the start and end rotation, or the whole difference of the Euler angles, past 360°.
enum class RotateMode { Shortest, Beyond360 };

class Tween {
  public:
    static constexpr Ease kDefaultEase = Ease::OutQuad;

    // The value: `begin` reads the start value when the tween starts; `apply` places the value at a progress
    // in loop units (0 at the start value, 1 at the end value, 2 one more span past it for incremental
    // loops).
    struct Value {
        std::function<void()> begin;
        std::function<void(float progress)> apply;
    };
    Tween(Value value, float durationSeconds);

    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    Tween& SetEase(AnimationCurve curve);  // Ease::Curve over normalised time
    // loops: the number of plays, −1 for ever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetUpdate(UpdateType type, bool ignoreTimeScale = false);
    // The object stop, pause and play by target reach; the tween is dropped once it is destroyed.
    Tween& SetTarget(Object* target);
    Tween& SetDuration(float seconds);

    // A callback and a mark its setter chooses (a wrapper marks what it has wrapped); setting one clears it.
    Tween& On(TweenCallback which, std::function<void()> callback, bool marked = false);
    const std::function<void()>& Callback(TweenCallback which) const;
    bool CallbackMarked(TweenCallback which) const;
    // Grows with each setting of that callback.
    uint32_t CallbackVersion(TweenCallback which) const {
        return callbacks_[static_cast<int>(which)].generation;
    }

    // complete: jump to the end value and run the completion first. Killing twice does nothing.
    void Kill(bool complete = false);
    void Pause();
    void Play();
    // Back to the state before its delay, playing.
    void Restart();

    bool IsActive() const { return active_; }
    bool IsPlaying() const { return active_ && !paused_; }
    bool IsComplete() const { return completed_; }
    bool HasStarted() const { return started_; }
    float Duration() const { return duration_; }
    float Delay() const { return delay_; }
    int Loops() const { return loops_; }
    LoopType GetLoopType() const { return loopType_; }
    UpdateType GetUpdateType() const { return updateType_; }
    bool IgnoresTimeScale() const { return ignoreTimeScale_; }
    // Seconds played after the delay, over every loop.
    double Elapsed() const { return elapsed_; }
    int CompletedLoops() const;
    const Object* Target() const { return target_.Get(); }
    bool HadTarget() const { return hadTarget_; }

    // Advances by deltaSeconds; false once the tween is no longer active.
    bool Step(double deltaSeconds);
    // Ends the tween without any callback (the engine's Clear).
    void Drop() { active_ = false; }

    // The ease of normalised time t.
    float EaseAt(float t) const;

  private:
    void Fire(TweenCallback which);
    void Finish();
    float ProgressAt(double elapsed) const;

    struct Slot {
        std::function<void()> fn;
        bool marked = false;
        uint32_t generation = 0;  // grows with each setting, so a call in progress keeps a newer one
    };
    friend class TweenEngine;
    // What a step reads comes first, so that a step touches few cache lines; the callbacks come last.
    bool active_ = true;
    bool paused_ = false;
    bool started_ = false;
    bool completed_ = false;
    bool ignoreTimeScale_ = false;
    bool hadTarget_ = false;
    UpdateType updateType_ = UpdateType::Normal;
    Ease ease_ = kDefaultEase;
    LoopType loopType_ = LoopType::Restart;
    int loops_ = 1;
    float duration_;
    float delay_ = 0.0f;
    double delayElapsed_ = 0.0;
    double elapsed_ = 0.0;
    Ref<Object> target_;
    Value value_;
    AnimationCurve curve_;
    TweenEngine* engine_ = nullptr;  // the engine it joined; told when the tween turns to fixed steps
    Slot callbacks_[kTweenCallbackCount];
};

struct TweenOptions {
    bool recycle = true;
    bool safeMode = true;
    bool logErrorsOnly = true;
    int tweenersCapacity = 200;
    int sequencesCapacity = 50;
};

// The frame loop's tweens. Tweens made through it join it at once and step from the next step on.
class TweenEngine : public PlayerService {
  public:
    TweenEngine() = default;
    ~TweenEngine() override;
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    // The current frame loop's engine; null without a frame loop.
    static TweenEngine* Current();

    void Init(const TweenOptions& options);
    const TweenOptions& Options() const { return options_; }
    void SetCapacity(int tweeners, int sequences);

    std::shared_ptr<Tween> Add(std::shared_ptr<Tween> tween);

    // Local or world position, anchored position (both axes or one), local rotation, local scale, a float.
    std::shared_ptr<Tween> LocalMove(Node* node, glm::vec3 to, float duration);
    std::shared_ptr<Tween> Move(Node* node, glm::vec3 to, float duration);
    std::shared_ptr<Tween> AnchorPos(Node* node, glm::vec2 to, float duration);
    std::shared_ptr<Tween> AnchorPosX(Node* node, float to, float duration);
    std::shared_ptr<Tween> AnchorPosY(Node* node, float to, float duration);
    std::shared_ptr<Tween> LocalRotate(Node* node, glm::vec3 toDegrees, float duration,
                                       RotateMode mode = RotateMode::Shortest);
    std::shared_ptr<Tween> Scale(Node* node, glm::vec3 to, float duration);
    std::shared_ptr<Tween> Float(std::function<float()> getter, std::function<void(float)> setter, float to,
                                 float duration);

    // By target: the number of tweens reached.
    int Kill(const Object* target, bool complete = false);
    int Pause(const Object* target);
    int Play(const Object* target);
    // Drops every tween without callbacks.
    void Clear();
    size_t ActiveCount() const;
    const std::vector<std::shared_ptr<Tween>>& Tweens() const { return tweens_; }

    void BeginFrame() override;
    void FixedStep() override;
    void AfterUpdate() override;

  private:
    friend class Tween;
    void StepFixed(bool ignoringTimeScale, double deltaSeconds);
    void Compact();

    TweenOptions options_;
    std::vector<std::shared_ptr<Tween>> tweens_;
    // Dropped by a Clear inside a step: kept until the step is over, so the running callback's tween lives.
    std::vector<std::shared_ptr<Tween>> dropped_;
    // False once a normal step found no fixed tween and none was made since: fixed steps then skip the list.
    bool mayHaveFixed_ = false;
    double realFixedAccumulator_ = 0.0;
    int stepping_ = 0;
};

}  // namespace engine
