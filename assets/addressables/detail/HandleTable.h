#pragma once
// Values by 64-bit id, for ids handed out in increasing order: one flat array sorted by id. Adding appends,
// finding is a binary search over the slots the id can lie in (one, where the ids are consecutive), removing
// leaves a hole that is dropped at once at the end of the array and otherwise by a compaction once holes make
// up half of it. Nothing is allocated while the array has room, so taking and giving back an id costs no
// allocation.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace QV::detail {

template <typename T>
class HandleTable {
  public:
    // id must be greater than every id added before (since the last TakeAll). The reference is valid
    // until the next Add, Remove or TakeAll.
    T& Add(int64_t id, T value) {
        assert(slots_.empty() || id > slots_.back().id);
        slots_.push_back(Slot{id, true, std::move(value)});
        return slots_.back().value;
    }

    // Null when the id is not mapped; valid until the next Add, Remove or TakeAll.
    T* Find(int64_t id) {
        Slot* slot = SlotOf(id);
        return slot != nullptr ? &slot->value : nullptr;
    }
    bool Contains(int64_t id) { return SlotOf(id) != nullptr; }

    // The id's value, moved out; nothing when the id is not mapped.
    std::optional<T> Remove(int64_t id) {
        T value{};
        if (!Take(id, value)) return std::nullopt;
        return value;
    }
    // As Remove, into out (untouched when the id is not mapped): no optional to pass through memory on the
    // paths that take one id after another.
    bool Take(int64_t id, T& out) {
        if (slots_.empty()) return false;
        if (slots_.back().id != id) {
            // Where id lies while the ids up to it are consecutive: a hole there, without a search.
            const auto at = static_cast<uint64_t>(id - slots_.front().id);
            if (id < slots_.front().id || at >= slots_.size() || slots_[at].id != id)
                return TakeOlder(id, out);
            Slot& slot = slots_[at];
            if (!slot.live) return false;
            out = std::move(slot.value);
            slot.value = T();
            slot.live = false;
            if (++holes_ > kCompactAfter && holes_ * 2 > slots_.size()) Compact();
            return true;
        }
        // The newest: most ids are given back soon after they were taken.
        if (!slots_.back().live) return false;
        out = std::move(slots_.back().value);
        slots_.pop_back();
        if (holes_ > 0) DropTrailingHoles();
        return true;
    }

    size_t Size() const { return slots_.size() - holes_; }

    // Every (id, value) in id order; the table is empty afterwards.
    std::vector<std::pair<int64_t, T>> TakeAll() {
        std::vector<std::pair<int64_t, T>> all;
        all.reserve(Size());
        for (Slot& slot : slots_)
            if (slot.live) all.emplace_back(slot.id, std::move(slot.value));
        slots_.clear();
        holes_ = 0;
        return all;
    }

  private:
    static constexpr size_t kCompactAfter = 32;

    struct Slot {
        int64_t id;
        bool live;
        T value;
    };

    // Out of line, so that the newest's path above stays small enough to inline.
    [[gnu::noinline]] bool TakeOlder(int64_t id, T& out) {
        Slot* slot = SlotOf(id);
        if (slot == nullptr) return false;
        out = std::move(slot->value);
        slot->value = T();
        slot->live = false;
        ++holes_;
        DropTrailingHoles();
        if (holes_ > kCompactAfter && holes_ * 2 > slots_.size()) Compact();
        return true;
    }

    [[gnu::noinline]] void Compact() {
        std::erase_if(slots_, [](const Slot& s) { return !s.live; });
        holes_ = 0;
    }

    void DropTrailingHoles() {
        while (holes_ > 0 && !slots_.back().live) {
            slots_.pop_back();
            --holes_;
        }
    }

    Slot* SlotOf(int64_t id) {
        // The newest id first: most ids are given back soon after they were taken.
        if (slots_.empty()) return nullptr;
        if (slots_.back().id == id) return slots_.back().live ? &slots_.back() : nullptr;
        const int64_t front = slots_.front().id;
        const int64_t back = slots_.back().id;
        if (id < front || id > back) return nullptr;
        // Where id lies while the ids up to it are consecutive, as they are when requests come and go in
        // turn.
        const auto at = static_cast<size_t>(id - front);
        if (at < slots_.size() && slots_[at].id == id) return slots_[at].live ? &slots_[at] : nullptr;
        // The ids are distinct and increasing, so id can only lie between these indices.
        const size_t last = slots_.size() - 1;
        const auto first =
            static_cast<ptrdiff_t>(last - std::min<uint64_t>(last, static_cast<uint64_t>(back - id)));
        const auto end =
            static_cast<ptrdiff_t>(std::min<uint64_t>(last, static_cast<uint64_t>(id - front))) + 1;
        auto it = std::lower_bound(slots_.begin() + first, slots_.begin() + end, id,
                                   [](const Slot& slot, int64_t wanted) { return slot.id < wanted; });
        return it != slots_.begin() + end && it->id == id && it->live ? &*it : nullptr;
    }

    std::vector<Slot> slots_;  // sorted by id
    size_t holes_ = 0;         // slots no longer live
};

}  // namespace QV::detail
