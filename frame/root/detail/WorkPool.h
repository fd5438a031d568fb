#pragma once
// The worker threads behind ThreadedRunner: made on demand, up to a cap, and kept waiting for work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace QVFramework::detail {

class WorkPool {
  public:
    using Work = std::function<void()>;

    // `logName` prefixes the exception lines, as in "[ThreadedRunner] ".
    WorkPool(std::size_t maxThreads, std::string_view logName);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    // Stop().
    ~WorkPool();

    // Runs `work` on a pool thread: an idle one, else a new one while under the cap, else the first to free
    // up. An exception out of `work` is logged as an exception and the thread goes on. Dropped once stopped.
    void Post(Work work);

    // Shutdown order: take no more work, drop the work not started (its captures are destroyed on this
    // thread), let running work finish, join every worker. Later calls do nothing.
    void Stop();

  private:
    void WorkerLoop();
    void RunGuarded(Work& work) const;

    const std::size_t maxThreads_;
    const std::string logName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;            // guarded by mutex_
    std::vector<std::thread> workers_;  // guarded by mutex_
    std::size_t idle_ = 0;              // guarded by mutex_: workers waiting for work
    bool stopping_ = false;             // guarded by mutex_
};

}  // namespace QVFramework::detail
