#include "engine/addressables/OperationAwaiter.h"

#include <memory>

#include "engine/core/AsyncQueue.h"

namespace engine {

void OperationAwaiter::await_suspend(std::coroutine_handle<> awaiter) const {
    auto frame = std::make_shared<detail::SuspendedFrame>(awaiter);
    // Resumed from the queue, not inside the operation's completion: the task may release the operation.
    handle_.OnCompleted([frame](const OperationHandle&) { AsyncQueue::Post([frame] { frame->Resume(); }); });
}

}  // namespace engine
