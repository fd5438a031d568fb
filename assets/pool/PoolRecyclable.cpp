/*
 * Hands out instances of a template from a stack kept under the template's id, and copies the
 * template when nothing usable waits there. Each instance handed out is recorded against that id,
 * and SetPoolsObj needs the record to find the stack: with template 7 and instance 42, the record
 * 42 -> 7 sends 42 back to stack 7.
 */
#include "assets/pool/PoolRecyclable.h"

#include <algorithm>

#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace QV {

namespace {

// The interface's rule for hiding a pooled instance: out of view, still active (qv_assets is below the
// interface library, so the rule is kept here).
void HideOutOfView(engine::Node* instance) {
    instance->GetTransform().SetLocalPosition(PoolRecyclable::kHiddenPosition);
}

}  // namespace

engine::Node* PoolRecyclable::GetPoolsObj(engine::Object* prefab, engine::Node* parent) {
    if (prefab == nullptr || prefab->IsDestroyed()) return nullptr;
    const int64_t key = prefab->InstanceId();
    Stack& stack = StackOf(key);
    engine::Node* instance = nullptr;
    if (!stack.empty()) {
        instance = stack.back().Get();
        stack.pop_back();
    }
    // Reached with an empty stack, and also when the popped reference gives null. Scale and
    // position are reset only for the fresh copy, so a reused instance is still at the hidden
    // position when it is returned.
    if (instance == nullptr) {
        instance = engine::TemplateAssets::Instantiate(prefab, parent);
        if (instance == nullptr) return nullptr;
        instance->GetTransform().SetLocalScale(glm::vec3(1.0f));
        instance->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    }
    // A reused instance already has its record, which try_emplace leaves as it is.
    activeObjPoolDic.try_emplace(instance->InstanceId(), key);
    return instance;
}

bool PoolRecyclable::HasObjInPool(engine::Object* prefab) {
    if (prefab == nullptr) return false;
    return !StackOf(prefab->InstanceId()).empty();
}

bool PoolRecyclable::HasItemsInPoolByInstance(engine::Node* instance) {
    if (instance == nullptr) return false;
    const auto made = activeObjPoolDic.find(instance->InstanceId());
    if (made == activeObjPoolDic.end()) return false;
    return !StackOf(made->second).empty();
}

void PoolRecyclable::SetPoolsObj(engine::Node* instance) {
    if (instance == nullptr) return;
    const auto made = activeObjPoolDic.find(instance->InstanceId());
    if (made == activeObjPoolDic.end()) return;
    Stack& stack = StackOf(made->second);
    // Stacked twice, one instance would later go to two users.
    if (std::any_of(stack.begin(), stack.end(),
                    [&](const auto& waiting) { return waiting.Get() == instance; }))
        return;
    stack.emplace_back(instance);
    HideOutOfView(instance);
}

}  // namespace QV
