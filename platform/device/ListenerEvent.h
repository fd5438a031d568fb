#pragma once
// A multicast event of client code: listeners are added and removed from any thread by swapping in a new
// immutable list (compare-and-swap), and a raise walks the list it loaded, so adding or removing during a
// raise changes the next one only. Raised on the main thread.

#include <atomic>
#include <memory>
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
        const auto list = listeners_.load(std::memory_order_acquire);
        return list != nullptr && !list->empty();
    }
    void Raise(Args... args) const {
        const auto list = listeners_.load(std::memory_order_acquire);
        if (list == nullptr) return;
        for (const Listener& listener : *list) listener(args...);
    }
    void Clear() { listeners_.store(nullptr, std::memory_order_release); }

  private:
    using List = std::vector<Listener>;

    template <typename Change>
    void Swap(Change&& change) {
        std::shared_ptr<const List> current = listeners_.load(std::memory_order_acquire);
        std::shared_ptr<const List> next;
        do {
            auto edited = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            change(*edited);
            next = std::move(edited);
        } while (!listeners_.compare_exchange_weak(current, next, std::memory_order_acq_rel,
                                                   std::memory_order_acquire));
    }

    std::atomic<std::shared_ptr<const List>> listeners_;
};

}  // namespace QV::NativeCore
