/*
 * Moves values over time: a Tween turns elapsed seconds into a progress number through its loops
 * and easing and hands it to its value's apply, while the TweenEngine keeps the list and steps it.
 * Normal tweens advance in AfterUpdate, fixed ones in FixedStep, or in BeginFrame when they ignore
 * the time scale. A value's begin runs once the delay is over, before the first apply. Callbacks
 * may add, kill or clear tweens in the middle of a pass, so stepping_ counts the passes under way
 * and inactive tweens are removed when it is back at zero.
 */
#include "engine/anim/Tween.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/ExceptionText.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// Frame deltas summed in doubles land a hair under a whole duration.
constexpr double kTimeEpsilon = 1e-6;

const char* CallbackName(TweenCallback which) {
    switch (which) {
        case TweenCallback::Start:
            return "onStart";
        case TweenCallback::Update:
            return "onUpdate";
        case TweenCallback::Complete:
            return "onComplete";
        case TweenCallback::Kill:
            return "onKill";
        case TweenCallback::Pause:
            return "onPause";
        case TweenCallback::Play:
            return "onPlay";
    }
    return "callback";
}

// A value read when the tween starts and moved towards `to`; get and set see the node, which may be gone.
template <typename V, typename Get, typename Set>
Tween::Value NodeValue(Node* node, V to, Get get, Set set) {
    struct State {
        Ref<Node> node;
        V from{};
        V to;
    };
    // Begin and apply are separate closures, and copying them must not split the starting value,
    // so both hold the same shared state.
    auto state = std::make_shared<State>(State{Ref<Node>(node), V{}, to});
    return {[state, get] {
                if (Node* n = state->node.Get()) state->from = get(*n);
            },
            [state, set](float p) {
                // p may lie outside 0 to 1, with incremental loops or a curve that overshoots:
                // from 2 to 5 at p = 1.5 gives 6.5.
                if (Node* n = state->node.Get()) set(*n, state->from + (state->to - state->from) * p);
            }};
}

}  // namespace

Tween::Tween(Value value, float durationSeconds) : duration_(durationSeconds), value_(std::move(value)) {}

