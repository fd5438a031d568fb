#pragma once
// A first-in first-out queue over recycled nodes: items enter at the head and leave at the tail, and each
// node goes back to the queue's free list when its item leaves. Single-threaded.

#include <optional>
#include <utility>

#include "frame/collections/QVStackPool.h"

template <typename T>
class QVQueue {
  public:
    QVQueue() = default;
    ~QVQueue() { QVFramework::detail::DeleteNodeChain(head_); }
    QVQueue(const QVQueue&) = delete;
    QVQueue& operator=(const QVQueue&) = delete;

    int Count() const { return count_; }

    void Enqueue(T item) {
        QVNode<T>* node = nodePool_.Alloc(std::move(item));
        node->prev = nullptr;
        node->next = head_;
        if (head_ != nullptr)
            head_->prev = node;
        else
            tail_ = node;
        head_ = node;
        ++count_;
    }
    // The oldest item; empty when the queue is.
    std::optional<T> Dequeue() {
        if (count_ == 0) return std::nullopt;
        QVNode<T>* node = tail_;
        tail_ = node->prev;
        if (tail_ != nullptr)
            tail_->next = nullptr;
        else
            head_ = nullptr;
        --count_;
        std::optional<T> item(std::move(node->item));
        nodePool_.Free(node);
        return item;
    }
    // Every node goes back to the free list.
    void Clear() {
        while (head_ != nullptr) {
            QVNode<T>* next = head_->next;
            nodePool_.Free(head_);
            head_ = next;
        }
        tail_ = nullptr;
        count_ = 0;
    }

  private:
    QVNode<T>* head_ = nullptr;  // newest
    QVNode<T>* tail_ = nullptr;  // oldest
    int count_ = 0;
    QVStackPool<T> nodePool_;
};
