#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace QV::WNet {

// The locked ring queue through which the network thread, the socket completion threads and the main
// thread hand messages and commands over. Grows when full and never shrinks: by 8 slots, or by half its
// length once that is more, so a backlog of n items costs O(n) copies rather than O(n^2). T must be
// default-constructible and movable; a taken or cleared slot is reset to T{} so it holds nothing alive.
//
// Every operation but Count changes the ring, so one plain mutex serves; the item count is mirrored in an
// atomic so Count and the empty test of TryDequeue need no lock and never read a torn value.
template <typename T>
class WNetSafeQueue {
  public:
    explicit WNetSafeQueue(int initialCapacity = 0)
        : items_(static_cast<std::size_t>(initialCapacity > 0 ? initialCapacity : 0)) {}

    WNetSafeQueue(const WNetSafeQueue&) = delete;
    WNetSafeQueue& operator=(const WNetSafeQueue&) = delete;

    int Count() const { return count_.load(std::memory_order_acquire); }

    void Enqueue(T item) {
        std::lock_guard lock(mutex_);
        if (size_ == items_.size()) {
            Grow();
        }
        items_[(head_ + size_) % items_.size()] = std::move(item);
        ++size_;
        count_.store(static_cast<int>(size_), std::memory_order_release);
    }

    // False, leaving `item` untouched, when the queue is empty.
    bool TryDequeue(T& item) {
        if (count_.load(std::memory_order_acquire) == 0) {
            return false;
        }
        std::lock_guard lock(mutex_);
        if (size_ == 0) {
            return false;
        }
        item = std::exchange(items_[head_], T{});
        head_ = (head_ + 1) % items_.size();
        --size_;
        count_.store(static_cast<int>(size_), std::memory_order_release);
        return true;
    }

    // Empties every slot; the ring keeps its length.
    void Clear() {
        std::lock_guard lock(mutex_);
        for (T& slot : items_) {
            slot = T{};
        }
        size_ = 0;
        head_ = 0;
        count_.store(0, std::memory_order_release);
    }

    // Slots in the ring (its length), for tests and diagnostics.
    int Capacity() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(items_.size());
    }

  private:
    // Items move in order to the front of a longer ring. Built aside first, so a failed allocation leaves
    // the queue as it was (and the lock guard releases the lock).
    void Grow() {
        std::vector<T> grown(items_.size() + std::max<std::size_t>(8, items_.size() / 2));
        for (std::size_t i = 0; i < size_; ++i) {
            grown[i] = std::move(items_[(head_ + i) % items_.size()]);
        }
        items_ = std::move(grown);
        head_ = 0;
    }

    mutable std::mutex mutex_;
    std::vector<T> items_;       // guarded by mutex_
    std::size_t size_ = 0;       // guarded by mutex_
    std::size_t head_ = 0;       // guarded by mutex_: index of the oldest item
    std::atomic<int> count_{0};  // mirrors size_, written under mutex_
};

}  // namespace QV::WNet
