#pragma once
// A component base keeping stacks of reusable instances, one per object template, for the recycling views.
// Instances given back are moved out of view (local (9999, 9999, 0)) and stay active. Main thread only.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV {

class PoolRecyclable : public engine::Component {
  public:
    static constexpr glm::vec3 kHiddenPosition{9999.0f, 9999.0f, 0.0f};

    // A pooled instance as it was given back (the caller places it), or a fresh copy of the template under
    // parent at local zero, scale one. Null for a missing template.
    virtual engine::Node* GetPoolsObj(engine::Object* prefab, engine::Node* parent);
    virtual bool HasObjInPool(engine::Object* prefab);
    // False for an instance this pool did not make.
    virtual bool HasItemsInPoolByInstance(engine::Node* instance);
    // Ignored for an instance this pool did not make, and for one already waiting on its stack.
    virtual void SetPoolsObj(engine::Node* instance);

  private:
    using Stack = std::vector<engine::Ref<engine::Node>>;
    Stack& StackOf(int64_t prefabId) { return poolsObjDic[prefabId]; }

    std::unordered_map<int64_t, Stack> poolsObjDic;         // template id -> waiting instances
    std::unordered_map<int64_t, int64_t> activeObjPoolDic;  // instance id -> template id, never removed
};

}  // namespace QV
