#pragma once
// The web view's own callback queue: any thread appends, the thread that ticks the view drains. Unlike the
// foundation's queue it always queues, whatever the calling thread, and knows no thread of its own.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace QVFramework::WebView {

class EngineThreadModule {
  public:
    // Appends under the lock; nothing runs on the calling thread.
    void RunOnMainThread(std::function<void()> action);
    // Runs what was queued, in arrival order, outside the lock; actions queued meanwhile wait for the next
    // call. An action that throws is logged and the rest still run.
    void Update();
    bool HasPending() const { return pending_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> actions_;  // guarded by mutex_
    std::vector<std::function<void()>> running_;  // the draining thread's only
    // Its own cache line: the draining thread reads it every frame while other threads append.
    alignas(64) std::atomic<bool> pending_{false};
};

}  // namespace QVFramework::WebView
