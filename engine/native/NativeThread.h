#pragma once
// A thread of the native side: fakes of native classes run their callbacks into the client (proxy calls) on
// one of these, as the platform SDK does on threads of its own, and the UI thread of a fake activity is one.
// It is attached to the native side's virtual machine (NativeBridge::IsCurrentThreadAttached) from its start.
//
// Shutdown: the destructor lets the tasks already posted run, then joins. Destroy it from another thread than
// its own (not from one of its tasks).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/native/NativeValue.h"

namespace engine {

class NativeThread {
  public:
    // The name shows in debuggers (the first 15 characters).
    explicit NativeThread(std::string name);
    ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // Runs the task on this thread, after those posted before. A task that throws is logged as an error.
    void Post(std::function<void()> task);
    // Calls a method of a proxy on this thread; the future receives the result.
    std::future<NativeCallResult> Call(std::shared_ptr<NativeProxy> proxy, std::string method,
                                       NativeArgs args);
    // Blocks until every task posted before the call has run. Not from this thread's own tasks.
    void WaitIdle();
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    void Run(std::string name);

    std::mutex mutex_;
    std::condition_variable wake_;             // a task was posted, or stopping
    std::condition_variable idle_;             // a task finished
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    uint64_t posted_ = 0;                      // guarded by mutex_
    uint64_t finished_ = 0;                    // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::thread thread_;                       // last: starts once the fields above exist
};

}  // namespace engine
