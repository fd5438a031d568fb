#include "frame/root/detail/WorkPool.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"

namespace QVFramework::detail {

WorkPool::WorkPool(std::size_t maxThreads, std::string_view logName)
    : maxThreads_(maxThreads == 0 ? 1 : maxThreads), logName_(logName) {}

WorkPool::~WorkPool() {
    Stop();
}

void WorkPool::Post(Work work) {
    std::unique_lock lock(mutex_);
    if (stopping_) return;  // process exit: nothing may start any more
    queue_.push_back(std::move(work));
    // Every queued item needs a waiting worker; idle_ still counts a worker woken but not yet running.
    if (queue_.size() > idle_ && workers_.size() < maxThreads_) {
        try {
            workers_.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error& e) {
            // The work stays queued for the workers there are.
            lock.unlock();
            engine::Log::Error(logName_ + e.what());
            return;
        }
    }
    lock.unlock();
    wake_.notify_one();
}

void WorkPool::Stop() {
    std::deque<Work> dropped;
    std::vector<std::thread> workers;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        dropped.swap(queue_);
        workers.swap(workers_);
    }
    wake_.notify_all();
    dropped.clear();
    for (std::thread& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();  // stopped from its own work: it ends when that work returns
        else
            worker.join();
    }
}

void WorkPool::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        Work work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        RunGuarded(work);
        work = nullptr;  // its captures go before the lock is taken again
        lock.lock();
    }
}

void WorkPool::RunGuarded(Work& work) const {
    try {
        work();
    } catch (const std::exception& e) {
        engine::Log::Exception(logName_ + e.what());
    } catch (...) {
        engine::Log::Exception(logName_ + "unknown exception");
    }
}

}  // namespace QVFramework::detail
