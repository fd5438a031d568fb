/*
 * Keeps deactivated instances of one template on a stack, so that an object given back can be
 * reused instead of built again. Allocate pops the newest live instance or instantiates one, then
 * activates it; Recycle parks an instance again or destroys it. Instances in use are not tracked,
 * so Clear reaches only the parked ones.
 */
#include "frame/pool/GameObjectPool.h"

#include <algorithm>
#include <string>

#include "engine/content/Template.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {

// The name instances carry: the template's top node's, or the node's own.
std::string TemplateName(engine::Object* prefab) {
    if (auto* node = dynamic_cast<engine::Node*>(prefab)) return node->Name();
    const engine::Template* tmpl = engine::TemplateAssets::Of(prefab);
    return tmpl != nullptr ? tmpl->Root().name : std::string();
}

}  // namespace

bool GameObjectPool::IsTemplate(engine::Object* prefab) {
    return dynamic_cast<engine::Node*>(prefab) != nullptr || engine::TemplateAssets::Of(prefab) != nullptr;
}

bool GameObjectPool::IsInterfaceTemplate(engine::Object* prefab) {
    if (prefab == nullptr || prefab->IsDestroyed()) return false;
    if (auto* node = dynamic_cast<engine::Node*>(prefab)) return engine::RectTransform::Of(node) != nullptr;
    const engine::Template* tmpl = engine::TemplateAssets::Of(prefab);
    return tmpl != nullptr && tmpl->Root().rect.has_value();
}

GameObjectPool::GameObjectPool(std::string name, engine::Object* prefab, int initCount, int max,
                               engine::Node* root)
    : maxSize(std::max(max, 0)),
      poolSize(initCount),
      poolName(std::move(name)),
      poolRoot(root),
      poolObjectPrefab(prefab) {
    // The clamp of maxSize to 0 matters here: a negative value cast to size_t would ask for a huge
    // reserve.
    availableObjStack.reserve(static_cast<size_t>(maxSize));
    for (int i = 0; i < initCount; ++i)
        if (engine::Node* obj = NewObjectInstance()) AddObjectToPool(obj);
}

engine::Node* GameObjectPool::NewObjectInstance(engine::Node* parent) {
    engine::Object* prefab = poolObjectPrefab.Get();
    if (prefab == nullptr) return nullptr;
    engine::Node* obj = engine::TemplateAssets::Instantiate(prefab, parent, false);
    if (obj != nullptr)
        obj->SetName(TemplateName(prefab));  // no "(Clone)": instances carry the template's name
    return obj;
}

// Shared by the constructor, Allocate() and Recycle. The size limit is checked in Recycle, not
// here.
void GameObjectPool::AddObjectToPool(engine::Node* obj) {
    SetGOActive(obj, false);
    availableObjStack.emplace_back(obj);
    obj->SetParent(poolRoot.Get(), false);
}

engine::Node* GameObjectPool::GetAvailableObj() {
    // Parked instances destroyed by someone else are dropped rather than handed out.
    while (!availableObjStack.empty()) {
        engine::Node* obj = availableObjStack.back().Get();
        availableObjStack.pop_back();
        if (obj != nullptr) return obj;
    }
    return nullptr;
}

void GameObjectPool::SetGOActive(engine::Node* obj, bool active) {
    obj->SetActive(active);
}

engine::Node* GameObjectPool::Allocate(engine::Node* parent) {
    engine::Node* obj = GetAvailableObj();
    if (obj != nullptr) {
        // An instance already under the wanted parent keeps its place among the siblings.
        if (obj->Parent() != parent) obj->SetParent(parent, true);
    } else {
        obj = NewObjectInstance(parent);
        if (obj == nullptr) return nullptr;
    }
    SetGOActive(obj, true);
    return obj;
}

engine::Node* GameObjectPool::Allocate() {
    engine::Node* obj = GetAvailableObj();
    if (obj == nullptr) {
        engine::Node* made = NewObjectInstance();
        if (made == nullptr) return nullptr;
        // The new instance is parked and popped at once, so it leaves by the same path as a reused
        // one. The stack was empty, so the pop returns this very instance, even with a maxSize of
        // 0.
        AddObjectToPool(made);
        obj = GetAvailableObj();
    }
    obj->SetParent(nullptr, true);
    SetGOActive(obj, true);
    return obj;
}

void GameObjectPool::Recycle(const std::string& name, engine::Node* obj) {
    if (name != poolName) {
        // The object is left as it was, neither parked nor destroyed, so it stays with the caller.
        QVLog::LogError("Trying to add object to incorrect pool " + poolName + " ");
        return;
    }
    if (obj == nullptr) return;
    const auto parked =
        std::find_if(availableObjStack.begin(), availableObjStack.end(),
                     [obj](const engine::Ref<engine::Node>& ref) { return ref.Get() == obj; });
    if (parked != availableObjStack.end()) {
        // Parking it twice would hand the same instance out twice later.
        QVLog::LogWarning("[GameObjectPool] Object " + obj->Name() + " is already in pool " + poolName);
        return;
    }
    // With maxSize 2 and two instances parked, a third one is destroyed; with maxSize 0 each
    // returned instance is.
    if (static_cast<int>(availableObjStack.size()) >= maxSize) {
        engine::Destroy(obj);
        return;
    }
    AddObjectToPool(obj);
}

void GameObjectPool::Clear() {
    // Instances destroyed elsewhere read as null and are skipped.
    for (const engine::Ref<engine::Node>& ref : availableObjStack)
        if (engine::Node* obj = ref.Get()) engine::Destroy(obj);
    availableObjStack.clear();
    // From here on NewObjectInstance finds no template, so both forms of Allocate return null
    // unless instances are parked again.
    poolObjectPrefab.Reset();
}

}  // namespace QV
