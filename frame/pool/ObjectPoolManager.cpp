/*
 * Maps names to instance pools and routes each request by name to its GameObjectPool. CreatePool
 * picks one of two root nodes by the kind of template, and a root is made when it is read while
 * its slot is empty. Both Get forms go through GetWith, which finds the pool and logs a miss;
 * Release hands the node back to the pool the caller names. Destroy clears the pools while the
 * roots still stand, and only then destroys the roots and drops the instance.
 */
#include "frame/pool/ObjectPoolManager.h"

#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"

namespace QV {

void ObjectPoolManager::Init() {
    ManagerCallCapture::Record(kName, "Init", serial_);
    m_GameObjectPools.clear();
}

void ObjectPoolManager::Destroy() {
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    ClearAll();
    Replace(m_PoolRootObject, nullptr);
    Replace(m_UIPoolRootObject, nullptr);
    // Last, since dropping the single instance may free this object.
    ClearInstance();
}

engine::Node* ObjectPoolManager::MakeRoot(const char* name, bool rect) {
    engine::Node* root = rect ? engine::RectTransform::CreateNode(name) : engine::Node::Create(name);
    root->GetTransform().SetLocalScale(glm::vec3(1.0f));
    root->GetTransform().SetLocalPosition(poolPos);
    // Without this a scene change would take the root away together with the instances parked
    // under it.
    root->SetSurvivesSceneLoads(true);
    return root;
}

// Setting the node already held is harmless: the old != root test keeps it from being destroyed
// and then stored. A null root empties the slot, and the next read of that root makes a new one.
void ObjectPoolManager::Replace(engine::Ref<engine::Node>& slot, engine::Node* root) {
    if (engine::Node* old = slot.Get(); old != nullptr && old != root) engine::Destroy(old);
    slot = root;
}

engine::Node* ObjectPoolManager::PoolRootObject() {
    if (!m_PoolRootObject) m_PoolRootObject = MakeRoot("ObjectPools", false);
    return m_PoolRootObject.Get();
}

engine::Node* ObjectPoolManager::UIPoolRootObject() {
    if (!m_UIPoolRootObject) m_UIPoolRootObject = MakeRoot("UIPoolRootObject", true);
    return m_UIPoolRootObject.Get();
}

void ObjectPoolManager::SetPoolRootObject(engine::Node* root) {
    Replace(m_PoolRootObject, root);
}
void ObjectPoolManager::SetUIPoolRootObject(engine::Node* root) {
    Replace(m_UIPoolRootObject, root);
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName, int initSize,
                                                              int maxSize, engine::Object* prefab) {
    // The root is chosen once, here, and handed to the pool; only the root that is needed gets
    // made.
    engine::Node* root = GameObjectPool::IsInterfaceTemplate(prefab) ? UIPoolRootObject() : PoolRootObject();
    auto pool = std::make_shared<GameObjectPool>(poolName, prefab, initSize, maxSize, root);
    m_GameObjectPools[poolName] = pool;
    return pool;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName, int initSize,
                                                              int maxSize, engine::Template* prefab) {
    // The cast selects the engine::Object overload; without it this function would call itself
    // without end.
    return CreatePool(poolName, initSize, maxSize, static_cast<engine::Object*>(prefab));
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::GetPool(const std::string& poolName) const {
    const auto it = m_GameObjectPools.find(poolName);
    return it == m_GameObjectPools.end() ? nullptr : it->second;
}

// `allocate` gets the pool found under the name. An unknown name is an error and never reaches it;
// a null from it is only a warning, and the caller receives that null.
template <typename Allocate>
engine::Node* ObjectPoolManager::GetWith(const std::string& poolName, Allocate allocate) {
    // This copy of the pointer keeps the pool alive during the call even if its map entry goes
    // meanwhile.
    const std::shared_ptr<GameObjectPool> pool = GetPool(poolName);
    if (pool == nullptr) {
        QVLog::LogError("[ObjectPoolManager Get] Invalid pool name specified: " + poolName);
        return nullptr;
    }
    engine::Node* obj = allocate(*pool);
    if (obj == nullptr) {
        QVLog::LogWarning(
            "[ObjectPoolManager Get] No object available in pool. Consider setting fixedSize to "
            "false.: " +
            poolName);
    }
    return obj;
}

engine::Node* ObjectPoolManager::Get(const std::string& poolName, engine::Node* parent) {
    return GetWith(poolName, [parent](GameObjectPool& pool) { return pool.Allocate(parent); });
}

engine::Node* ObjectPoolManager::Get(const std::string& poolName) {
    return GetWith(poolName, [](GameObjectPool& pool) { return pool.Allocate(); });
}

void ObjectPoolManager::Release(const std::string& poolName, engine::Node* obj) {
    const std::shared_ptr<GameObjectPool> pool = GetPool(poolName);
    if (pool == nullptr) {
        QVLog::LogWarning("[ObjectPoolManager Release] No pool available with name: " + poolName);
        return;
    }
    pool->Recycle(poolName, obj);
}

void ObjectPoolManager::Clear(const std::string& poolName) {
    const auto it = m_GameObjectPools.find(poolName);
    if (it == m_GameObjectPools.end()) return;
    // Erasing alone would not empty the pool, because callers of CreatePool and GetPool may still
    // share it.
    it->second->Clear();
    m_GameObjectPools.erase(it);
}

void ObjectPoolManager::ClearAll() {
    for (auto& [name, pool] : m_GameObjectPools) pool->Clear();
    m_GameObjectPools.clear();
}

}  // namespace QV
