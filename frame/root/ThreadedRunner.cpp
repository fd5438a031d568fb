#include "frame/root/ThreadedRunner.h"

#include <cstddef>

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

}  // namespace

void ThreadedRunner::Post(std::function<void()> work) {
    SharedPool().Post(std::move(work));
}

}  // namespace QVFramework
