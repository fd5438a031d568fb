#pragma once
// Free list of nodes, chained through next. It owns its spare nodes; a node it hands out belongs to the
// caller until it comes back through Push or Free.

#include <utility>

#include "frame/collections/QVNode.h"

template <typename T>
class QVStackPool {
  public:
    QVStackPool() = default;
    // Starts with count spare nodes.
    explicit QVStackPool(int count) {
        for (int i = 0; i < count; ++i) Push(new QVNode<T>());
    }
    ~QVStackPool() { Clear(); }
    QVStackPool(const QVStackPool&) = delete;
    QVStackPool& operator=(const QVStackPool&) = delete;

    // The top spare node, or a new one when none is spare.
    QVNode<T>* SafePop() {
        if (top_ == nullptr) return new QVNode<T>();
        QVNode<T>* node = top_;
        top_ = node->next;
        --count_;
        return node;
    }
    QVNode<T>* Alloc(T item) {
        QVNode<T>* node = SafePop();
        node->item = std::move(item);
        return node;
    }
    void Push(QVNode<T>* node) {
        node->next = top_;
        top_ = node;
        ++count_;
    }
    void Free(QVNode<T>* node) {
        node->Invalidate();
        Push(node);
    }
    // Drops every spare node.
    void Clear() {
        QVFramework::detail::DeleteNodeChain(top_);
        top_ = nullptr;
        count_ = 0;
    }
    int Count() const { return count_; }

  private:
    QVNode<T>* top_ = nullptr;
    int count_ = 0;
};
