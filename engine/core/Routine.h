#pragma once
// Routines: C++20 coroutines hosted by a component and resumed by the frame loop.
//
//   engine::Routine Blink(Lamp* lamp) {
//       for (;;) { lamp->Toggle(); co_await engine::WaitSeconds{0.5}; }
//   }
//   lamp->StartRoutine(Blink(lamp));   // the first step runs here, up to the first co_await
//
// Awaitables: NextFrame, WaitForEndOfFrame (this frame, after the late step), WaitSeconds (scaled time),
// WaitRealSeconds (ignores the time scale), WaitUntil, a RoutineHandle (until that routine ends) and a
// Routine (started on the same host, until it ends).

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Component;
class Routine;

namespace detail {

struct RoutineState;

struct RoutinePromise {
    RoutineState* state = nullptr;  // set when the routine is started; the state owns the frame

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
};

enum class WaitKind { None, NextFrame, EndOfFrame, ScaledTime, RealTime, Condition, Routine };

struct RoutineState {
    std::coroutine_handle<RoutinePromise> frame;
    Ref<Component> host;
    Component* hostKey = nullptr;  // identity of the host, also once it is gone
    WaitKind wait = WaitKind::None;
    double until = 0.0;
    int64_t suspendedFrame = 0;
    std::function<bool()> condition;
    std::shared_ptr<RoutineState> awaited;
    bool running = false;
    bool done = false;
    bool stopped = false;

    ~RoutineState();
    void DestroyFrame();
};

}  // namespace detail

// The coroutine object a routine function returns; it does nothing until a host starts it.
class [[nodiscard]] Routine {
  public:
    using promise_type = detail::RoutinePromise;

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
    Routine(Routine&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine starts it on the awaiting routine's host and waits until it ends.
    bool await_ready();
    bool await_suspend(std::coroutine_handle<promise_type> awaiter);
    void await_resume() {}

  private:
    friend class RoutineScheduler;
    std::coroutine_handle<promise_type> Release() { return std::exchange(frame_, {}); }

    std::coroutine_handle<promise_type> frame_;
    std::shared_ptr<detail::RoutineState> child_;
};

// A started routine. Empty handles are done.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineState> state) : state_(std::move(state)) {}
    bool IsDone() const { return !state_ || state_->done || state_->stopped; }
    explicit operator bool() const { return state_ != nullptr; }

    bool await_ready() const { return IsDone(); }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const {}

  private:
    friend class RoutineScheduler;
    friend class Routine;
    std::shared_ptr<detail::RoutineState> state_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after the late step and before destroyed objects go; awaited
// during that pass, at the next frame's end.
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const noexcept {}
};

// Resumes once the scaled game time has advanced by seconds (never while the time scale is 0).
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const noexcept {}
};

// Resumes once seconds of real time have passed, whatever the time scale. Reusable: each await measures anew.
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const noexcept {}
};

// Resumes on the first routine pass at which the condition holds (checked from the next frame on).
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    void await_resume() const noexcept {}
};

// Resumes the routines of one frame loop. Owned by the Player.
class RoutineScheduler {
  public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Component* host, Routine routine);
    void Stop(const RoutineHandle& handle);
    void StopAll(const Component* host);
    // Resumes every routine whose wait is over, in start order. Routines started during the pass wait for
    // the next one.
    void ResumeAll();
    // Resumes the routines waiting for the end of the frame, in start order.
    void ResumeEndOfFrame();
    size_t RunningCount() const;

    static RoutineScheduler* Current();
    static void SetCurrent(RoutineScheduler* scheduler);

  private:
    void Resume(detail::RoutineState& state);
    bool IsReady(const detail::RoutineState& state) const;
    void Finish(detail::RoutineState& state);

    std::vector<std::shared_ptr<detail::RoutineState>> routines_;
};

}  // namespace engine
