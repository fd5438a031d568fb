/*
 * Runs coroutines step by step for the frame loop. Start moves the frame out of a Routine into a
 * shared state, links the promise back to it and runs the first step. Each co_await that suspends
 * records in that state what it waits for, and ResumeAll or ResumeEndOfFrame continues the frame
 * once the wait is over. The done and stopped flags outlive the destroyed frame, so handles and
 * awaiting routines can still read that it ended.
 */
#include "engine/core/Routine.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
RoutineScheduler* currentScheduler = nullptr;

// Start sets the promise's state before the first resume, so an await inside a started routine
// finds it here.
detail::RoutineState& StateOf(std::coroutine_handle<detail::RoutinePromise> awaiter) {
    assert(awaiter.promise().state != nullptr && "awaited outside a started routine");
    return *awaiter.promise().state;
}

// Only records the wait; the coroutine is already suspended when this runs. The frame number lets
// ResumeAll hold the routine over to a later frame.
void Suspend(std::coroutine_handle<detail::RoutinePromise> awaiter, detail::WaitKind kind,
             double until = 0.0) {
    detail::RoutineState& state = StateOf(awaiter);
    state.wait = kind;
    state.until = until;
    state.suspendedFrame = Time::FrameCount();
}
}  // namespace

namespace detail {

Routine RoutinePromise::get_return_object() {
    return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

// Returning from here takes the coroutine to its final suspend point, so a routine that throws
// counts as done and those awaiting it go on.
void RoutinePromise::unhandled_exception() {
    std::string text = "Exception in routine: ";
    try {
        throw;
    } catch (const std::exception& e) {
        text += e.what();
    } catch (...) {
        text += "unknown exception";
    }
    Log::Write(LogType::Exception, text);
}

RoutineState::~RoutineState() {
    DestroyFrame();
}

void RoutineState::DestroyFrame() {
    if (frame) {
        // Emptied before the destroy, since destructors of the routine's locals may run code that
        // reaches this state again, and destroying a frame twice is undefined.
        auto f = std::exchange(frame, {});
        f.destroy();
    }
    condition = nullptr;
    awaited.reset();
}

}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        // A frame still held here was not handed to a scheduler, so this object has to free it.
        if (frame_) frame_.destroy();
        frame_ = std::exchange(other.frame_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (frame_) frame_.destroy();
}

bool Routine::await_ready() {
    // Started when awaited; the awaiter's host is only known in await_suspend, so start there unless empty.
    return !frame_;
}

bool Routine::await_suspend(std::coroutine_handle<promise_type> awaiter) {
    detail::RoutineState& parent = StateOf(awaiter);
    RoutineScheduler* scheduler = RoutineScheduler::Current();
    assert(scheduler != nullptr);
    // Start runs the child's first step at once, nested in the parent's own step, and lists the
    // child behind the parent. When the child later ends during a ResumeAll pass, the parent
    // therefore goes on in the next one.
    RoutineHandle child = scheduler->Start(parent.host.Get(), std::move(*this));
    if (child.IsDone()) return false;  // ended in its first step: go straight on
    Suspend(awaiter, detail::WaitKind::Routine);
    parent.awaited = child.state_;
    return true;
}

void RoutineHandle::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    Suspend(awaiter, detail::WaitKind::Routine);
    StateOf(awaiter).awaited = state_;
}

void NextFrame::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    Suspend(awaiter, detail::WaitKind::NextFrame);
}

void WaitForEndOfFrame::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    Suspend(awaiter, detail::WaitKind::EndOfFrame);
}

void WaitSeconds::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    // The deadline is fixed at the await: at 2.0 s, a wait of 0.5 gives 2.5.
    Suspend(awaiter, detail::WaitKind::ScaledTime, Time::TimeSeconds() + seconds);
}

void WaitRealSeconds::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    Suspend(awaiter, detail::WaitKind::RealTime, Time::RealtimeSinceStartup() + seconds);
}

void WaitUntil::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    Suspend(awaiter, detail::WaitKind::Condition);
    StateOf(awaiter).condition = condition;
}

RoutineScheduler::~RoutineScheduler() {
    // Frames are destroyed with their states; nothing is resumed any more.
    routines_.clear();
}

RoutineScheduler* RoutineScheduler::Current() {
    return currentScheduler;
}
void RoutineScheduler::SetCurrent(RoutineScheduler* scheduler) {
    currentScheduler = scheduler;
}

