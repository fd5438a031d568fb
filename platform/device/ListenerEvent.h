#pragma once
// A multicast event of client code: listeners are added and removed from any thread by swapping in a new
// immutable list (compare-and-swap), and a raise walks the list it loaded, so adding or removing during a
// raise changes the next one only. Raised on the main thread.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "frame/foundation/StageworkAction.h"

namespace QV::NativeCore {

template <typename... Args>
class ListenerEvent {
  public:
    using Listener = QVFramework::StageworkAction<Args...>;

    void Add(Listener listener) {
        if (!listener) return;
        Swap([&](std::vector<Listener>& list) { list.push_back(listener); });
    }
    // Takes out the last occurrence; nothing when it is not there.
    void Remove(const Listener& listener) {
        Swap([&](std::vector<Listener>& list) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (*it == listener) {
                    list.erase(std::next(it).base());
                    return;
                }
            }
        });
    }
    bool HasListeners() const {
        const auto list = Load();
        return list != nullptr && !list->empty();
    }
    void Raise(Args... args) const {
        const auto list = Load();
        if (list == nullptr) return;
        for (const Listener& listener : *list) listener(args...);
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        listeners_.reset();
    }

  private:
    using List = std::vector<Listener>;

    // The list pointer sits behind a mutex held only to copy or replace it: the standard library's
    // atomic<shared_ptr> unlocks its loads without release ordering, a race the thread checker reports.
    std::shared_ptr<const List> Load() const {
        std::lock_guard lock(mutex_);
        return listeners_;
    }
    bool CompareExchange(std::shared_ptr<const List>& expected, std::shared_ptr<const List> next) {
        std::lock_guard lock(mutex_);
        if (listeners_ != expected) {
            expected = listeners_;
            return false;
        }
        listeners_ = std::move(next);
        return true;
    }

    // The copy and the change run outside the mutex; a swap that lost the race is made again.
    template <typename Change>
    void Swap(Change&& change) {
        std::shared_ptr<const List> current = Load();
        for (;;) {
            auto edited = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            change(*edited);
            if (CompareExchange(current, std::move(edited))) return;
        }
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const List> listeners_;  // guarded by mutex_; never changed in place
};

}  // namespace QV::NativeCore
