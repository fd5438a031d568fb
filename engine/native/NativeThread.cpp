/*
 * Runs posted tasks one at a time, in posting order, on a single thread. One mutex guards the
 * queue and two counters: posted_ grows when a task is queued, finished_ once it has run. The loop
 * ends when stopping_ is set and the queue is empty.
 */
#include "engine/native/NativeThread.h"

#include <pthread.h>

#include <cassert>
#include <exception>
#include <utility>

#include "engine/core/Log.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeProxy.h"

namespace engine {

NativeThread::NativeThread(std::string name)
    : thread_([this, name = std::move(name)]() mutable { Run(name); }) {}

NativeThread::~NativeThread() {
    assert(!IsCurrent() && "a native thread cannot join itself");
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NativeThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ++posted_;
    }
    wake_.notify_one();
}

std::future<NativeCallResult> NativeThread::Call(std::shared_ptr<NativeProxy> proxy, std::string method,
                                                 NativeArgs args) {
    // Shared because std::function needs a copyable task and a std::promise can only be moved.
    auto promise = std::make_shared<std::promise<NativeCallResult>>();
    std::future<NativeCallResult> future = promise->get_future();
    Post([promise, proxy = std::move(proxy), method = std::move(method), args = std::move(args)] {
        promise->set_value(proxy ? proxy->Invoke(method, args) : NativeCallResult::Failure("null proxy"));
    });
    return future;
}

void NativeThread::WaitIdle() {
    assert(!IsCurrent() && "waiting for the own tasks would never end");
    std::unique_lock lock(mutex_);
    // Read once, so later posts do not lengthen the wait: with posted_ at 5 and finished_ at 3 it
    // ends when finished_ reaches 5, even if posted_ is 8 by then.
    const uint64_t target = posted_;
    idle_.wait(lock, [&] { return finished_ >= target; });
}

void NativeThread::Run(std::string name) {
    if (name.size() > 15) name.resize(15);  // the kernel's limit
    pthread_setname_np(pthread_self(), name.c_str());
    NativeBridge::AttachCurrentThread();  // a thread of the native side lives in its virtual machine
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, and everything posted has run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is free while the task runs, so a task may post to its own thread.
        lock.unlock();
        try {
            if (task) task();
        } catch (const std::exception& e) {
            Log::Error(std::string("Native thread task failed: ") + e.what());
        } catch (...) {
            Log::Error("Native thread task failed: unknown exception");
        }
        task = nullptr;  // release what it captured before counting it done
        lock.lock();
        // Failed and empty tasks are counted too; otherwise WaitIdle would never reach its target.
        ++finished_;
        idle_.notify_all();
    }
}

}  // namespace engine
