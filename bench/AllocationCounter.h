#pragma once
// Counts the heap allocations of a benchmark program: AllocationCounter.cpp replaces the global operator new
// (with malloc) and delete, so link it into the program whose allocations are counted. Any thread.

#include <cstddef>

namespace bench {

// Allocations through operator new since the program started.
size_t AllocationCount();

}  // namespace bench
