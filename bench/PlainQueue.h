#pragma once
// The reference queue of the benchmarks that time our main-thread queues: one lock around a vector, swapped
// out and run by the drain.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace bench {

class PlainQueue {
  public:
    void Push(std::function<void()> action) {
        const std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    void Drain() {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard lock(mutex_);
            batch.swap(actions_);
        }
        for (auto& action : batch) action();
    }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> actions_;
};

}  // namespace bench
