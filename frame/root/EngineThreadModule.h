#pragma once
// A queue of actions for the thread that owns it (normally the main thread): any thread queues, the owner
// drains from its per-frame update.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace QVFramework {

class EngineThreadModule {
  public:
    using Action = std::function<void()>;

    // Owned by the constructing thread.
    EngineThreadModule();
    explicit EngineThreadModule(std::thread::id owner);
    EngineThreadModule(const EngineThreadModule&) = delete;
    EngineThreadModule& operator=(const EngineThreadModule&) = delete;
    // Actions still queued are dropped.
    ~EngineThreadModule();

    // On the owning thread runs the action now (its exception goes to the caller); elsewhere queues it.
    // An empty action is ignored.
    void RunOnMainThread(Action runnable);
    // Always queues, also on the owning thread. An empty action is ignored.
    void RunOnNextFrame(Action runnable);

    // The drain; owning thread only, the two times are not used. Runs what was queued before it started, in
    // queue order, outside the lock; each action runs under its own guard (an exception is logged and the
    // rest still run); what those actions queue waits for the next drain. With nothing queued it is one
    // atomic load: no lock, no allocation.
    void Update(float elapseSeconds, float realElapseSeconds) {
        (void)elapseSeconds;
        (void)realElapseSeconds;
        if (callbacksPending.load(std::memory_order_acquire)) [[unlikely]]
            Drain();
    }

  private:
    void Enqueue(Action&& runnable);
    void Drain();

    std::mutex mutex_;
    std::vector<Action> callbacks;  // guarded by mutex_
    // Set and cleared only under mutex_, together with the list; read without it by the drain's first check.
    std::atomic<bool> callbacksPending{false};
    std::vector<Action> spare_;  // owning thread only: the last drained batch's storage, reused by the next
    const std::thread::id threadId;
};

}  // namespace QVFramework
