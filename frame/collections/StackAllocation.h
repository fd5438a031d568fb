#pragma once
// Recycles records on one stack per key, each holding at most poolSize records; emptied stacks wait as
// spares for the next key. Single-threaded.

#include <any>
#include <unordered_map>
#include <vector>

#include "frame/collections/IAllocationStrategy.h"

class StackAllocation : public IAllocationStrategy {
  public:
    // poolSize: capacity of each key's stack, and bound on the spare stacks kept; typeSize: spare stacks made
    // at once.
    StackAllocation(int poolSize, int typeSize);

    // Pops a record of key when its stack holds one (an emptied stack leaves the key), else makes a new one.
    std::any New(const RecordType& type, int key) override;
    // Keeps the record while its key's stack holds fewer than poolSize, else drops it; a key never keeps an
    // empty stack.
    void Release(std::any obj, int key) override;

  private:
    using Stack = std::vector<std::any>;
    Stack GetPool();
    void ReleasePool(Stack stack);

    std::vector<Stack> m_PoolList;
    std::unordered_map<int, Stack> m_Pool;
    int m_PoolSize;
    int m_TypeSize;
};
