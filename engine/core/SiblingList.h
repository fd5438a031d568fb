#pragma once
// The children of a node, or the roots of a world, in sibling order.

#include <cassert>
#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

// Removing any member takes constant time: its slot is emptied, and the empty slots are closed up once they
// make up half of the list, or before a read by position. Each member knows its slot (T::siblingSlot_, kept
// here), so it is found without a search. Iterators stand on a member and step on from its slot, so a read
// that closes up the list inside a loop over it moves nothing under the loop; members removed or added while
// a loop runs are skipped or visited, but the loop must not remove the member it stands on.
// A template, so that a Node can hold one by value and still have its slot read here.
template <typename T>
class SiblingList {
  public:
    class Iterator {
      public:
        // Reading gives the member by value, which the standard's forward iterators allow and its older
        // ones do not.
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        Iterator() = default;
        T* operator*() const { return member_; }
        Iterator& operator++() {
            member_ = list_->After(member_->siblingSlot_);
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return member_ == other.member_; }

      private:
        friend class SiblingList;
        Iterator(const SiblingList* list, T* member) : list_(list), member_(member) {}
        const SiblingList* list_ = nullptr;
        T* member_ = nullptr;  // null: the end
    };

    SiblingList() = default;
    SiblingList(const SiblingList&) = delete;
    SiblingList& operator=(const SiblingList&) = delete;

    Iterator begin() const { return {this, count_ == 0 ? nullptr : slots_[head_]}; }
    Iterator end() const { return {this, nullptr}; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T* front() const {
        assert(count_ > 0);
        return slots_[head_];
    }
    T* back() const {
        assert(count_ > 0);
        return slots_.back();
    }
    T* operator[](size_t index) const {
        assert(index < count_);
        CloseUp();
        return slots_[head_ + index];
    }
    // The position of a member of this list.
    size_t IndexOf(const T* member) const {
        assert(Holds(member));
        CloseUp();
        return member->siblingSlot_ - head_;
    }

    void PushBack(T* member) {
        member->siblingSlot_ = slots_.size();
        slots_.push_back(member);
        ++count_;
    }
    // At a position; at the end when the position is past it.
    void Insert(T* member, size_t index) {
        if (index >= count_) {
            PushBack(member);
            return;
        }
        if (index == 0 && head_ > 0) {
            member->siblingSlot_ = --head_;
            slots_[head_] = member;
            ++count_;
            return;
        }
        CloseUp();
        const size_t slot = head_ + index;
        slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(slot), member);
        ++count_;
        for (size_t s = slot; s < slots_.size(); ++s) slots_[s]->siblingSlot_ = s;
    }
    void Remove(T* member) {
        assert(Holds(member));
        const size_t slot = member->siblingSlot_;
        slots_[slot] = nullptr;
        if (--count_ == 0) {
            slots_.clear();
            head_ = gaps_ = 0;
            return;
        }
        // The first and last slots stay taken, so the ends of the list read in constant time.
        if (slot + 1 == slots_.size()) {
            slots_.pop_back();
            for (; slots_.back() == nullptr; --gaps_) slots_.pop_back();
        } else if (slot == head_) {
            for (++head_; slots_[head_] == nullptr; --gaps_) ++head_;
        } else {
            ++gaps_;
        }
        // Each closing-up moves at most as many members as empty slots were made since the last one.
        if ((head_ + gaps_) * 2 > slots_.size()) Close();
    }

  private:
    bool Holds(const T* member) const {
        return member->siblingSlot_ < slots_.size() && slots_[member->siblingSlot_] == member;
    }
    T* After(size_t slot) const {
        for (++slot; slot < slots_.size(); ++slot)
            if (slots_[slot] != nullptr) return slots_[slot];
        return nullptr;
    }
    // Positions are slots from head_ on once no slot between is empty.
    void CloseUp() const {
        if (gaps_ != 0) Close();
    }
    void Close() const {
        size_t kept = 0;
        for (size_t s = head_; s < slots_.size(); ++s)
            if (T* member = slots_[s]) {
                member->siblingSlot_ = kept;
                slots_[kept++] = member;
            }
        slots_.resize(kept);
        head_ = gaps_ = 0;
    }

    // The members in order from head_ on, gaps_ of the slots between them empty. Closing up is a change of
    // layout, not of content, so reads may do it.
    mutable std::vector<T*> slots_;
    mutable size_t head_ = 0;
    mutable size_t gaps_ = 0;
    size_t count_ = 0;
};

}  // namespace engine
