#pragma once
// Per-type pools of reusable objects, usable from any thread.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "frame/foundation/IReference.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework {

// What Acquire<T> can make: a concrete IReference with a parameterless constructor.
template <typename T>
concept PooledReference =
    std::derived_from<T, IReference> && !std::is_abstract_v<T> && std::default_initializable<T>;

// Acquire hands an object to the caller, who gives it back with Release exactly once. The pool owns the idle
// objects and deletes them in ClearAll; an object acquired and never released stays its caller's.
class ReferencePool {
  public:
    class ReferenceCollection;

    // An idle T (as its Clear() left it), or a new one.
    template <PooledReference T>
    static T* Acquire() {
        return CollectionOf<T>().template Acquire<T>();
    }

    // Clears the object and queues it for reuse in the collection of its run-time type.
    static void Release(IReference* reference);
    // The same for many objects, in order, with one lock and one update of the statistics for each run of
    // objects whose run-time type is T. Any other object (and every one, with strict checking on) takes the
    // single path above. Call as Release<T>(objects).
    template <PooledReference T>
    static void Release(std::span<T* const> references);
    // As Release<T>(references) for objects, none null, that the caller has just cleared itself (while they
    // were in its cache): a final T is queued without touching the objects again. With strict checking on,
    // each takes the checked single path.
    template <PooledReference T>
    static void ReleaseCleared(std::span<T* const> references);

    // Deletes every idle object. Objects in use stay with their users; releasing them later queues them
    // again. The collections themselves are kept (empty), so a type's collection is looked up once per
    // process.
    static void ClearAll();

    // Off by default. When on, Release refuses an object that is already idle ("The reference has been
    // released."), at the cost of a search of the idle queue; meant for debug and test runs.
    static bool EnableStrictCheck();
    static void SetEnableStrictCheck(bool enable);

  private:
    template <typename T>
    static ReferenceCollection& CollectionOf() {
        // Collections live as long as the process, so the one looked up per type stays valid.
        static ReferenceCollection& collection = GetReferenceCollection(typeid(T));
        return collection;
    }
    static ReferenceCollection& GetReferenceCollection(const std::type_info& type);
};

// The pool of one type. Made by ReferencePool and kept until the process ends.
class ReferencePool::ReferenceCollection {
  public:
    explicit ReferenceCollection(std::type_index referenceType) : m_ReferenceType(referenceType) {}
    ~ReferenceCollection();
    ReferenceCollection(const ReferenceCollection&) = delete;
    ReferenceCollection& operator=(const ReferenceCollection&) = delete;

    std::type_index ReferenceType() const { return m_ReferenceType; }

    template <PooledReference T>
    T* Acquire() {
        if (std::type_index(typeid(T)) != m_ReferenceType) throw StageworkException("Type is invalid.");
        m_UsingReferenceCount.fetch_add(1, std::memory_order_relaxed);
        m_AcquireReferenceCount.fetch_add(1, std::memory_order_relaxed);
        if (std::unique_ptr<IReference> idle = TakeIdle()) {
            // Everything queued here has run-time type T (Release picks the collection by it).
            if constexpr (requires(IReference * r) { static_cast<T*>(r); })
                return static_cast<T*>(idle.release());
            else
                return dynamic_cast<T*>(idle.release());
        }
        m_AddReferenceCount.fetch_add(1, std::memory_order_relaxed);
        return new T();
    }

    void Release(IReference* reference, bool strictCheck);
    // Queues objects of this collection's type that the caller has cleared.
    template <typename T>
    void QueueCleared(std::span<T* const> references) {
        if (references.empty()) return;
        {
            std::lock_guard lock(referencesMutex_);
            m_References.insert(m_References.end(), references.begin(), references.end());
        }
        const auto count = static_cast<int32_t>(references.size());
        m_ReleaseReferenceCount.fetch_add(count, std::memory_order_relaxed);
        m_UsingReferenceCount.fetch_sub(count, std::memory_order_relaxed);
    }
    // Moves every idle object to out, to be deleted outside the locks.
    void TakeAll(std::deque<std::unique_ptr<IReference>>& out);

  private:
    std::unique_ptr<IReference> TakeIdle();

    std::mutex referencesMutex_;
    // Guarded by referencesMutex_: the idle objects (owned) are [m_IdleHead, size), oldest first. A plain
    // array rather than a deque, so that a batch is queued with one copy.
    std::vector<IReference*> m_References;
    size_t m_IdleHead = 0;
    const std::type_index m_ReferenceType;
    // Statistics: updated outside the locks, so relaxed atomics; nothing relies on their order.
    std::atomic<int32_t> m_UsingReferenceCount{0};
    std::atomic<int32_t> m_AcquireReferenceCount{0};
    std::atomic<int32_t> m_ReleaseReferenceCount{0};
    std::atomic<int32_t> m_AddReferenceCount{0};
    std::atomic<int32_t> m_RemoveReferenceCount{0};
};

template <PooledReference T>
void ReferencePool::Release(std::span<T* const> references) {
    if (references.empty()) return;
    if (EnableStrictCheck()) {
        for (T* reference : references) Release(static_cast<IReference*>(reference));
        return;
    }
    ReferenceCollection& collection = CollectionOf<T>();
    size_t unqueued = 0;  // the run of cleared objects not yet queued starts here
    for (size_t i = 0; i < references.size(); ++i) {
        T* reference = references[i];
        if (reference != nullptr && (std::is_final_v<T> || typeid(*reference) == typeid(T))) {
            reference->Clear();
            continue;
        }
        collection.QueueCleared(references.subspan(unqueued, i - unqueued));
        unqueued = i + 1;
        Release(static_cast<IReference*>(reference));  // null fails here, after the objects before it
    }
    collection.QueueCleared(references.subspan(unqueued));
}

template <PooledReference T>
void ReferencePool::ReleaseCleared(std::span<T* const> references) {
    if constexpr (std::is_final_v<T>) {
        if (!EnableStrictCheck()) {
            CollectionOf<T>().QueueCleared(references);
            return;
        }
    }
    Release<T>(references);  // clearing twice leaves an object as once
}

}  // namespace QVFramework
