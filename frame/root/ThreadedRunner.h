#pragma once
// Runs one job with three arguments as one work item of the shared pool.

#include <concepts>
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

  private:
    static void Post(std::function<void()> work);
};

}  // namespace QVFramework
