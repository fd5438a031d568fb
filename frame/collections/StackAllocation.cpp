/*
 * Records move between two stores: a map of stacks by key, and a list of spare stacks whose
 * reserved storage is reused. A key takes a spare when its first record is released and gives it
 * back when New pops its last.
 */
#include "frame/collections/StackAllocation.h"

#include <utility>

StackAllocation::StackAllocation(int poolSize, int typeSize) : m_PoolSize(poolSize), m_TypeSize(typeSize) {
    if (m_TypeSize <= 0) return;
    m_PoolList.reserve(static_cast<size_t>(m_TypeSize));
    for (int i = 0; i < m_TypeSize; ++i) {
        Stack stack;
        if (m_PoolSize > 0) stack.reserve(static_cast<size_t>(m_PoolSize));
        m_PoolList.push_back(std::move(stack));
    }
}

StackAllocation::Stack StackAllocation::GetPool() {
    if (m_PoolList.empty()) {
        Stack stack;
        if (m_PoolSize > 0) stack.reserve(static_cast<size_t>(m_PoolSize));
        return stack;
    }
    Stack stack = std::move(m_PoolList.back());
    m_PoolList.pop_back();
    return stack;
}

void StackAllocation::ReleasePool(Stack stack) {
    // With poolSize 2 and typeSize 5, emptied stacks are destroyed until the five initial spares
    // are down to one.
    if (static_cast<int>(m_PoolList.size()) < m_PoolSize) m_PoolList.push_back(std::move(stack));
}

std::any StackAllocation::New(const RecordType& type, int key) {
    const auto it = m_Pool.find(key);
    // The type matters only here; a recycled record comes back by key alone, whatever its type.
    if (it == m_Pool.end() || it->second.empty()) return type.Make();
    std::any obj = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) {
        // Moved out first, since the erase destroys the map's stack.
        Stack emptied = std::move(it->second);
        m_Pool.erase(it);
        ReleasePool(std::move(emptied));
    }
    return obj;
}

void StackAllocation::Release(std::any obj, int key) {
    if (!obj.has_value()) return;
    const auto it = m_Pool.find(key);
    if (it != m_Pool.end()) {
        if (static_cast<int>(it->second.size()) < m_PoolSize) it->second.push_back(std::move(obj));
        return;
    }
    // The size test above covers only keys already present.
    if (m_PoolSize <= 0) return;
    Stack stack = GetPool();
    stack.push_back(std::move(obj));
    m_Pool.emplace(key, std::move(stack));
}
