#pragma once
// Scene-graph helpers for the scripts: child lookups, paths, layers, scene proxies. Paths are child names
// separated by "/". Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "frame/log/QVLog.h"

namespace QV {

class SceneProxy;

class GameObjectUtil {
  public:
    // Destroys every child (at the end of the frame) and detaches it at once.
    static void DestroyGameObjectChildren(engine::Node* obj);
    // Depth first in child order: a child's whole subtree before its next sibling. Null when none.
    static engine::Node* DFSFindObject(const engine::Transform* parent, std::string_view name);
    static engine::Node* GetPeer(const engine::Node* obj, std::string_view subnode);
    static engine::Node* GetChild(const engine::Transform* transform, std::string_view subnode);
    static std::string GetPathToRoot(const engine::Transform* transform);
    // Stops below parentTran (its name excluded), or at the root when it is no ancestor.
    static std::string GetPathToParent(const engine::Transform* transform,
                                       const engine::Transform* parentTran);
    static void SetLayer(engine::Node* obj, int layer, bool recursive);
    static std::vector<SceneProxy*> FindAllSceneProxy();
    // -1 when no layer is named "UnRender".
    static int GetUnRenderLayer();
    static bool IsNull(const engine::Object* obj) { return obj == nullptr || obj->IsDestroyed(); }

    template <typename T>
    static T* GetChildComponent(const engine::Transform* findTrans, std::string_view uri, bool isLog) {
        const engine::Node* child = ChildForComponent(findTrans, uri, isLog);
        return child != nullptr ? child->GetComponent<T>() : nullptr;
    }
    // The same with the component's type named as scripts name types ("QV.NR.SceneProxy").
    static engine::Component* GetChildComponent(const engine::Transform* findTrans, std::string_view uri,
                                                bool isLog, std::string_view type);

  private:
    // The child at uri, or null, logged when isLog.
    static const engine::Node* ChildForComponent(const engine::Transform* findTrans, std::string_view uri,
                                                 bool isLog);
};

}  // namespace QV
