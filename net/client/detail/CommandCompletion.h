#pragma once
// What one blocking command call of TCPChannelService waits on, and the small pool the records come from,
// so that concurrent callers each wake on their own command and a call allocates nothing once warm.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace QV::WNet::detail {

class CommandCompletion {
  public:
    void Arm();
    // Called once per armed record, on the thread that ran the command. The record is not touched after
    // the waiter can see it done.
    void Signal();
    void Wait();

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool signalled_ = false;  // guarded by mutex_
};

class CommandCompletionPool {
  public:
    // Keeps at most `keep` idle records; more concurrent callers get records that are dropped afterwards.
    explicit CommandCompletionPool(std::size_t keep) : keep_(keep) {}

    std::unique_ptr<CommandCompletion> Acquire();
    void Release(std::unique_ptr<CommandCompletion> completion);

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CommandCompletion>> idle_;  // guarded by mutex_
    const std::size_t keep_;
};

}  // namespace QV::WNet::detail
