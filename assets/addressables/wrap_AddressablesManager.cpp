// How scripts see the addressable front door: QV.AddressablesManager's static operations, its result
// records, engine.Type values (engine.Type.Find(assembly, name)) to pass as requested types, and the loaded
// assets' text (engine.Asset's "text").
#include "assets/addressables/AddressablesManager.h"

#include <memory>
#include <string>

#include "assets/detail/ScriptArgs.h"
#include "binding/ClassBinder.h"
#include "engine/core/Asset.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

namespace {

// Types live for the process: the script's handle owns nothing.
std::shared_ptr<engine::Type> TypeValue(const engine::Type* type) {
    // A null type stays a null handle, so scripts can test the result of Find instead of receiving
    // a handle wrapped around nothing.
    if (type == nullptr) return nullptr;
    // The empty deleter makes dropping the last script handle a no-op; a default one would delete
    // a registered type. Each call builds a separate shared_ptr, so two handles to one type share
    // the address but no count. The const_cast only fits the pointer to the bound class, whose
    // properties here read through a const reference.
    return std::shared_ptr<engine::Type>(const_cast<engine::Type*>(type), [](engine::Type*) {});
}

// The reverse of TypeValue. The raw pointer may outlive the script's handle because the type
// itself is never freed, and an empty handle becomes a null type.
const engine::Type* FromScript(const std::shared_ptr<engine::Type>& type) {
    return type.get();
}

}  // namespace

// Registers the classes with one script environment. Operations that M overloads get one script
// name for each form, and lambdas choose the C++ overload; functions that need no conversion are
// bound by address.
void WrapAddressablesManager(binding::LuaEnv& env) {
    using M = AddressablesManager;
    // Scripts get no way to build a type: they look one up with Find or take one of the four
    // ready-made ones, and both routes go through TypeValue.
    binding::ClassBinder<engine::Type>(env, "engine.Type")
        .Property("AssemblyName", [](const engine::Type& t) { return t.AssemblyName(); })
        .Property("FullName", [](const engine::Type& t) { return t.FullName(); })
        .StaticFunction("Find",
                        [](const std::string& assembly, const std::string& name) {
                            return TypeValue(engine::TypeRegistry::Find(assembly, name));
                        })
        .StaticProperty("Object", [] { return TypeValue(engine::EngineTypes::Object()); })
        .StaticProperty("TextAsset", [] { return TypeValue(engine::EngineTypes::TextAsset()); })
        .StaticProperty("Sprite", [] { return TypeValue(engine::EngineTypes::Sprite()); })
        .StaticProperty("Template", [] { return TypeValue(engine::EngineTypes::Template()); });

    // Carries no members of its own, but serves as the base that engine.Asset names below, and
    // ReleaseAssetObject takes its argument as this class.
    binding::ClassBinder<engine::Object>(env, "engine.Object");
    // The text is copied into a std::string, so the script's value doesn't depend on the asset
    // staying loaded.
    binding::ClassBinder<engine::Asset>(env, "engine.Asset")
        .Base<engine::Object>()
        .Property("text", [](const engine::Asset& a) { return std::string(a.Text()); });

    // Callbacks coming from scripts pass through detail::Scripted before M receives them; a new
    // binding that takes a callback should do the same. Paths are optional strings, so a missing
    // path reaches M as an empty optional, distinct from an empty string.
    binding::ClassBinder<M>(env, "QV.AddressablesManager")
        .StaticProperty("InvalidHandleId", [] { return M::InvalidHandleId; })
        .StaticProperty("CatalogBinaryLocation", [] { return std::string(M::CatalogBinaryLocation); })
        .StaticProperty("CatalogLocation", [] { return std::string(M::CatalogLocation); })
        .StaticFunction("Init", [](std::function<void()> cb) { M::Init(detail::Scripted(std::move(cb))); })
        .StaticFunction("UpdateCatalog",
                        [](std::function<void()> cb) { M::UpdateCatalog(detail::Scripted(std::move(cb))); })
        .StaticFunction("Update", &M::Update)
        .StaticFunction("GetAssetPath", [](std::optional<std::string> path) { return M::GetAssetPath(path); })
        .StaticFunction("LoadAssetSync",
                        [](std::optional<std::string> path, std::shared_ptr<engine::Type> type) {
                            // An omitted type travels on as a null pointer, and LoadAssetSync
                            // decides what that means.
                            return M::LoadAssetSync(path, FromScript(type));
                        })
        .StaticFunction(
            "LoadAssetAsync",
            [](std::optional<std::string> path, M::AssetCallback cb, std::shared_ptr<engine::Type> type) {
                // The script passes the callback before the type, in the same order as the C++
                // call; swapping them here would break existing scripts.
                return M::LoadAssetAsync(path, detail::Scripted(std::move(cb)), FromScript(type));
            })
        .StaticFunction("ReleaseAsset", [](int64_t id) { M::ReleaseAsset(id); })
        .StaticFunction("ReleaseAssetObject", [](engine::Object* asset) { M::ReleaseAsset(asset); })
        .StaticFunction("ReleaseAllAssets", &M::ReleaseAllAssets)
        .StaticFunction("InstantiateAsync",
                        [](std::optional<std::string> path, M::GameObjectCallback cb) {
                            // Only the form without a parent; the overload with a parent and a
                            // world-space flag is bound as InstantiateAsyncUnder.
                            return M::InstantiateAsync(path, detail::Scripted(std::move(cb)));
                        })
        .StaticFunction("InstantiateAsyncUnder",
                        [](std::optional<std::string> path, engine::Node* parent, bool worldSpace,
                           M::GameObjectCallback cb) {
                            return M::InstantiateAsync(path, parent, worldSpace,
                                                       detail::Scripted(std::move(cb)));
                        })
        .StaticFunction("InstantiateSync",
                        [](std::optional<std::string> path) { return M::InstantiateSync(path); })
        .StaticFunction("ReleaseGameObject", [](int64_t id) { M::ReleaseGameObject(id); })
        .StaticFunction("ReleaseGameObjectInstance", [](engine::Node* node) { M::ReleaseGameObject(node); })
        .StaticFunction("ReleaseAllGameObjects", &M::ReleaseAllGameObjects)
        .StaticFunction("LoadSceneSingle",
                        [](std::optional<std::string> path, M::SceneCallback completed,
                           M::ProgressCallback progress, bool activateOnLoad, int priority) {
                            // The completion and progress callbacks are wrapped separately, so
                            // each can be given without the other. The activation flag and the
                            // priority pass through unchanged.
                            return M::LoadSceneSingle(path, detail::Scripted(std::move(completed)),
                                                      detail::Scripted(std::move(progress)), activateOnLoad,
                                                      priority);
                        })
        .StaticFunction("LoadSceneAdditive",
                        [](std::optional<std::string> path, M::SceneCallback completed,
                           M::ProgressCallback progress, bool activateOnLoad, int priority) {
                            // Takes the same five arguments in the same order as LoadSceneSingle,
                            // so a script can switch modes by changing the name alone.
                            return M::LoadSceneAdditive(path, detail::Scripted(std::move(completed)),
                                                        detail::Scripted(std::move(progress)), activateOnLoad,
                                                        priority);
                        })
        .StaticFunction("ReleaseScene",
                        [](int64_t id, M::ReleaseSceneCallback cb) {
                            // The binding returns nothing, so anything the release reports reaches
                            // the script through the callback.
                            M::ReleaseScene(id, detail::Scripted(std::move(cb)));
                        })
        .StaticFunction("ReleaseAllScenes", &M::ReleaseAllScenes)
        .StaticFunction("Release", &M::Release);
}

}  // namespace QV
