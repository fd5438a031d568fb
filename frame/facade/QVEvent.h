#pragma once
// Typed listener lists on the update list: QVEvent<> (no arguments), QVEvent<T>, QVEvent<T1, T2> and
// QVEvent<T1, T2, T3>. An event sits in the facade's update list while it has listeners; a removal only
// empties slots, and the event's next update compacts them and leaves the list once none is left.
// Main thread only.

#include <cstddef>
#include <utility>
#include <vector>

#include "frame/facade/IUpdate.h"
#include "frame/foundation/StageworkAction.h"

namespace QV {

class QVEventBase : public IUpdate {
  public:
    ~QVEventBase() override;  // leaves the update list, which does not own its entries
    QVEventBase(const QVEventBase&) = delete;
    QVEventBase& operator=(const QVEventBase&) = delete;

    // Empties every slot; the slots go at the next update.
    void Clear();
    // Slots, emptied ones included until the next update compacts them.
    std::size_t CallbackCount() const { return SlotCount(); }

    // Compacts the emptied slots, then leaves the update list when no slot is left. Waits while an Invoke
    // of this event runs, so that a running Invoke never sees its slots move.
    void Update() override;

  protected:
    QVEventBase() = default;

    // Before appending a listener: joins the facade's update list unless it is in it already. Before
    // QVFacade::Init there is no list: the event logs the caller's error and joins at a later AddListener.
    void JoinUpdateList();
    void MarkRemoved() { removed_ = true; }

    virtual std::size_t SlotCount() const = 0;
    virtual bool EmptyEverySlot() = 0;  // true when there was a slot
    virtual void DropEmptySlots() = 0;

    int invoking_ = 0;  // depth of running Invoke calls

  private:
    bool removed_ = false;  // a slot was emptied since the last compaction
    bool joined_ = false;   // this event is in the facade's update list
};

template <typename... Args>
class QVEvent : public QVEventBase {
    static_assert(sizeof...(Args) <= 3, "an event passes at most three arguments");

  public:
    using Listener = QVFramework::StageworkAction<Args...>;

    explicit QVEvent(std::size_t capacity) { delegates_.reserve(capacity); }

    // No check for duplicates: a listener added twice is called twice. An empty listener is ignored.
    void AddListener(Listener listener) {
        if (!listener) return;
        JoinUpdateList();
        delegates_.push_back(std::move(listener));
    }
    // Empties every slot holding a listener equal to `listener` (same target and function).
    void RemoveListener(const Listener& listener) {
        if (!listener) return;
        for (Listener& slot : delegates_) {
            if (slot == listener) {
                slot = Listener();
                MarkRemoved();
            }
        }
    }

    // Calls the listeners present at entry, in order, skipping slots emptied meanwhile; listeners added
    // during the call wait for the next one. A throwing listener ends the call and the exception goes on.
    void Invoke(const Args&... args) {
        InvokeScope scope(invoking_);
        const std::size_t limit = delegates_.size();
        for (std::size_t i = 0; i < limit; ++i) {
            // A copy: a listener may append to the list and move the slot it is called from.
            const Listener listener = delegates_[i];
            if (listener) listener(args...);
        }
    }

    friend QVEvent& operator+(QVEvent& event, Listener listener) {
        event.AddListener(std::move(listener));
        return event;
    }
    friend QVEvent& operator-(QVEvent& event, const Listener& listener) {
        event.RemoveListener(listener);
        return event;
    }
    QVEvent& operator+=(Listener listener) { return *this + std::move(listener); }
    QVEvent& operator-=(const Listener& listener) { return *this - listener; }

  protected:
    std::size_t SlotCount() const override { return delegates_.size(); }
    bool EmptyEverySlot() override {
        for (Listener& slot : delegates_) slot = Listener();
        return !delegates_.empty();
    }
    void DropEmptySlots() override {
        std::erase_if(delegates_, [](const Listener& slot) { return !slot; });
    }

  private:
    class InvokeScope {
      public:
        explicit InvokeScope(int& depth) : depth_(depth) { ++depth_; }
        ~InvokeScope() { --depth_; }
        InvokeScope(const InvokeScope&) = delete;
        InvokeScope& operator=(const InvokeScope&) = delete;

      private:
        int& depth_;
    };

    std::vector<Listener> delegates_;  // an empty action is a slot emptied by a removal
};

}  // namespace QV
