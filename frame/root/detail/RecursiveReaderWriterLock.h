#pragma once
// A reader-writer lock that a thread may take again while it holds it: read in read, write in write, and
// read in write. Waiting writers go before new readers, except readers that already hold the lock (they
// would otherwise wait for a writer that waits for them). Taking the write lock while holding only the read
// lock throws std::logic_error: two threads doing so would wait for each other forever.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace QVFramework::detail {

class RecursiveReaderWriterLock {
  public:
    RecursiveReaderWriterLock() = default;
    RecursiveReaderWriterLock(const RecursiveReaderWriterLock&) = delete;
    RecursiveReaderWriterLock& operator=(const RecursiveReaderWriterLock&) = delete;

    void EnterReadLock();
    void ExitReadLock();
    void EnterWriteLock();
    void ExitWriteLock();

    // For tests that need a writer to be waiting.
    int WaitingWriterCount() const;

    // Holds the lock for its lifetime, so every exit releases it, also by an exception.
    template <bool Write>
    class Scope {
      public:
        explicit Scope(RecursiveReaderWriterLock& lock) : lock_(lock) {
            Write ? lock_.EnterWriteLock() : lock_.EnterReadLock();
        }
        ~Scope() { Write ? lock_.ExitWriteLock() : lock_.ExitReadLock(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        RecursiveReaderWriterLock& lock_;
    };
    using ReadScope = Scope<false>;
    using WriteScope = Scope<true>;

  private:
    // Read holds of the calling thread on this lock, kept per thread outside the lock's state: null when it
    // holds none.
    int* FindThreadReads() const;
    int& AddThreadReads() const;
    void ForgetThreadReads() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;           // guarded by mutex_: read holds of all threads, nested ones counted
    std::thread::id writer_;  // guarded by mutex_: empty while no thread writes
    int writeDepth_ = 0;      // guarded by mutex_
    int waitingWriters_ = 0;  // guarded by mutex_
};

}  // namespace QVFramework::detail
