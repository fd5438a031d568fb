#pragma once
// Awaitable tasks: C++20 coroutines that start at once, run on the main thread and hand one result (or an
// error) to whoever awaits them: another task, or a routine (engine/core/Routine.h).
//
//   engine::Task<engine::Ref<engine::Object>> Load(std::string key, engine::CancellationToken token) {
//       engine::OperationHandle op = engine::Addressables::LoadAssetAsync(key, nullptr);
//       co_await engine::Await(op);  // engine/addressables/OperationAwaiter.h
//       if (token.IsCancellationRequested()) { op.Release(); co_return {}; }
//       co_return op.Result().AsObject();
//   }
//   engine::Routine Show() { auto asset = co_await Load("a", {}); ... }
//
// A task resumes where the awaited thing completes: addressable operations complete on the main thread, and
// their awaiters resume in the next round of the same asynchronous-work pass (engine/core/AsyncQueue.h),
// never inside the operation's own completion. An error thrown out of a task reaches its awaiter; one that
// nobody observed (the task was dropped, or never awaited) goes to TaskErrors' handler once the task is gone.
// Main thread only.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/core/Routine.h"

namespace engine {

class TaskErrors {
  public:
    using Handler = std::function<void(std::exception_ptr)>;
    // Replaces the handler of unobserved errors; empty restores the default, which logs the error text as an
    // error ("Unobserved task exception: " + text).
    static void SetUnobservedHandler(Handler handler);
    // Hands the error to the handler; a handler that throws is logged and the throw dropped.
    static void ReportUnobserved(std::exception_ptr error);
};

// Set once by its source; tokens read it. A default token is never cancelled.
class CancellationToken {
  public:
    CancellationToken() = default;
    bool IsCancellationRequested() const { return flag_ && *flag_; }
    bool CanBeCanceled() const { return flag_ != nullptr; }

  private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<const bool> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<const bool> flag_;
};

class CancellationTokenSource {
  public:
    CancellationTokenSource() : flag_(std::make_shared<bool>(false)) {}
    void Cancel() { *flag_ = true; }
    bool IsCancellationRequested() const { return *flag_; }
    CancellationToken Token() const { return CancellationToken(flag_); }

  private:
    std::shared_ptr<bool> flag_;
};

template <typename T>
class Task;

namespace detail {

struct TaskStateBase {
    bool done = false;
    bool observed = false;
    std::exception_ptr error;
    std::function<void()> continuation;  // runs once when done

    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    ~TaskStateBase() {
        if (error && !observed) TaskErrors::ReportUnobserved(error);
    }
    void Finish() {
        done = true;
        if (auto next = std::exchange(continuation, nullptr)) next();
    }
};

template <typename T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

// Owns a suspended coroutine frame until it is resumed: dropped unresumed (its waker was discarded, as when
// the asynchronous queue is cleared), it destroys the frame so nothing leaks.
class SuspendedFrame {
  public:
    explicit SuspendedFrame(std::coroutine_handle<> frame) : frame_(frame) {}
    SuspendedFrame(const SuspendedFrame&) = delete;
    SuspendedFrame& operator=(const SuspendedFrame&) = delete;
    ~SuspendedFrame() {
        if (frame_) frame_.destroy();
    }
    void Resume() {
        if (auto frame = std::exchange(frame_, {})) frame.resume();
    }

  private:
    std::coroutine_handle<> frame_;
};

template <typename T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    TaskPromiseBase() = default;
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;
    ~TaskPromiseBase() {
        // A frame destroyed before it finished: whoever waits on it is let go too.
        if (!state->done) {
            auto dropped = std::exchange(state->continuation, nullptr);
        }
    }

    std::suspend_never initial_suspend() noexcept { return {}; }
    // The frame frees itself; the state outlives it for the task's holders.
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        state->error = std::current_exception();
        state->Finish();
    }
};

template <typename T>
struct TaskPromise : TaskPromiseBase<T> {
    Task<T> get_return_object();
    template <typename U>
    requires std::is_convertible_v<U&&, T>
    void return_value(U&& value) {
        this->state->value.emplace(std::forward<U>(value));
        this->state->Finish();
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    Task<void> get_return_object();
    void return_void() { state->Finish(); }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    bool IsValid() const { return state_ != nullptr; }
    bool IsDone() const { return state_ && state_->done; }
    bool IsFaulted() const { return state_ && state_->error; }
    // The result once done without error; marks the task observed.
    template <typename U = T>
    requires(!std::is_void_v<U>) const U& Result() const {
        state_->observed = true;
        return *state_->value;
    }
    // Marks an error as observed and gives it (null without one).
    std::exception_ptr Error() const {
        if (!state_) return nullptr;
        state_->observed = true;
        return state_->error;
    }

    bool await_ready() const noexcept { return !state_ || state_->done; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> awaiter) const {
        if constexpr (std::is_same_v<P, detail::RoutinePromise>) {
            // Routines are resumed by their scheduler only: it checks in each routine pass.
            WaitUntil{[state = state_] { return state->done; }}.await_suspend(awaiter);
        } else {
            state_->continuation = [frame = std::make_shared<detail::SuspendedFrame>(awaiter)] {
                frame->Resume();
            };
        }
    }
    T await_resume() const {
        if (!state_) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                return T{};
        }
        state_->observed = true;
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() {
    return Task<T>(this->state);
}
inline Task<void> detail::TaskPromise<void>::get_return_object() {
    return Task<void>(this->state);
}

}  // namespace engine
