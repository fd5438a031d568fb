#include "frame/root/ThreadedRunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "frame/root/detail/WorkPool.h"

namespace QVFramework {
namespace {

// Jobs block (HTTP requests, file moves), so the pool grows while every worker is busy, up to this many.
constexpr std::size_t kMaxPoolThreads = 64;

// Owner of the shared pool, which lives from the first job to process exit. Shutdown order, at static
// destruction: the pool takes no more jobs, drops the queued ones that have not started, waits for the
// running ones and joins every worker. The pool object itself is never deleted, so a job posted from
// another static's destructor later on finds it stopped and is dropped instead of reaching freed memory.
class PoolOwner {
  public:
    explicit PoolOwner(detail::WorkPool* pool) : pool_(pool) {}
    PoolOwner(const PoolOwner&) = delete;
    PoolOwner& operator=(const PoolOwner&) = delete;
    ~PoolOwner() { pool_->Stop(); }

  private:
    detail::WorkPool* pool_;
};

detail::WorkPool& SharedPool() {
    static detail::WorkPool* const pool = new detail::WorkPool(kMaxPoolThreads, "[ThreadedRunner] ");
    static const PoolOwner owner(pool);
    return *pool;
}

// One ParallelFor, shared with its helpers: a helper that starts after the loop ended finds it closed and
// leaves without touching the body, which lives on the caller's stack.
struct LoopState {
    LoopState(std::size_t total, const std::function<void(std::size_t)>& work) : count(total), body(&work) {}

    // Claims indices until none are left or a call failed.
    void Work() {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            try {
                (*body)(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    }

    const std::size_t count;
    const std::function<void(std::size_t)>* const body;  // read only while the loop is open
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable helpersDone;
    std::size_t activeHelpers = 0;  // guarded by mutex
    bool closed = false;            // guarded by mutex
    std::exception_ptr failure;     // guarded by mutex
};

}  // namespace

void ThreadedRunner::ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                                 std::size_t helpers) {
    if (count == 0) return;
    if (helpers == 0) helpers = std::max<std::size_t>(std::thread::hardware_concurrency(), 2) - 1;
    helpers = std::min(helpers, count - 1);
    auto state = std::make_shared<LoopState>(count, body);
    for (std::size_t i = 0; i < helpers; ++i) {
        Post([state] {
            {
                const std::lock_guard lock(state->mutex);
                if (state->closed) return;
                ++state->activeHelpers;
            }
            state->Work();
            const std::lock_guard lock(state->mutex);
            if (--state->activeHelpers == 0) state->helpersDone.notify_all();
        });
    }
    state->Work();
    std::unique_lock lock(state->mutex);
    state->closed = true;
    state->helpersDone.wait(lock, [&] { return state->activeHelpers == 0; });
    // Taken out, so that a helper dropping the last reference to the state later never touches it.
    const std::exception_ptr failure = std::move(state->failure);
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

void ThreadedRunner::Post(std::function<void()> work) {
    SharedPool().Post(std::move(work));
}

}  // namespace QVFramework
