/*
 * Finds nodes in the scene graph, spells their paths and applies changes to whole subtrees.
 * Lookups by path go through GetChild, which wraps the transform's Find: GetPeer calls it on the
 * parent, and both component getters reach it through ChildForComponent, which adds the optional
 * error log. The node and transform helpers accept null and answer with null, an empty path or no
 * action.
 */
#include "frame/objects/GameObjectUtil.h"

#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "frame/objects/SceneProxy.h"
#include "frame/script/EngineExtension.h"

namespace QV {

void GameObjectUtil::DestroyGameObjectChildren(engine::Node* obj) {
    if (obj == nullptr) return;
    // Ends only because each pass detaches the front child: destruction waits for the end of the
    // frame, so without SetParent the same child would stay at the front and the loop would never
    // finish. The list is read afresh each time, since it shrinks under the loop.
    while (!obj->Children().empty()) {
        engine::Node* child = obj->Children().front();
        engine::Destroy(child);
        child->SetParent(nullptr, true);
    }
}

engine::Node* GameObjectUtil::DFSFindObject(const engine::Transform* parent, std::string_view name) {
    if (parent == nullptr) return nullptr;
    for (engine::Node* child : parent->GetNode()->Children()) {
        // The parent itself is not tested, and the name must match exactly.
        if (child->Name() == name) return child;
        if (engine::Node* found = DFSFindObject(&child->GetTransform(), name)) return found;
    }
    return nullptr;
}

// Searches from the parent, so obj itself can be the answer; a node without a parent has no peers
// here.
engine::Node* GameObjectUtil::GetPeer(const engine::Node* obj, std::string_view subnode) {
    if (obj == nullptr || obj->Parent() == nullptr) return nullptr;
    return GetChild(&obj->Parent()->GetTransform(), subnode);
}

engine::Node* GameObjectUtil::GetChild(const engine::Transform* transform, std::string_view subnode) {
    if (transform == nullptr) return nullptr;
    const engine::Transform* found = transform->Find(subnode);
    return found == nullptr ? nullptr : found->GetNode();
}

std::string GameObjectUtil::GetPathToRoot(const engine::Transform* transform) {
    return GetPathToParent(transform, nullptr);
}

std::string GameObjectUtil::GetPathToParent(const engine::Transform* transform,
                                            const engine::Transform* parentTran) {
    // Filled from the node upwards and read back in reverse. For Text under Button under Panel it
    // holds Text, Button, Panel and gives "Panel/Button/Text", or "Button/Text" with Panel as
    // parentTran. A null transform, or one equal to parentTran, gives an empty path.
    std::vector<const engine::Transform*> chain;
    for (const engine::Transform* t = transform; t != nullptr && t != parentTran; t = t->Parent())
        chain.push_back(t);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->GetNode()->Name();
    }
    return path;
}

void GameObjectUtil::SetLayer(engine::Node* obj, int layer, bool recursive) {
    if (obj == nullptr) return;
    obj->SetLayer(layer);
    if (!recursive) return;
    for (engine::Node* child : obj->Children()) SetLayer(child, layer, true);
}

std::vector<SceneProxy*> GameObjectUtil::FindAllSceneProxy() {
    return engine::World::Current().FindAll<SceneProxy>(false);
}

const engine::Node* GameObjectUtil::ChildForComponent(const engine::Transform* findTrans,
                                                      std::string_view uri, bool isLog) {
    const engine::Node* child = GetChild(findTrans, uri);
    if (child == nullptr && isLog)
        QVLog::LogError("[GameObjectUtil:GetChildComponent] Get Child Error: " + std::string(uri));
    return child;
}

engine::Component* GameObjectUtil::GetChildComponent(const engine::Transform* findTrans, std::string_view uri,
                                                     bool isLog, std::string_view type) {
    const engine::Node* child = ChildForComponent(findTrans, uri, isLog);
    return child != nullptr ? UIFramework::Binding::EngineExtension::ComponentOfTypeName(*child, type)
                            : nullptr;
}

int GameObjectUtil::GetUnRenderLayer() {
    return engine::LayerMask::NameToLayer("UnRender");
}

}  // namespace QV
