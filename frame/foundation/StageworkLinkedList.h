#pragma once
// A doubly linked list that keeps its removed nodes and reuses them for later adds, so steady use allocates
// nothing. Not thread-safe: its owner serialises all calls.

#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frame/foundation/StageworkException.h"

namespace QVFramework {

template <typename T>
class StageworkLinkedList {
  public:
    class Node {
      public:
        T& Value() { return value_; }
        const T& Value() const { return value_; }
        // Null at the ends.
        Node* Next() const { return next_; }
        Node* Previous() const { return previous_; }
        // Null once removed: the node then waits for reuse by a later add and must not be used.
        StageworkLinkedList* List() const { return list_; }

      private:
        friend class StageworkLinkedList;
        T value_{};
        Node* next_ = nullptr;
        Node* previous_ = nullptr;
        StageworkLinkedList* list_ = nullptr;
    };

    // The design's enumerator form; range-for uses begin()/end().
    class Enumerator {
      public:
        explicit Enumerator(const StageworkLinkedList* list) : list_(list) {
            if (list_ == nullptr) throw StageworkException("Linked list is invalid.");
        }
        bool MoveNext() {
            next_ = started_ ? (next_ ? next_->next_ : nullptr) : list_->head_;
            started_ = true;
            return next_ != nullptr;
        }
        // Valid after MoveNext returned true.
        const T& Current() const { return next_->value_; }
        void Reset() {
            started_ = false;
            next_ = nullptr;
        }

      private:
        const StageworkLinkedList* list_;
        const Node* next_ = nullptr;
        bool started_ = false;
    };

    template <typename V, typename N>
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;
        Iterator() = default;
        explicit Iterator(N* node) : node_(node) {}
        V& operator*() const { return node_->Value(); }
        V* operator->() const { return &node_->Value(); }
        Iterator& operator++() {
            node_ = node_->Next();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            node_ = node_->Next();
            return old;
        }
        bool operator==(const Iterator& other) const = default;

      private:
        N* node_ = nullptr;
    };
    using iterator = Iterator<T, Node>;
    using const_iterator = Iterator<const T, const Node>;

    StageworkLinkedList() = default;
    StageworkLinkedList(const StageworkLinkedList&) = delete;
    StageworkLinkedList& operator=(const StageworkLinkedList&) = delete;

    int Count() const { return count_; }
    Node* First() const { return head_; }
    Node* Last() const { return tail_; }

    Node* AddFirst(T value) { return LinkBefore(head_, std::move(value)); }
    Node* AddLast(T value) { return LinkBefore(nullptr, std::move(value)); }
    // As a collection: adding appends.
    void Add(T value) { AddLast(std::move(value)); }
    Node* AddBefore(Node* node, T value) {
        CheckOwn(node);
        return LinkBefore(node, std::move(value));
    }
    Node* AddAfter(Node* node, T value) {
        CheckOwn(node);
        return LinkBefore(node->next_, std::move(value));
    }

    // Removes the first node holding a value equal to value.
    bool Remove(const T& value) {
        Node* node = Find(value);
        if (node == nullptr) return false;
        Unlink(node);
        return true;
    }
    void Remove(Node* node) {
        CheckOwn(node);
        Unlink(node);
    }
    void RemoveFirst() {
        if (head_ == nullptr) throw StageworkException("First is invalid.");
        Unlink(head_);
    }

    void Clear() {
        for (Node* node = head_; node != nullptr;) {
            Node* next = node->next_;
            Recycle(node);
            node = next;
        }
        head_ = tail_ = nullptr;
        count_ = 0;
    }

    bool Contains(const T& value) const { return Find(value) != nullptr; }

    // Copies the values in order into array from index on; the array must have room for all of them.
    void CopyTo(std::span<T> array, std::size_t index) const {
        if (index > array.size() || array.size() - index < static_cast<std::size_t>(count_))
            throw std::out_of_range("StageworkLinkedList::CopyTo: the array is too small");
        for (const Node* node = head_; node != nullptr; node = node->next_) array[index++] = node->value_;
    }

    Enumerator GetEnumerator() const { return Enumerator(this); }
    iterator begin() { return iterator(head_); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(); }

  private:
    void CheckOwn(const Node* node) const {
        if (node == nullptr || node->list_ != this)
            throw std::invalid_argument("StageworkLinkedList: the node is not in this list");
    }

    Node* Find(const T& value) const {
        for (Node* node = head_; node != nullptr; node = node->next_)
            if (node->value_ == value) return node;
        return nullptr;
    }

    // The oldest cached node, or a new one.
    Node* AcquireNode(T value) {
        Node* node = cacheHead_;
        if (node != nullptr) {
            cacheHead_ = node->next_;
            if (cacheHead_ == nullptr) cacheTail_ = nullptr;
        } else {
            nodes_.push_back(std::make_unique<Node>());
            node = nodes_.back().get();
        }
        node->value_ = std::move(value);
        node->next_ = node->previous_ = nullptr;
        node->list_ = this;
        return node;
    }

    // Drops the value (so what it holds goes now) and queues the node for reuse.
    void Recycle(Node* node) {
        node->value_ = T{};
        node->list_ = nullptr;
        node->previous_ = nullptr;
        node->next_ = nullptr;
        if (cacheTail_ != nullptr)
            cacheTail_->next_ = node;
        else
            cacheHead_ = node;
        cacheTail_ = node;
    }

    // Links a new node before next, or at the end when next is null.
    Node* LinkBefore(Node* next, T value) {
        Node* node = AcquireNode(std::move(value));
        Node* previous = next ? next->previous_ : tail_;
        node->next_ = next;
        node->previous_ = previous;
        if (previous != nullptr)
            previous->next_ = node;
        else
            head_ = node;
        if (next != nullptr)
            next->previous_ = node;
        else
            tail_ = node;
        ++count_;
        return node;
    }

    void Unlink(Node* node) {
        if (node->previous_ != nullptr)
            node->previous_->next_ = node->next_;
        else
            head_ = node->next_;
        if (node->next_ != nullptr)
            node->next_->previous_ = node->previous_;
        else
            tail_ = node->previous_;
        --count_;
        Recycle(node);
    }

    std::vector<std::unique_ptr<Node>> nodes_;  // owns every node, linked or cached; never shrinks
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* cacheHead_ = nullptr;  // detached nodes, oldest first, chained through next_
    Node* cacheTail_ = nullptr;
    int count_ = 0;
};

}  // namespace QVFramework