Tween& Tween::SetDelay(float seconds) {
    delay_ = seconds < 0.0f ? 0.0f : seconds;
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

Tween& Tween::SetEase(AnimationCurve curve) {
    curve_ = std::move(curve);
    ease_ = Ease::Curve;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // Any negative count becomes -1, which means endless; 0 becomes a single loop.
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetUpdate(UpdateType type, bool ignoreTimeScale) {
    updateType_ = type;
    ignoreTimeScale_ = ignoreTimeScale;
    // The engine skips its fixed passes while this flag is false, so a tween switched to fixed
    // after it was added has to raise it. Add does so for one that was fixed before.
    if (type == UpdateType::Fixed && engine_ != nullptr) engine_->mayHaveFixed_ = true;
    return *this;
}

Tween& Tween::SetTarget(Object* target) {
    target_ = Ref<Object>(target);
    // A target that was destroyed and one that was never set both read as null; this flag tells
    // them apart, so that Step ends only the first kind.
    hadTarget_ = target != nullptr;
    return *this;
}

Tween& Tween::SetDuration(float seconds) {
    // The elapsed time is not rescaled, so changing this on a running tween shifts its progress: 1
    // second into 2 is 0.5, and into 4 is 0.25.
    duration_ = seconds;
    return *this;
}

Tween& Tween::On(TweenCallback which, std::function<void()> callback, bool marked) {
    Slot& slot = callbacks_[static_cast<int>(which)];
    slot.fn = std::move(callback);
    slot.marked = marked;
    // Lets Fire see that the slot was assigned during the call, even when it was assigned an empty
    // function.
    slot.generation += 1;
    return *this;
}

const std::function<void()>& Tween::Callback(TweenCallback which) const {
    return callbacks_[static_cast<int>(which)].fn;
}

bool Tween::CallbackMarked(TweenCallback which) const {
    return callbacks_[static_cast<int>(which)].marked;
}

void Tween::Fire(TweenCallback which) {
    Slot& slot = callbacks_[static_cast<int>(which)];
    if (!slot.fn) return;
    // Moved out for the call, so a callback that replaces itself does not destroy the code it runs.
    std::function<void()> fn = std::move(slot.fn);
    // While the callback runs its slot is empty, so a callback that sets off its own event again,
    // such as onComplete calling Kill(true), does not recurse.
    slot.fn = nullptr;
    const uint32_t generation = slot.generation;
    try {
        fn();
    } catch (...) {
        Log::Error("Tween " + std::string(CallbackName(which)) +
                   " callback failed: " + ExceptionText(std::current_exception()));
    }
    Slot& after = callbacks_[static_cast<int>(which)];
    // Puts the callback back for the next time, also after an exception, unless the call itself
    // assigned a new one, which must win.
    if (after.generation == generation) after.fn = std::move(fn);
}

float Tween::EaseAt(float t) const {
    switch (ease_) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            // Fast at first and slow at the end: t = 0.5 gives 0.75.
            return -t * (t - 2.0f);
        case Ease::Curve:
            return curve_.Evaluate(t);
    }
    return t;
}

int Tween::CompletedLoops() const {
    // Without a duration the loops cannot be told from the elapsed time, so the count is none
    // before completion and all of them after it; an endless tween counts 0.
    if (duration_ <= 0.0f) return completed_ ? (loops_ < 0 ? 0 : loops_) : 0;
    // With a duration of 0.5, 1.2 elapsed seconds make 2 loops. The epsilon counts a loop whose
    // summed deltas fall just short of its end.
    const int done = static_cast<int>(std::floor((elapsed_ + kTimeEpsilon) / duration_));
    return loops_ > 0 && done > loops_ ? loops_ : done;
}

float Tween::ProgressAt(double elapsed) const {
    // These defaults serve a tween without a duration: it sits at the end of its loop at once.
    int loop = 0;
    double t = 1.0;
    if (duration_ > 0.0f && elapsed + kTimeEpsilon < duration_) {
        t = elapsed / duration_;  // the first loop, the usual case: no division into loops
    } else if (duration_ > 0.0f) {
        if (loops_ > 0 && elapsed + kTimeEpsilon >= static_cast<double>(duration_) * loops_) {
            // The end belongs to the last loop at t = 1. Dividing would give the start of a loop
            // that does not exist, and a Restart tween would snap back to its first value.
            loop = loops_ - 1;
        } else {
            loop = static_cast<int>(std::floor((elapsed + kTimeEpsilon) / duration_));
            // With a duration of 2, 5 elapsed seconds give loop 2 and t = 0.5.
            t = (elapsed - static_cast<double>(loop) * duration_) / duration_;
            // The epsilon can count a loop slightly before it is reached, which leaves t a hair
            // below zero.
            if (t < 0.0) t = 0.0;
        }
    } else if (loops_ > 0) {
        loop = loops_ - 1;
    }
    const float tf = static_cast<float>(t);
    switch (loopType_) {
        case LoopType::Restart:
            return EaseAt(tf);
        case LoopType::Yoyo:
            // Odd loops run backwards: loop 1 at t = 0.25 reads the ease at 0.75. A tween of two
            // loops therefore ends where it began.
            return EaseAt(loop % 2 == 1 ? 1.0f - tf : tf);
        case LoopType::Incremental:
            // Each finished loop adds a whole distance, so three loops end at 3 when the ease ends
            // at 1, three times as far from the start as one loop.
            return static_cast<float>(loop) + EaseAt(tf);
    }
    return EaseAt(tf);
}

bool Tween::Step(double deltaSeconds) {
    if (!active_) return false;
    if (hadTarget_ && !target_) {  // safe mode: a destroyed target ends the tween quietly
        // No callback fires on this path, not even onKill.
        active_ = false;
        return false;
    }
    // Comes before the delay is counted, so pausing holds the delay as well.
    if (paused_) return true;
    if (!started_) {
        delayElapsed_ += deltaSeconds;
        if (delayElapsed_ + kTimeEpsilon < delay_) return true;
        // Time beyond the delay goes into the first step. With a delay of 0.5 and two steps of
        // 0.3, the second one starts the tween 0.1 seconds in.
        deltaSeconds = delayElapsed_ - delay_;
        if (deltaSeconds < 0.0) deltaSeconds = 0.0;
        started_ = true;
        Fire(TweenCallback::Start);
        if (!active_) return false;
        // Read after onStart, so changes that callback makes to the value become the starting
        // point.
        if (value_.begin) value_.begin();
    }
    elapsed_ += deltaSeconds;
    // An endless tween is never done here. A finite one without a duration is done in its first
    // step.
    const bool done = loops_ > 0 && elapsed_ + kTimeEpsilon >= static_cast<double>(duration_) * loops_;
    // Cuts off the overshoot, so the last value does not depend on the frame rate.
    if (done) elapsed_ = static_cast<double>(duration_) * loops_;
    if (value_.apply) value_.apply(ProgressAt(elapsed_));
    if (callbacks_[static_cast<int>(TweenCallback::Update)].fn) Fire(TweenCallback::Update);
    // onUpdate may have killed or paused the tween. A paused one finishes in a later step, where
    // done is worked out anew.
    if (done && active_ && !paused_) Finish();
    return active_;
}

void Tween::Finish() {
    completed_ = true;
    Fire(TweenCallback::Complete);
    // onComplete may have killed the tween, and then onKill has already fired.
    if (!active_) return;
    active_ = false;
    Fire(TweenCallback::Kill);
}

void Tween::Kill(bool complete) {
    if (!active_) return;
    if (complete) {
        if (!started_) {
            // A tween still in its delay has read no starting value, so it goes through the same
            // start as in Step before its end value is applied.
            started_ = true;
            Fire(TweenCallback::Start);
            if (!active_) return;
            if (value_.begin) value_.begin();
        }
        if (loops_ > 0) elapsed_ = static_cast<double>(duration_) * loops_;
        // An endless tween has no last loop; it takes the end of a single forward pass instead.
        if (value_.apply) value_.apply(loops_ > 0 ? ProgressAt(elapsed_) : EaseAt(1.0f));
        Finish();
        return;
    }
    // Cleared before the callback, so an onKill that calls Kill again returns at once. The value
    // stays where the last step left it.
    active_ = false;
    Fire(TweenCallback::Kill);
}

void Tween::Pause() {
    if (!active_ || paused_) return;
    paused_ = true;
    Fire(TweenCallback::Pause);
}

void Tween::Play() {
    if (!active_ || !paused_) return;
    paused_ = false;
    Fire(TweenCallback::Play);
}

void Tween::Restart() {
    if (!active_) return;
    // With started_ cleared, the next step waits out the delay again, fires onStart again and
    // reads a new starting value from the current state.
    delayElapsed_ = 0.0;
    elapsed_ = 0.0;
    started_ = false;
    completed_ = false;
    paused_ = false;
}

TweenEngine::~TweenEngine() {
    for (const auto& tween : tweens_) tween->engine_ = nullptr;
}

TweenEngine* TweenEngine::Current() {
    // Without a current player there is no engine, so callers have to expect null.
    Player* player = Player::Current();
    return player != nullptr ? player->Service<TweenEngine>().get() : nullptr;
}

void TweenEngine::Init(const TweenOptions& options) {
    options_ = options;
    SetCapacity(options.tweenersCapacity, options.sequencesCapacity);
}

void TweenEngine::SetCapacity(int tweeners, int sequences) {
    options_.tweenersCapacity = tweeners;
    options_.sequencesCapacity = sequences;
    // Capacity only grows, and the list still expands past it when more tweens are added.
    if (tweeners > 0 && static_cast<size_t>(tweeners) > tweens_.capacity())
        tweens_.reserve(static_cast<size_t>(tweeners));
}

std::shared_ptr<Tween> TweenEngine::Add(std::shared_ptr<Tween> tween) {
    if (!tween) return tween;
    tween->engine_ = this;
    if (tween->GetUpdateType() == UpdateType::Fixed) mayHaveFixed_ = true;
    // A tween added by a callback lands at the end of the list, and a pass under way reaches it
    // too, since the loops read the size on each turn.
    tweens_.push_back(tween);
    return tween;
}

std::shared_ptr<Tween> TweenEngine::LocalMove(Node* node, glm::vec3 to, float duration) {
    auto tween =
        std::make_shared<Tween>(NodeValue(
                                    node, to, [](Node& n) { return n.GetTransform().LocalPosition(); },
                                    [](Node& n, glm::vec3 v) { n.GetTransform().SetLocalPosition(v); }),
                                duration);
    // The target lets Kill, Pause and Play find the tween by its node, and ends it when the node
    // is destroyed.
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::Move(Node* node, glm::vec3 to, float duration) {
    auto tween = std::make_shared<Tween>(NodeValue(
                                             node, to, [](Node& n) { return n.GetTransform().Position(); },
                                             [](Node& n, glm::vec3 v) { n.GetTransform().SetPosition(v); }),
                                         duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::AnchorPos(Node* node, glm::vec2 to, float duration) {
    auto tween =
        std::make_shared<Tween>(NodeValue(
                                    node, to,
                                    [](Node& n) {
                                        const RectTransform* r = RectTransform::Of(&n);
                                        // A node without a RectTransform reads as zero here, and
                                        // the setter below leaves it untouched.
                                        return r != nullptr ? r->AnchoredPosition() : glm::vec2(0.0f);
                                    },
                                    [](Node& n, glm::vec2 v) {
                                        if (RectTransform* r = RectTransform::Of(&n))
                                            r->SetAnchoredPosition(v);
                                    }),
                                duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::AnchorPosX(Node* node, float to, float duration) {
    auto tween = std::make_shared<Tween>(NodeValue(
                                             node, to,
                                             [](Node& n) {
                                                 const RectTransform* r = RectTransform::Of(&n);
                                                 return r != nullptr ? r->AnchoredPosition().x : 0.0f;
                                             },
                                             [](Node& n, float x) {
                                                 // y is read afresh at each step, so a tween of the
                                                 // other axis can run on the same node at the same
                                                 // time.
                                                 if (RectTransform* r = RectTransform::Of(&n))
                                                     r->SetAnchoredPosition({x, r->AnchoredPosition().y});
                                             }),
                                         duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::AnchorPosY(Node* node, float to, float duration) {
    auto tween = std::make_shared<Tween>(NodeValue(
                                             node, to,
                                             [](Node& n) {
                                                 const RectTransform* r = RectTransform::Of(&n);
                                                 return r != nullptr ? r->AnchoredPosition().y : 0.0f;
                                             },
                                             [](Node& n, float y) {
                                                 if (RectTransform* r = RectTransform::Of(&n))
                                                     r->SetAnchoredPosition({r->AnchoredPosition().x, y});
                                             }),
                                         duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::LocalRotate(Node* node, glm::vec3 toDegrees, float duration,
                                                RotateMode mode) {
    Tween::Value value;
    if (mode == RotateMode::Beyond360) {
        // Angles are blended as plain numbers, so going from 0 to 720 really makes two turns.
        value = NodeValue(
            node, toDegrees, [](Node& n) { return n.GetTransform().LocalEulerAngles(); },
            [](Node& n, glm::vec3 degrees) { n.GetTransform().SetLocalEulerAngles(degrees); });
    } else {
        struct State {
            Ref<Node> node;
            glm::quat from{1.0f, 0.0f, 0.0f, 0.0f};
            glm::quat to;
        };
        // A rotation holds no count of turns, and slerp takes the shorter arc: a target of 370
        // degrees ends like 10, and going from 0 to 270 turns 90 degrees the other way.
        auto state = std::make_shared<State>(State{Ref<Node>(node), {}, Transform::FromEuler(toDegrees)});
        value.begin = [state] {
            if (Node* n = state->node.Get()) state->from = n->GetTransform().LocalRotation();
        };
        value.apply = [state](float p) {
            if (Node* n = state->node.Get())
                n->GetTransform().SetLocalRotation(glm::slerp(state->from, state->to, p));
        };
    }
    auto tween = std::make_shared<Tween>(std::move(value), duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::Scale(Node* node, glm::vec3 to, float duration) {
    auto tween = std::make_shared<Tween>(NodeValue(
                                             node, to, [](Node& n) { return n.GetTransform().LocalScale(); },
                                             [](Node& n, glm::vec3 v) { n.GetTransform().SetLocalScale(v); }),
                                         duration);
    tween->SetTarget(node);
    return Add(tween);
}

std::shared_ptr<Tween> TweenEngine::Float(std::function<float()> getter, std::function<void(float)> setter,
                                          float to, float duration) {
    struct State {
        std::function<float()> get;
        std::function<void(float)> set;
        float from = 0.0f;
        float to = 0.0f;
    };
    auto state = std::make_shared<State>(State{std::move(getter), std::move(setter), 0.0f, to});
    // A missing getter starts the value from 0; a missing setter makes each step do nothing.
    Tween::Value value{[state] { state->from = state->get ? state->get() : 0.0f; },
                       [state](float p) {
                           if (state->set) state->set(state->from + (state->to - state->from) * p);
                       }};
    // No target is set here, so the caller must set one if Kill, Pause or Play by target should
    // reach this tween.
    return Add(std::make_shared<Tween>(std::move(value), duration));
}

int TweenEngine::Kill(const Object* target, bool complete) {
    int reached = 0;
    // Callbacks fired below may call Kill themselves. Raising the count stops that inner call from
    // compacting the list, which would shift the entries under this index.
    stepping_ += 1;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        std::shared_ptr<Tween> tween = tweens_[i];
        // A null target reaches nothing; it does not stand for all tweens.
        if (!tween->IsActive() || target == nullptr || tween->Target() != target) continue;
        tween->Kill(complete);
        reached += 1;
    }
    stepping_ -= 1;
    // Inside a running pass the dead tweens stay in place, and the outermost pass removes them.
    if (stepping_ == 0) Compact();
    return reached;
}

int TweenEngine::Pause(const Object* target) {
    int reached = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        // The copy keeps the tween alive while its onPause runs, even if that callback clears the
        // engine.
        std::shared_ptr<Tween> tween = tweens_[i];
        if (!tween->IsPlaying() || target == nullptr || tween->Target() != target) continue;
        tween->Pause();
        reached += 1;
    }
    return reached;
}

int TweenEngine::Play(const Object* target) {
    int reached = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        std::shared_ptr<Tween> tween = tweens_[i];
        // Takes only paused tweens, so the returned count is of those resumed and leaves out the
        // ones already running.
        if (!tween->IsActive() || tween->IsPlaying() || target == nullptr || tween->Target() != target)
            continue;
        tween->Play();
        reached += 1;
    }
    return reached;
}

void TweenEngine::Clear() {
    // Swapped out first: a handle kept by a script reads inactive, and nothing runs.
    std::vector<std::shared_ptr<Tween>> dropped;
    dropped.swap(tweens_);
    // The swap took the reserved storage away with the old list, so the same capacity is set up
    // again.
    tweens_.reserve(dropped.capacity());
    for (const auto& tween : dropped) {
        tween->Drop();
        tween->engine_ = nullptr;
    }
    // A pass further up the call stack may still be inside one of these tweens through a plain
    // pointer. They are held until Compact; outside a pass they are released on return.
    if (stepping_ > 0) dropped_.insert(dropped_.end(), dropped.begin(), dropped.end());
}

size_t TweenEngine::ActiveCount() const {
    size_t count = 0;
    for (const auto& tween : tweens_) count += tween->IsActive() ? 1 : 0;
    return count;
}

void TweenEngine::StepFixed(bool ignoringTimeScale, double deltaSeconds) {
    stepping_ += 1;
    // By index: callbacks may add tweens, kill them or clear the engine (which keeps them until the end).
    for (size_t i = 0; i < tweens_.size(); ++i) {
        // A plain pointer is enough, because neither Kill nor Clear frees a tween while stepping_
        // is above zero.
        Tween* tween = tweens_[i].get();
        if (tween->IsActive() && tween->GetUpdateType() == UpdateType::Fixed &&
            tween->IgnoresTimeScale() == ignoringTimeScale)
            tween->Step(deltaSeconds);
    }
    stepping_ -= 1;
    if (stepping_ == 0) Compact();
}

void TweenEngine::Compact() {
    // Only for when no pass is running: erasing moves the later entries down, and a loop by index
    // would skip some.
    std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) { return !t->IsActive(); });
    dropped_.clear();
}

void TweenEngine::BeginFrame() {
    // Fixed tweens that ignore the time scale count real time in fixed steps of their own.
    const double step = Time::FixedDeltaTime();
    // A step of zero would never use up the accumulator, and the loop below would not end.
    if (step <= 0.0) return;
    // Counted even when there are no fixed tweens, so that one made later does not meet a backlog
    // of steps.
    realFixedAccumulator_ += Time::UnscaledDeltaTime();
    while (realFixedAccumulator_ + kTimeEpsilon >= step) {
        // With a step of 0.02, a 0.05 second frame runs two steps and carries 0.01 over; the next
        // such frame runs three.
        realFixedAccumulator_ -= step;
        if (mayHaveFixed_) StepFixed(true, step);
    }
    // The epsilon lets a step run slightly early, which can leave a tiny negative remainder.
    if (realFixedAccumulator_ < 0.0) realFixedAccumulator_ = 0.0;
}

void TweenEngine::FixedStep() {
    // Steps the fixed tweens that follow the time scale; BeginFrame has the others.
    if (mayHaveFixed_) StepFixed(false, Time::FixedDeltaTime());
}

void TweenEngine::AfterUpdate() {
    const double scaled = Time::DeltaTime();
    const double unscaled = Time::UnscaledDeltaTime();
    mayHaveFixed_ = false;  // set again by a fixed tween met below or made meanwhile
    stepping_ += 1;
    // One pass for both kinds of normal tweens; by index, as in StepFixed.
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween* tween = tweens_[i].get();
        if (!tween->IsActive()) continue;
        if (tween->GetUpdateType() == UpdateType::Fixed) {
            mayHaveFixed_ = true;
            continue;
        }
        // Both deltas were read before the loop, so a callback that changes the time scale does
        // not affect tweens later in this pass.
        tween->Step(tween->IgnoresTimeScale() ? unscaled : scaled);
    }
    stepping_ -= 1;
    if (stepping_ == 0) Compact();
}

}  // namespace engine
