// How scripts see the instance pools: QV.QVFacade.ObjectPoolMgr and the pools it hands out. A missing or
// destroyed parent means the scene root.
#include "frame/pool/ObjectPoolManager.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "frame/facade/FacadeManagerBinding.h"
#include "frame/pool/GameObjectPool.h"

namespace QV {

void WrapObjectPoolManager(binding::LuaEnv& env) {
    binding::ClassBinder<GameObjectPool>(env, "QV.GameObjectPool")
        .Method("Allocate",
                [](GameObjectPool& pool, engine::Node* parent) {
                    return parent != nullptr ? pool.Allocate(parent) : pool.Allocate();
                })
        .Method("Recycle", &GameObjectPool::Recycle)
        .Method("Clear", &GameObjectPool::Clear)
        .Property("PoolName", [](const GameObjectPool& pool) { return pool.PoolName(); })
        .Property("MaxSize", &GameObjectPool::MaxSize)
        .Property("PoolSize", &GameObjectPool::PoolSize);

    using M = ObjectPoolManager;
    binding::ClassBinder<M> manager(env, "QV.ObjectPoolManager");
    // Scripts hold what a load answered: a template asset or a node (an instance, or one of the scene).
    manager
        .Method("CreatePool",
                [](M& m, const std::string& poolName, int initSize, int maxSize, engine::Object* prefab) {
                    if (prefab != nullptr && !GameObjectPool::IsTemplate(prefab))
                        throw std::invalid_argument(
                            "bad argument #4 to 'QV.ObjectPoolManager.CreatePool' (template asset or node "
                            "expected, got " +
                            prefab->Name() + ")");
                    return m.CreatePool(poolName, initSize, maxSize, prefab);
                })
        .Method("GetPool", &M::GetPool)
        .Method("Get",
                [](M& m, const std::string& poolName, engine::Node* parent) {
                    return parent != nullptr ? m.Get(poolName, parent) : m.Get(poolName);
                })
        .Method("Release", &M::Release)
        .Method("Clear", &M::Clear)
        .Method("ClearAll", &M::ClearAll)
        .Property("PoolRootObject", &M::PoolRootObject, &M::SetPoolRootObject)
        .Property("UIPoolRootObject", &M::UIPoolRootObject, &M::SetUIPoolRootObject);
    BindFacadeField(env, manager, "ObjectPoolMgr");
}

}  // namespace QV
