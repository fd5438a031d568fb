#pragma once
// The node of the recycling containers (QVStack, QVLinkedList, QVQueue) and their free list.

#include <utility>

template <typename T>
class QVNode {
  public:
    virtual ~QVNode() = default;

    // Does nothing: a spare node keeps its links and its last item until it is reused.
    virtual void Invalidate() {}

    QVNode* prev = nullptr;
    QVNode* next = nullptr;
    T item{};
};

namespace QVFramework::detail {

// Deletes a chain of nodes linked through next, ending at null (a stack or a free list); iterative, so a long
// chain cannot exhaust the call stack.
template <typename T>
void DeleteNodeChain(QVNode<T>* node) {
    while (node != nullptr) {
        QVNode<T>* next = node->next;
        delete node;
        node = next;
    }
}

}  // namespace QVFramework::detail
