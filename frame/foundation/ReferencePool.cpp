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

std::unique_ptr<IReference> ReferencePool::ReferenceCollection::TakeIdle() {
    std::lock_guard lock(referencesMutex_);
    if (m_References.empty()) return nullptr;
    std::unique_ptr<IReference> oldest = std::move(m_References.front());
    m_References.pop_front();
    return oldest;
}

void ReferencePool::ReferenceCollection::Release(IReference* reference, bool strictCheck) {
    reference->Clear();
    {
        std::lock_guard lock(referencesMutex_);
        if (strictCheck && std::any_of(m_References.begin(), m_References.end(),
                                       [&](const auto& idle) { return idle.get() == reference; }))
            throw StageworkException("The reference has been released.");
        m_References.emplace_back(reference);
    }
    m_ReleaseReferenceCount.fetch_add(1, std::memory_order_relaxed);
    m_UsingReferenceCount.fetch_sub(1, std::memory_order_relaxed);
}

void ReferencePool::ReferenceCollection::TakeAll(std::deque<std::unique_ptr<IReference>>& out) {
    std::lock_guard lock(referencesMutex_);
    m_RemoveReferenceCount.fetch_add(static_cast<int32_t>(m_References.size()), std::memory_order_relaxed);
    for (auto& idle : m_References) out.push_back(std::move(idle));
    m_References.clear();
}

}  // namespace QVFramework
