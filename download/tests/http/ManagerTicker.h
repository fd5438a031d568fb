#pragma once
// Ticks a download manager as its worker thread does: at once when a helper's network side wakes it, else
// every few milliseconds, with the real time elapsed. For the tests against the content peer, the kill
// test's child and the HTTP benchmarks.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "download/manager/DownloadManager.h"

namespace QVFramework::Download::test {

class ManagerTicker {
  public:
    // The manager outlives the ticker.
    explicit ManagerTicker(DownloadManager& manager) : manager_(manager) {
        manager_.SetWakeUp([this] {
            std::lock_guard lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        });
    }
    ~ManagerTicker() { manager_.SetWakeUp({}); }
    ManagerTicker(const ManagerTicker&) = delete;
    ManagerTicker& operator=(const ManagerTicker&) = delete;

    // Ticks until `done` (asked after each tick) holds; false when `bound` ran out first.
    bool Run(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::hours(1)) {
        auto last = std::chrono::steady_clock::now();
        const auto deadline = last + bound;
        for (;;) {
            int seen = 0;
            {
                std::lock_guard lock(mutex_);
                seen = wakes_;
            }
            const auto now = std::chrono::steady_clock::now();
            const float elapsed = std::chrono::duration<float>(now - last).count();
            last = now;
            manager_.ThreadUpdate(elapsed, elapsed);
            if (done()) return true;
            if (now > deadline) return false;
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(2), [&] { return wakes_ != seen; });
        }
    }

  private:
    DownloadManager& manager_;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;  // guarded by mutex_
};

}  // namespace QVFramework::Download::test
