#include "engine/core/BlockPool.h"

#include <array>
#include <mutex>
#include <vector>

#include <sanitizer/asan_interface.h>

namespace engine::detail {

namespace {
// The engine's objects are many, of few sizes, and freed in bursts (a scene unloads, a list empties). glibc
// coalesces each freed block with its neighbours and, once that makes a free block of 64 KiB, consolidates
// every small block freed since: at 1e5 nodes that walks memory long out of the caches, and a burst of
// frees then costs as much again as the destruction. A freed block goes on a list of its thread and size
// instead and is handed out again, so a burst of frees costs a pointer write each. The pool keeps the
// blocks for the process (per size, as many as were ever live at once); under AddressSanitizer a block on
// a list is poisoned.
constexpr size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t kClassCount = kMaxPooledBlock / kGrain;
constexpr size_t kSlabBytes = 16 * 1024;

struct FreeBlock {
    FreeBlock* next;
};
thread_local std::array<FreeBlock*, kClassCount> freeBlocks{};

struct Slabs {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::byte[]>> blocks;  // guarded by mutex
};
// Never destroyed, so an object freed during static destruction still has its block.
Slabs& AllSlabs() {
    static Slabs* slabs = new Slabs;
    return *slabs;
}

size_t ClassOf(size_t size) {
    return (size + kGrain - 1) / kGrain - 1;
}

void Push(FreeBlock*& list, void* block, size_t blockBytes) {
    auto* free = static_cast<FreeBlock*>(block);
    free->next = list;
    list = free;
    ASAN_POISON_MEMORY_REGION(block, blockBytes);
}

void Refill(FreeBlock*& list, size_t blockBytes) {
    const size_t count = kSlabBytes / blockBytes;
    auto slab = std::make_unique<std::byte[]>(blockBytes * count);
    // Pushed from the back, so the blocks go out in address order.
    for (size_t i = count; i-- > 0;) Push(list, slab.get() + i * blockBytes, blockBytes);
    Slabs& all = AllSlabs();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.blocks.push_back(std::move(slab));
}
}  // namespace

void* TakeBlock(size_t size) {
    if (size == 0 || size > kMaxPooledBlock) return ::operator new(size);
    const size_t sizeClass = ClassOf(size);
    const size_t blockBytes = (sizeClass + 1) * kGrain;
    FreeBlock*& list = freeBlocks[sizeClass];
    if (list == nullptr) Refill(list, blockBytes);
    FreeBlock* block = list;
    ASAN_UNPOISON_MEMORY_REGION(block, blockBytes);
    list = block->next;
    return block;
}

void GiveBlock(void* block, size_t size) noexcept {
    if (block == nullptr) return;
    if (size == 0 || size > kMaxPooledBlock) {
        ::operator delete(block);
        return;
    }
    const size_t sizeClass = ClassOf(size);
    Push(freeBlocks[sizeClass], block, (sizeClass + 1) * kGrain);
}

}  // namespace engine::detail
