#pragma once
// Runs one job with three arguments as one work item of the shared pool, or a loop over indices spread over
// the pool.

#include <concepts>
#include <cstddef>
#include <functional>
#include <utility>

namespace QVFramework {

class ThreadedRunner {
  public:
    ThreadedRunner() = delete;

    // Returns at once; `job(p1, p2, p3)` runs later on a pool thread, with copies of the arguments. No order
    // between jobs. A job that throws is logged as an exception ("[ThreadedRunner] " + its text) and the
    // pool goes on. Jobs posted while the process exits are dropped.
    template <typename T1, typename T2, typename T3, typename Job>
    requires std::invocable<Job&, T1&, T2&, T3&>
    static void RunShortLiving(Job job, T1 p1, T2 p2, T3 p3) {
        Post([job = std::move(job), p1 = std::move(p1), p2 = std::move(p2), p3 = std::move(p3)]() mutable {
            job(p1, p2, p3);
        });
    }

    // Calls body(i) once for every i below `count` and returns when all calls have ended; no order between
    // them. They run on the calling thread and on up to `helpers` pool threads (0: one fewer than the
    // machine's cores). The caller works through the indices itself and never waits for a helper that has
    // not started, so a pool job may run a loop. An exception out of `body` stops handing out indices; the
    // first one is rethrown here once the calls under way have ended.
    static void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                            std::size_t helpers = 0);

  private:
    static void Post(std::function<void()> work);
};

}  // namespace QVFramework
