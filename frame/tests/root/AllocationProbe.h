#pragma once
// For tests: this program's global operator new counts the allocations of the calling thread and their bytes,
// and can stop one thread inside its next allocation (to catch it while it holds a lock).

#include <cstddef>

namespace QVFramework::test {

// Allocations made on this thread since the probe was armed.
class AllocationCount {
  public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    std::size_t Count() const;
    std::size_t Bytes() const;
};

// Arms this thread: its next allocation signals Reached() and waits there until Resume().
class AllocationStop {
  public:
    static void ArmThisThread();
    static bool Reached();
    static void Resume();
    static void Reset();
};

}  // namespace QVFramework::test
