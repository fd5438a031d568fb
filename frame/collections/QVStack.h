#pragma once
// A stack whose nodes come from, and go back to, its own free list: pushing and popping allocate nothing once
// the stack has grown. Single-threaded.

#include <concepts>
#include <functional>
#include <ranges>
#include <string>
#include <utility>

#include "frame/collections/QVStackPool.h"
#include "frame/collections/detail/EnumeratorIterator.h"
#include "frame/collections/detail/Nullable.h"
#include "frame/log/QVLog.h"

template <typename T>
class QVStack {
  public:
    // Equality of items for Contains; empty means operator==.
    using Comparer = std::function<bool(const T&, const T&)>;

    explicit QVStack(Comparer comparer = nullptr) : comparer_(std::move(comparer)) {}
    // Starts with capacity spare nodes.
    explicit QVStack(int capacity) : nodePool_(capacity) {}
    // Pushes the elements in order, so the last one ends on top.
    template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R&>, T>
    explicit QVStack(const R& collection) {
        for (auto&& element : collection) Push(T(element));
    }
    ~QVStack() { QVFramework::detail::DeleteNodeChain(top_); }
    QVStack(const QVStack&) = delete;
    QVStack& operator=(const QVStack&) = delete;

    void Push(T item) {
        QVNode<T>* node = nodePool_.Alloc(std::move(item));
        node->next = top_;
        top_ = node;
        ++count_;
    }
    // The top item, its node back to the free list. Empty: logs "QVStack Can't Pop! Count : 0" and gives the
    // default of T, leaving the stack as it was.
    T Pop() {
        if (top_ == nullptr) {
            QV::QVLog::LogAssert(false, "QVStack Can't Pop! Count : " + std::to_string(count_));
            return T{};
        }
        QVNode<T>* node = top_;
        top_ = node->next;
        --count_;
        T item = std::move(node->item);
        nodePool_.Free(node);
        return item;
    }
    // The top item, left in place; empty as Pop, with "QVStack Can't Peek! Count : ".
    T Peek() const {
        if (top_ == nullptr) {
            QV::QVLog::LogAssert(false, "QVStack Can't Peek! Count : " + std::to_string(count_));
            return T{};
        }
        return top_->item;
    }
    // Walks from the top. For a reference type, a null item matches any null item.
    bool Contains(const T& item) const {
        if constexpr (!kValueType) {
            if (item == nullptr) {
                bool found = false;
                for (QVNode<T>* node = top_; node != nullptr; node = node->next)
                    found = found || node->item == nullptr;
                return found;
            }
        }
        for (QVNode<T>* node = top_; node != nullptr; node = node->next)
            if (comparer_ ? comparer_(node->item, item) : node->item == item) return true;
        return false;
    }
    int Count() const { return count_; }

    // Items from top to bottom, without a modification check.
    class Enumerator {
      public:
        explicit Enumerator(const QVStack* stack) : stack_(stack), top_(stack->top_) {}
        bool MoveNext() {
            if (top_ == nullptr) return false;
            cur_ = top_->item;
            top_ = top_->next;
            return true;
        }
        const T& Current() const { return cur_; }
        // Restarts from the stack's current top.
        void Reset() {
            top_ = stack_ ? stack_->top_ : nullptr;
            cur_ = T{};
        }
        void Dispose() {
            stack_ = nullptr;
            top_ = nullptr;
            cur_ = T{};
        }

      private:
        const QVStack* stack_;
        T cur_{};
        QVNode<T>* top_;
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

    using Iterator = QVFramework::detail::EnumeratorIterator<Enumerator, T>;
    Iterator begin() const { return Iterator(GetEnumerator()); }
    Iterator end() const { return Iterator(); }

  private:
    static constexpr bool kValueType = !QVFramework::detail::IsNullable<T>;

    QVStackPool<T> nodePool_;
    QVNode<T>* top_ = nullptr;
    int count_ = 0;
    Comparer comparer_;
};
