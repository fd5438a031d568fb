/*
 * Recycles objects through one queue per run-time type. Release finds the queue by type, clears
 * the object and appends it; TakeIdle hands out the oldest first. The registry mutex guards only
 * the map of collections, and each collection locks its own queue, so threads releasing different
 * types seldom meet. Where both locks are needed, the registry's is taken first.
 */
#include "frame/foundation/ReferencePool.h"

#include <algorithm>
#include <unordered_map>

namespace QVFramework {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::type_index, std::unique_ptr<ReferencePool::ReferenceCollection>>
        s_ReferenceCollections;  // guarded by mutex
};

// Never destroyed: objects may still be released from the destructors of other statics at exit.
Registry& GetRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

std::atomic<bool> m_EnableStrictCheck{false};

}  // namespace

ReferencePool::ReferenceCollection& ReferencePool::GetReferenceCollection(const std::type_info& type) {
    // Release looks up by run-time type; most threads release one type many times in a row.
    thread_local const std::type_info* lastType = nullptr;
    // Caching the raw pointer is sound because no collection is ever erased from the registry, and
    // the unique_ptr keeps its address fixed when the map rehashes.
    thread_local ReferenceCollection* lastCollection = nullptr;
    if (lastType == &type) return *lastCollection;

    Registry& registry = GetRegistry();
    ReferenceCollection* collection = nullptr;
    {
        std::lock_guard lock(registry.mutex);
        auto& slot = registry.s_ReferenceCollections[std::type_index(type)];
        if (!slot) slot = std::make_unique<ReferenceCollection>(std::type_index(type));
        collection = slot.get();
    }
    lastType = &type;
    lastCollection = collection;
    return *collection;
}

void ReferencePool::Release(IReference* reference) {
    if (reference == nullptr) throw StageworkException("Reference is invalid.");
    GetReferenceCollection(typeid(*reference))
        .Release(reference, m_EnableStrictCheck.load(std::memory_order_relaxed));
}

void ReferencePool::ClearAll() {
    std::deque<std::unique_ptr<IReference>> idle;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        // Objects that the later deletions release join queues already emptied here, and stay idle
        // until reused or the next ClearAll.
        for (auto& [type, collection] : registry.s_ReferenceCollections) collection->TakeAll(idle);
    }
    // Deleted outside the locks: a destructor may release objects it holds.
    idle.clear();
}

bool ReferencePool::EnableStrictCheck() {
    return m_EnableStrictCheck.load(std::memory_order_relaxed);
}

void ReferencePool::SetEnableStrictCheck(bool enable) {
    m_EnableStrictCheck.store(enable, std::memory_order_relaxed);
}

ReferencePool::ReferenceCollection::~ReferenceCollection() {
    // Slots before m_IdleHead still hold pointers to objects already handed out, which belong to
    // their users.
    for (size_t i = m_IdleHead; i < m_References.size(); ++i) delete m_References[i];
}

std::unique_ptr<IReference> ReferencePool::ReferenceCollection::TakeIdle() {
    std::lock_guard lock(referencesMutex_);
    if (m_IdleHead == m_References.size()) return nullptr;
    std::unique_ptr<IReference> oldest(m_References[m_IdleHead++]);
    if (m_IdleHead == m_References.size()) {
        m_References.clear();
        // With 128 slots and a head of 64, the 64 taken slots go and the 64 idle ones move down.
        // At least as many are dropped as moved, so the cost per take stays constant on average.
        m_IdleHead = 0;
    } else if (m_IdleHead >= 64 && m_IdleHead * 2 >= m_References.size()) {
        // Drop the taken front now and then, so the array does not grow while the queue stays short.
        m_References.erase(m_References.begin(),
                           m_References.begin() + static_cast<std::ptrdiff_t>(m_IdleHead));
        m_IdleHead = 0;
    }
    return oldest;
}

void ReferencePool::ReferenceCollection::Release(IReference* reference, bool strictCheck) {
    // Runs before the lock is taken: Clear may release objects it holds, even of this same type,
    // and the mutex is not recursive.
    reference->Clear();
    {
        std::lock_guard lock(referencesMutex_);
        // Searches only the idle range, since an object reacquired from the pool may still have a
        // stale pointer in the taken front. A refusal leaves queue and counters unchanged.
        if (strictCheck && std::find(m_References.begin() + static_cast<std::ptrdiff_t>(m_IdleHead),
                                     m_References.end(), reference) != m_References.end())
            throw StageworkException("The reference has been released.");
        m_References.push_back(reference);
    }
    m_ReleaseReferenceCount.fetch_add(1, std::memory_order_relaxed);
    m_UsingReferenceCount.fetch_sub(1, std::memory_order_relaxed);
}

void ReferencePool::ReferenceCollection::TakeAll(std::deque<std::unique_ptr<IReference>>& out) {
    std::lock_guard lock(referencesMutex_);
    const size_t idle = m_References.size() - m_IdleHead;
    m_RemoveReferenceCount.fetch_add(static_cast<int32_t>(idle), std::memory_order_relaxed);
    for (size_t i = m_IdleHead; i < m_References.size(); ++i) out.emplace_back(m_References[i]);
    m_References.clear();
    m_IdleHead = 0;
}

}  // namespace QVFramework
