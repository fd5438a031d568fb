#pragma once
// co_await of an addressable operation inside an engine::Task.

#include <coroutine>
#include <utility>

#include "engine/addressables/OperationHandle.h"
#include "engine/core/Task.h"

namespace engine {

// co_await Await(handle) inside a task: resumes once the operation is done (at once when it already is).
class OperationAwaiter {
  public:
    explicit OperationAwaiter(OperationHandle handle) : handle_(std::move(handle)) {}
    bool await_ready() const { return !handle_.IsValid() || handle_.IsDone(); }
    void await_suspend(std::coroutine_handle<> awaiter) const;
    const OperationHandle& await_resume() const noexcept { return handle_; }

  private:
    OperationHandle handle_;
};

inline OperationAwaiter Await(OperationHandle handle) {
    return OperationAwaiter(std::move(handle));
}

}  // namespace engine
