#pragma once
// One registry of the foundation root: an item per type, in registration order, with the set of types
// released and still to be dropped. Main thread only, no locks.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace QVFramework::detail {

// A type with a static Instance() giving its one object (a singleton), by reference or by pointer.
template <typename T>
concept InstanceByReference = requires {
    { T::Instance() } -> std::convertible_to<T&>;
};
template <typename T>
concept InstanceByPointer = requires {
    { T::Instance() } -> std::convertible_to<T*>;
};

template <typename Item>
class StageworkRegistry {
  public:
    struct Entry {
        std::type_index type;
        Item* item;
        std::unique_ptr<Item>
            owned;              // null for an item the registry must not delete (a singleton's instance)
        bool shutDown = false;  // Shutdown() already ran through a release
    };

    Entry* FindEntry(std::type_index type) {
        for (Entry& entry : entries_)
            if (entry.type == type) return &entry;
        return nullptr;
    }
    Item* Find(std::type_index type) const {
        for (const Entry& entry : entries_)
            if (entry.type == type) return entry.item;
        return nullptr;
    }
    void Add(std::type_index type, Item* item, std::unique_ptr<Item> owned) {
        entries_.push_back(Entry{type, item, std::move(owned)});
    }

    // For walks by index: an item added meanwhile lands behind the count taken before the walk.
    std::size_t Count() const { return entries_.size(); }
    Item* At(std::size_t index) const { return entries_[index].item; }

    bool IsPending(std::type_index type) const {
        return std::find(pending_.begin(), pending_.end(), type) != pending_.end();
    }
    void MarkPending(std::type_index type) {
        if (!IsPending(type)) pending_.push_back(type);
    }
    // Drops the entries of the pending types, deleting the items they own, and empties the pending set.
    void DropPending() {
        if (pending_.empty()) return;
        std::vector<Entry> kept;
        std::vector<Entry> dropped;
        kept.reserve(entries_.size());
        for (Entry& entry : entries_) (IsPending(entry.type) ? dropped : kept).push_back(std::move(entry));
        entries_ = std::move(kept);
        pending_.clear();
        // The items go last: a destructor that reaches back into the registry finds it consistent.
        dropped.clear();
    }
    // Empties the registry and the pending set; the caller gets the entries.
    std::vector<Entry> TakeAll() {
        std::vector<Entry> all = std::move(entries_);
        entries_.clear();
        pending_.clear();
        return all;
    }

  private:
    std::vector<Entry> entries_;
    std::vector<std::type_index> pending_;
};

}  // namespace QVFramework::detail
