#pragma once
// One pool of inactive instances of one object template, parked under a root and handed out last-in
// first-out. Main thread only.

#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {
class Node;
}  // namespace engine

namespace QV {

class GameObjectPool {
  public:
    // Makes `initCount` instances at once and parks them. The template is what a load hands out: an
    // engine::Template, a template asset or a live node (copied as it is); anything else makes nothing.
    GameObjectPool(std::string poolName, engine::Object* poolObjectPrefab, int initCount, int maxSize,
                   engine::Node* poolRoot);

    // Whether `prefab` can be instantiated: a template, a template asset that parses, or a live node.
    static bool IsTemplate(engine::Object* prefab);
    // Whether instances of `prefab` have a rectangle transform (interface objects).
    static bool IsInterfaceTemplate(engine::Object* prefab);

    // An active instance under `parent` (re-parented keeping its world placement), or a new one made there,
    // which the pool does not count until it comes back. Null when the template is gone.
    engine::Node* Allocate(engine::Node* parent);
    // An active instance at the scene root, keeping its world placement.
    engine::Node* Allocate();
    // Gives an instance back: parked, or destroyed when the pool is full. A wrong pool name only logs; an
    // instance already parked is not parked again.
    void Recycle(const std::string& poolName, engine::Node* obj);
    // Destroys every parked instance and forgets the template.
    void Clear();

    const std::string& PoolName() const { return poolName; }
    int MaxSize() const { return maxSize; }
    int PoolSize() const { return poolSize; }
    // Parked instances, the next one handed out last.
    const std::vector<engine::Ref<engine::Node>>& AvailableObjects() const { return availableObjStack; }

  private:
    engine::Node* NewObjectInstance(engine::Node* parent);
    engine::Node* NewObjectInstance() { return NewObjectInstance(nullptr); }
    void AddObjectToPool(engine::Node* obj);
    engine::Node* GetAvailableObj();
    static void SetGOActive(engine::Node* obj, bool active);

    int maxSize;
    int poolSize;
    std::string poolName;
    engine::Ref<engine::Node> poolRoot;
    engine::Ref<engine::Object> poolObjectPrefab;
    std::vector<engine::Ref<engine::Node>> availableObjStack;
};

}  // namespace QV
