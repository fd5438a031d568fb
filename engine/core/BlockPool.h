#pragma once
// Small blocks for the engine's many objects of few sizes (nodes, transforms, components, their life blocks).

#include <cstddef>
#include <memory>
#include <new>

namespace engine::detail {

// Blocks up to this size come from the pool; larger ones from the global allocator.
inline constexpr size_t kMaxPooledBlock = 512;

// A block of at least size bytes, aligned as new[] aligns. Any thread; a block may be given back on another
// thread than the one that took it.
void* TakeBlock(size_t size);
// size: the size it was taken with.
void GiveBlock(void* block, size_t size) noexcept;

// Class-level allocation through the pool; over-aligned types go to the global allocator.
struct PooledAllocation {
    static void* operator new(size_t size) { return TakeBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { GiveBlock(block, size); }
    static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
    // The unsized global form: clang calls sized deallocation only when asked to.
    static void operator delete(void* block, std::align_val_t align) noexcept {
        ::operator delete(block, align);
    }
};

// For std::allocate_shared: the control block and the object in one pooled block.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}  // NOLINT: rebinding converts implicitly
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    T* allocate(size_t n) { return static_cast<T*>(TakeBlock(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { GiveBlock(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};

}  // namespace engine::detail
