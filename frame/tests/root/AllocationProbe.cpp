/*
 * Replaces the program's global operator new and delete so that every allocation made through them
 * first passes Probe. Counters and the armed flag are thread-local, so other threads do not
 * disturb a measurement, while the two stop flags are shared, which allows one stop at a time.
 */
#include "frame/tests/root/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace QVFramework::test {
namespace {

thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t allocatedBytes = 0;
thread_local bool stopArmed = false;
std::atomic<bool> stopReached{false};
std::atomic<bool> resumed{false};

void Probe(std::size_t size) {
    if (counting) {
        ++allocations;
        allocatedBytes += size;
    }
    if (stopArmed) {
        // Disarmed before the wait, so one arming stops a single allocation.
        stopArmed = false;
        stopReached.store(true);
        while (!resumed.load()) std::this_thread::yield();
    }
}

}  // namespace

AllocationCount::AllocationCount() {
    allocations = 0;
    allocatedBytes = 0;
    counting = true;
}
AllocationCount::~AllocationCount() {
    counting = false;
}
std::size_t AllocationCount::Count() const {
    return allocations;
}
std::size_t AllocationCount::Bytes() const {
    return allocatedBytes;
}

void AllocationStop::ArmThisThread() {
    stopArmed = true;
}
bool AllocationStop::Reached() {
    return stopReached.load();
}
void AllocationStop::Resume() {
    resumed.store(true);
}
// Must precede the next arming: a resumed flag left true would let that thread run straight
// through its stop.
void AllocationStop::Reset() {
    stopReached.store(false);
    resumed.store(false);
}

}  // namespace QVFramework::test

// The array, nothrow and sized forms of the standard library forward to these two.
void* operator new(std::size_t size) {
    QVFramework::test::Probe(size);
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
