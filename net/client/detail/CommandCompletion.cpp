/*
 * Lets a thread sleep until its own command has run. A caller acquires a record, arms it, hands
 * the command over, waits, and releases the record; arming later could erase a signal already
 * given.
 */
#include "net/client/detail/CommandCompletion.h"

namespace QV::WNet::detail {

void CommandCompletion::Arm() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

void CommandCompletion::Signal() {
    // Notified under the lock: once the lock is released the waiter may return and reuse the record.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    done_.notify_one();
}

void CommandCompletion::Wait() {
    std::unique_lock lock(mutex_);
    // The predicate makes an earlier Signal return at once and sends a spurious wake-up back to
    // sleep.
    done_.wait(lock, [this] { return signalled_; });
}

std::unique_ptr<CommandCompletion> CommandCompletionPool::Acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto completion = std::move(idle_.back());
            idle_.pop_back();
            return completion;
        }
    }
    return std::make_unique<CommandCompletion>();
}

void CommandCompletionPool::Release(std::unique_ptr<CommandCompletion> completion) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < keep_) {
        idle_.push_back(std::move(completion));
    }
}

}  // namespace QV::WNet::detail
