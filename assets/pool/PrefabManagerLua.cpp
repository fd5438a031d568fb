/*
 * Runs addressable loads and instantiations and passes the result to a function on completion.
 * These calls go straight to Addressables, so they neither share PrefabManager's items nor change
 * its counts. Both ways of instantiating answer through AnswerInstance, and ReleaseInstance is the
 * way to give such an instance back.
 */
#include "assets/pool/PrefabManagerLua.h"

#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"

namespace QV {

namespace {

void AnswerInstance(const engine::OperationHandle& handle, PrefabManagerLua::InstanceFunction function) {
    handle.OnCompleted([function = std::move(function)](const engine::OperationHandle& done) {
        if (function) function(done.Result().Get<engine::Node>());
    });
}

}  // namespace

void PrefabManagerLua::LoadPrefab(const std::string& path, ObjectFunction function) {
    engine::Addressables::LoadAssetAsync(engine::ResourceKey(path), engine::EngineTypes::Template())
        .OnCompleted([function = std::move(function)](const engine::OperationHandle& done) {
            if (function) function(done.Result().AsObject().Get());
        });
}

void PrefabManagerLua::Instantiate(const std::string& path, InstanceFunction function) {
    AnswerInstance(engine::Addressables::InstantiateAsync(engine::ResourceKey(path), {}, true),
                   std::move(function));
}

void PrefabManagerLua::InstantiateWithPara(const std::string& path, const InstantiatePara& para,
                                           InstanceFunction function) {
    // Position, rotation and parent travel with the request; nothing here places the instance
    // afterwards.
    const auto parameters = engine::InstantiationParameters::At(para.position, para.rotation, para.parent);
    AnswerInstance(engine::Addressables::InstantiateAsync(engine::ResourceKey(path), parameters, true),
                   std::move(function));
}

void PrefabManagerLua::ResetTransformInfo(engine::Node* instance) {
    if (instance == nullptr) return;
    engine::Transform& t = instance->GetTransform();
    t.SetLocalPosition(glm::vec3(0.0f));
    // glm::quat takes w first, so this is the identity rotation; four zeros would not be a valid
    // rotation.
    t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t.SetLocalScale(glm::vec3(1.0f));
}

void PrefabManagerLua::ReleaseInstance(engine::Node* instance) {
    if (instance == nullptr) return;
    // The destroy runs only when the release reports false, so one call never does both to an
    // instance.
    if (!engine::Addressables::ReleaseInstance(instance)) engine::Destroy(instance);
}

}  // namespace QV