RoutineHandle RoutineScheduler::Start(Component* host, Routine routine) {
    auto frame = routine.Release();
    if (!frame) return {};
    auto state = std::make_shared<detail::RoutineState>();
    state->frame = frame;
    state->host = Ref<Component>(host);
    state->hostKey = host;
    // Must precede the first resume, as awaits reach the state through the promise. Listing the
    // state before that step also lets StopAll find the routine while it runs.
    frame.promise().state = state.get();
    routines_.push_back(state);
    // The first step runs inside the call that starts the routine.
    Resume(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    if (!handle.state_) return;
    detail::RoutineState& state = *handle.state_;
    if (state.done || state.stopped) return;
    state.stopped = true;
    // A running frame is not suspended and must not be destroyed, so Resume does it once control
    // returns.
    if (!state.running) state.DestroyFrame();
}

void RoutineScheduler::StopAll(const Component* host) {
    for (auto& state : routines_) {
        // Compared by raw pointer, because the Ref in host reads empty once the component is
        // destroyed.
        if (state->hostKey != host || state->done || state->stopped) continue;
        state->stopped = true;
        if (!state->running) state->DestroyFrame();
    }
}

bool RoutineScheduler::IsReady(const detail::RoutineState& state) const {
    using detail::WaitKind;
    switch (state.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return state.suspendedFrame < Time::FrameCount();
        case WaitKind::EndOfFrame:
            return false;  // only ResumeEndOfFrame resumes these
        case WaitKind::ScaledTime:
            // The tolerance absorbs rounding: ten frames of 0.1 s may sum to just under 1.0 and
            // still end a one-second wait.
            return Time::TimeSeconds() + 1e-9 >= state.until;
        case WaitKind::RealTime:
            return Time::RealtimeSinceStartup() + 1e-9 >= state.until;
        case WaitKind::Condition:
            return state.suspendedFrame < Time::FrameCount() && state.condition();
        case WaitKind::Routine:
            // A stopped routine releases its awaiter just as a finished one does.
            return !state.awaited || state.awaited->done || state.awaited->stopped;
    }
    return false;
}

void RoutineScheduler::Resume(detail::RoutineState& state) {
    state.running = true;
    // Cleared before resuming, because the next co_await writes its own wait into these fields
    // during resume().
    state.wait = detail::WaitKind::None;
    state.condition = nullptr;
    state.awaited.reset();
    state.frame.resume();
    state.running = false;
    if (state.frame && state.frame.done()) Finish(state);
    // Carries out a Stop that came while the step ran; after Finish the frame is empty and this
    // does nothing more.
    if (state.stopped) state.DestroyFrame();
}

void RoutineScheduler::Finish(detail::RoutineState& state) {
    state.done = true;
    state.DestroyFrame();
}

void RoutineScheduler::ResumeAll() {
    const int64_t frame = Time::FrameCount();
    // Index loop: routines started during the pass are appended and wait for the next pass.
    const size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        auto state = routines_[i];  // keeps the state alive while it runs
        if (state->done || state->stopped || !state->frame) continue;
        if (!state->host) {  // host destroyed
            state->stopped = true;
            state->DestroyFrame();
            continue;
        }
        // A routine suspended during the update of frame 10 with NextFrame or WaitSeconds{0} is
        // passed over here and resumes in frame 11. Waits on routines are exempt: if the awaited
        // one stands earlier in the list and ends in this pass, its awaiter goes on in the same
        // pass.
        if (state->suspendedFrame >= frame && state->wait != detail::WaitKind::Routine) continue;
        if (!IsReady(*state)) continue;
        Resume(*state);
    }
    // Erased after the loop so that the indices stay valid; handles may still hold the states.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const auto& s) { return s->done || s->stopped; }),
                    routines_.end());
}

void RoutineScheduler::ResumeEndOfFrame() {
    const size_t count = routines_.size();
    // Lets the erase scan be skipped when no routine ended in this pass.
    bool finished = false;
    for (size_t i = 0; i < count; ++i) {
        auto state = routines_[i];
        if (state->done || state->stopped || !state->frame || state->wait != detail::WaitKind::EndOfFrame)
            continue;
        if (!state->host) {
            state->stopped = true;
            state->DestroyFrame();
            finished = true;
            continue;
        }
        Resume(*state);
        finished = finished || state->done || state->stopped;
    }
    if (finished)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](const auto& s) { return s->done || s->stopped; }),
                        routines_.end());
}

size_t RoutineScheduler::RunningCount() const {
    // Ended routines stay listed until a pass erases them, so they are filtered out here.
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const auto& s) { return !s->done && !s->stopped; }));
}

}  // namespace engine
