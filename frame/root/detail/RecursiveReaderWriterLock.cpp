/*
 * Tracks holds in two places: the state under mutex_ counts the read holds of all threads and
 * names the writing thread, while a thread-local list counts the calling thread's own read holds.
 * The enter calls use that own count to tell a nested hold from a new one, and the exit calls wake
 * the waiters on changed_ when the lock may have come free. An exit must run on the thread that
 * entered.
 */
#include "frame/root/detail/RecursiveReaderWriterLock.h"

#include <cassert>
#include <stdexcept>
#include <vector>

namespace QVFramework::detail {
namespace {

struct ThreadHold {
    const RecursiveReaderWriterLock* lock;
    int reads;
};
// Only locks this thread reads: one entry per lock held, removed when its last read hold goes.
thread_local std::vector<ThreadHold> threadHolds;

}  // namespace

int* RecursiveReaderWriterLock::FindThreadReads() const {
    for (ThreadHold& hold : threadHolds)
        if (hold.lock == this) return &hold.reads;
    return nullptr;
}

int& RecursiveReaderWriterLock::AddThreadReads() const {
    if (int* reads = FindThreadReads()) return *reads;
    threadHolds.push_back(ThreadHold{this, 0});
    return threadHolds.back().reads;
}

void RecursiveReaderWriterLock::ForgetThreadReads() const {
    std::erase_if(threadHolds, [this](const ThreadHold& hold) { return hold.lock == this; });
}

void RecursiveReaderWriterLock::EnterReadLock() {
    int& mine = AddThreadReads();
    std::unique_lock lock(mutex_);
    // A nested reader passes a waiting writer: with reads_ at 1 and one writer waiting, it goes to
    // 2, as that writer cannot start before reads_ is 0.
    const bool holds = mine > 0 || writer_ == std::this_thread::get_id();
    if (!holds) changed_.wait(lock, [this] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
    ++reads_;
    ++mine;
}

void RecursiveReaderWriterLock::ExitReadLock() {
    int* mine = FindThreadReads();
    assert(mine != nullptr && *mine > 0 && "read lock released by a thread that does not hold it");
    if (mine == nullptr) return;
    // An entry left at 0 would count as a read hold in EnterWriteLock and make it throw.
    if (--*mine == 0) ForgetThreadReads();
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        last = --reads_ == 0;
    }
    if (last) changed_.notify_all();
}

void RecursiveReaderWriterLock::EnterWriteLock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    // Tested before the read holds, so a writer that has also taken a read may still nest another
    // write.
    if (writer_ == me) {
        ++writeDepth_;
        return;
    }
    if (FindThreadReads() != nullptr)
        throw std::logic_error(
            "RecursiveReaderWriterLock: a thread holding the read lock cannot take the write lock");
    // Counted before the wait, so new readers hold back from here on.
    ++waitingWriters_;
    changed_.wait(lock, [this] { return writer_ == std::thread::id() && reads_ == 0; });
    --waitingWriters_;
    writer_ = me;
    writeDepth_ = 1;
}

void RecursiveReaderWriterLock::ExitWriteLock() {
    {
        const std::lock_guard lock(mutex_);
        assert(writer_ == std::this_thread::get_id() &&
               "write lock released by a thread that does not hold it");
        if (writer_ != std::this_thread::get_id()) return;
        if (--writeDepth_ > 0) return;
        // Reads taken while writing stay in reads_, so this thread goes on as a reader and other
        // writers keep waiting.
        writer_ = std::thread::id();
    }
    changed_.notify_all();
}

int RecursiveReaderWriterLock::WaitingWriterCount() const {
    const std::lock_guard lock(mutex_);
    return waitingWriters_;
}

}  // namespace QVFramework::detail
