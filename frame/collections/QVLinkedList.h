#pragma once
// A circular doubly linked list whose nodes come from, and go back to, its own free list. The last node's
// next is the first node and the first node's prev the last; head is null when the list is empty. Every
// insertion and removal bumps the version, and an enumeration that sees the version change throws
// std::logic_error "foreach 不能修改结构" on its next step. Single-threaded.

#include <functional>
#include <stdexcept>
#include <utility>

#include "frame/collections/QVStackPool.h"
#include "frame/collections/detail/EnumeratorIterator.h"

template <typename T>
class QVLinkedList {
  public:
    // Equality of items for Find, FindLast, Contains and Remove; empty means operator==.
    using Comparer = std::function<bool(const T&, const T&)>;

    explicit QVLinkedList(Comparer comparer = nullptr) : comparer_(std::move(comparer)) {}
    ~QVLinkedList() {
        for (int i = 0; i < count_; ++i) {
            QVNode<T>* next = head_->next;
            delete head_;
            head_ = next;
        }
    }
    QVLinkedList(const QVLinkedList&) = delete;
    QVLinkedList& operator=(const QVLinkedList&) = delete;

    // Null when the list is empty. Nodes stay owned by the list.
    QVNode<T>* First() const { return head_; }
    QVNode<T>* Last() const { return head_ ? head_->prev : nullptr; }
    // The default of T when the list is empty.
    T FirstItem() const { return head_ ? head_->item : T{}; }
    T LastItem() const { return head_ ? head_->prev->item : T{}; }
    int Count() const { return count_; }
    int Version() const { return version_; }

    QVNode<T>* AddFirst(T item) {
        QVNode<T>* node = nodePool_.Alloc(std::move(item));
        if (head_ == nullptr) {
            InsertIntoEmpty(node);
        } else {
            InsertBefore(head_, node);
            head_ = node;
        }
        return node;
    }
    QVNode<T>* AddLast(T item) {
        QVNode<T>* node = nodePool_.Alloc(std::move(item));
        if (head_ == nullptr)
            InsertIntoEmpty(node);
        else
            InsertBefore(head_, node);
        return node;
    }
    // node must be a node of this list (std::invalid_argument when null).
    void AddBefore(QVNode<T>* node, T item) {
        CheckNode(node);
        QVNode<T>* added = nodePool_.Alloc(std::move(item));
        InsertBefore(node, added);
        if (node == head_) head_ = added;
    }
    void AddAfter(QVNode<T>* node, T item) {
        CheckNode(node);
        InsertBefore(node->next, nodePool_.Alloc(std::move(item)));
    }

    // The first node from the head forward, or from the last backward, holding value; null when none.
    QVNode<T>* Find(const T& value) const {
        QVNode<T>* node = head_;
        for (int i = 0; i < count_; ++i, node = node->next)
            if (Equal(node->item, value)) return node;
        return nullptr;
    }
    QVNode<T>* FindLast(const T& value) const {
        if (head_ == nullptr) return nullptr;
        QVNode<T>* node = head_->prev;
        for (int i = 0; i < count_; ++i, node = node->prev)
            if (Equal(node->item, value)) return node;
        return nullptr;
    }
    bool Contains(const T& value) const { return Find(value) != nullptr; }
    // Removes the node Find gives; nothing when none.
    void Remove(const T& value) {
        if (QVNode<T>* node = Find(value)) RemoveNode(node);
    }
    // Every node goes back to the free list once.
    void Clear() {
        while (head_ != nullptr) RemoveNode(head_);
    }

    class Enumerator {
      public:
        explicit Enumerator(const QVLinkedList* list) : list_(list) { Restart(); }
        bool MoveNext() {
            CheckVersion();
            if (node_ == nullptr) return false;
            current_ = node_->item;
            node_ = node_->next;
            if (node_ == list_->head_) node_ = nullptr;
            return true;
        }
        const T& Current() const { return current_; }
        void Reset() {
            CheckVersion();
            Restart();
        }
        void Dispose() {
            list_ = nullptr;
            node_ = nullptr;
            current_ = T{};
        }

      private:
        void Restart() {
            node_ = list_->head_;
            current_ = T{};
            version_ = list_->version_;
        }
        void CheckVersion() const {
            if (list_ != nullptr && list_->version_ != version_)
                throw std::logic_error("foreach 不能修改结构");
        }

        const QVLinkedList* list_;
        QVNode<T>* node_ = nullptr;
        T current_{};
        int version_ = 0;
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

    using Iterator = QVFramework::detail::EnumeratorIterator<Enumerator, T>;
    Iterator begin() const { return Iterator(GetEnumerator()); }
    Iterator end() const { return Iterator(); }

  private:
    static void CheckNode(const QVNode<T>* node) {
        if (node == nullptr) throw std::invalid_argument("QVLinkedList: node is null.");
    }
    bool Equal(const T& a, const T& b) const { return comparer_ ? comparer_(a, b) : a == b; }

    void InsertIntoEmpty(QVNode<T>* node) {
        node->next = node;
        node->prev = node;
        head_ = node;
        ++count_;
        ++version_;
    }
    void InsertBefore(QVNode<T>* node, QVNode<T>* added) {
        added->next = node;
        added->prev = node->prev;
        node->prev->next = added;
        node->prev = added;
        ++count_;
        ++version_;
    }
    void RemoveNode(QVNode<T>* node) {
        if (node->next == node) {
            head_ = nullptr;
        } else {
            node->next->prev = node->prev;
            node->prev->next = node->next;
            if (node == head_) head_ = node->next;
        }
        nodePool_.Free(node);
        --count_;
        ++version_;
    }

    QVNode<T>* head_ = nullptr;
    int count_ = 0;
    int version_ = 0;
    QVStackPool<T> nodePool_;
    Comparer comparer_;
};
