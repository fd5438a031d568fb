// How scripts see the resource manager: QV.QVFacade.ResMgr is the manager, whose operations are its methods
// (ResMgr:LoadAsync(...)); QV.ResourceManager's static functions of the same names act on the current
// manager and do nothing, or answer nil, while there is none.
#include "assets/resource/ResourceManager.h"

#include <functional>
#include <memory>
#include <string>

#include "assets/detail/ScriptArgs.h"
#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "frame/facade/FacadeManagerBinding.h"

namespace QV {

namespace {

using RM = ResourceManager;
using detail::PathOrId;
using TypeArg = std::shared_ptr<engine::Type>;
using AssetFn = std::function<void(std::string, engine::Object*)>;
using SceneFn = std::function<void(SceneProxy*, int)>;
using ProgressFn = std::function<void(float)>;
using StatusFn = std::function<void(int)>;

// An empty script function becomes an empty callback. Wrapped in the lambda it would count as set,
// and the manager could no longer tell that the script wants no answer.
ResourceManager::AssetCallback Asset(AssetFn fn) {
    if (!fn) return {};
    return [fn = detail::Scripted(std::move(fn))](const std::string& path, engine::Object* asset) {
        fn(path, asset);
    };
}
// Scripts get the status as its plain enum number, since SceneFn takes an int. As with Asset, no
// function gives no callback.
SceneObject::Completion Scene(SceneFn fn) {
    if (!fn) return {};
    return [fn = detail::Scripted(std::move(fn))](SceneProxy* proxy, engine::OperationStatus status) {
        fn(proxy, static_cast<int>(status));
    };
}
// The unload form of Scene: the same number for the status, but no proxy to hand over.
SceneObject::UnloadCompletion Status(StatusFn fn) {
    if (!fn) return {};
    return [fn = detail::Scripted(std::move(fn))](engine::OperationStatus status) {
        fn(static_cast<int>(status));
    };
}
// Any number but Additive's gives Single, so a stray value from a script never reaches the engine
// as an enum value it does not have.
engine::LoadMode Mode(int mode) {
    return mode == static_cast<int>(engine::LoadMode::Additive) ? engine::LoadMode::Additive
                                                                : engine::LoadMode::Single;
}

// Each operation acts on the manager it is given: the handle's (ResMgr:LoadAsync) or the current one
// (QV.ResourceManager.LoadAsync).
void LoadAsync(RM& rm, PathOrId at, TypeArg type, AssetFn callback) {
    // A script passes either an id or a path in the same argument; the test picks the manager's
    // overload. The callback is moved in both branches, but only one of them runs.
    if (at.IsId())
        rm.LoadAsync(at.Id(), type.get(), Asset(std::move(callback)));
    else
        rm.LoadAsync(at.Path(), type.get(), Asset(std::move(callback)));
}
engine::Object* LoadSync(RM& rm, PathOrId at, TypeArg type) {
    return at.IsId() ? rm.LoadSync(at.Id(), type.get()) : rm.LoadSync(at.Path(), type.get());
}
void Unload(RM& rm, PathOrId at) {
    at.IsId() ? rm.Unload(at.Id()) : rm.Unload(at.Path());
}
void RemoveAsset(RM& rm, const std::string& path) {
    rm.RemoveAsset(path);
}
void RemoveScene(RM& rm, const std::string& path) {
    rm.RemoveScene(path);
}
void LoadAsyncAndInstaniate(RM& rm, PathOrId at, AssetFn callback) {
    if (at.IsId())
        rm.LoadAsyncAndInstaniate(at.Id(), Asset(std::move(callback)));
    else
        rm.LoadAsyncAndInstaniate(at.Path(), Asset(std::move(callback)));
}
engine::Node* GetInstanceObj(RM& rm, PathOrId at, engine::Node* parent) {
    // A parent given along with an id is therefore ignored. With a path, a null parent picks the
    // overload without one instead of being passed on.
    if (at.IsId()) return rm.GetInstanceObj(at.Id());  // ids have no parent form
    return parent != nullptr ? rm.GetInstanceObj(at.Path(), parent) : rm.GetInstanceObj(at.Path());
}
engine::Object* GetObject(RM& rm, const std::string& path) {
    return rm.GetObject(path);
}
// The progress function needs no converting lambda, as both sides take a float; the completion
// goes through Scene for its status and the mode number through Mode.
void LoadSceneByPath(RM& rm, const std::string& path, SceneFn completion, ProgressFn progress, int mode) {
    rm.LoadSceneByPath(path, Scene(std::move(completion)), detail::Scripted(std::move(progress)), Mode(mode));
}
void LoadSceneByAssetID(RM& rm, int id, SceneFn completion, ProgressFn progress, int mode) {
    rm.LoadSceneByAssetID(id, Scene(std::move(completion)), detail::Scripted(std::move(progress)),
                          Mode(mode));
}
void UnloadSceneByAssetPath(RM& rm, const std::string& path, StatusFn completion) {
    rm.UnloadSceneByAssetPath(path, Status(std::move(completion)));
}
void UnloadSceneByAssetID(RM& rm, int id, StatusFn completion) {
    rm.UnloadSceneByAssetID(id, Status(std::move(completion)));
}
// Takes a pointer, unlike the operations, because a path's name comes from a static function and
// needs no manager. Only an id has to be looked up in one, and gives an empty string while there
// is none.
std::string GetAssetName(RM* rm, const PathOrId& at) {
    if (!at.IsId()) return RM::GetAssetName(at.Path());
    return rm != nullptr ? rm->GetAssetName(at.Id()) : std::string();
}
void LoadText(RM& rm, const std::string& url, std::function<void(std::string)> callback) {
    // Stays empty when the script gave no function, so the manager receives an unset callback and
    // not a wrapper round nothing.
    RM::TextCallback cb;
    if (callback)
        cb = [callback = detail::Scripted(std::move(callback))](const std::string& text) { callback(text); };
    rm.LoadText(url, std::move(cb));
}

}  // namespace

// Puts the class into the script environment. GetAssetPath and GetAssetName are bound by hand in
// both forms because they can answer without a manager; the method form of GetAssetPath takes the
// manager only to fit the call and ignores it.
void WrapResourceManager(binding::LuaEnv& env) {
    binding::ClassBinder<RM> binder(env, "QV.ResourceManager");
    binder.StaticProperty("BundleMissingKey", [] { return std::string(RM::BundleMissingKey); })
        .StaticProperty("GameObjectType", [] { return detail::TypeValue(RM::GameObjectType()); })
        .StaticFunction("GetAssetPath", [](const std::string& path) { return RM::GetAssetPath(path); })
        .Method("GetAssetPath", [](const RM&, const std::string& path) { return RM::GetAssetPath(path); })
        .StaticFunction("GetAssetName", [](PathOrId at) { return GetAssetName(RM::Instance(), at); })
        .Method("GetAssetName", [](RM& rm, PathOrId at) { return GetAssetName(&rm, at); });
    // The functions bound from here on take the manager as their first parameter, which is what
    // lets one function serve both the method and the static form.
    BindOperation(binder, "LoadAsync", &LoadAsync);
    BindOperation(binder, "LoadSync", &LoadSync);
    BindOperation(binder, "Unload", &Unload);
    BindOperation(binder, "RemoveAsset", &RemoveAsset);
    BindOperation(binder, "RemoveScene", &RemoveScene);
    BindOperation(binder, "LoadAsyncAndInstaniate", &LoadAsyncAndInstaniate);
    BindOperation(binder, "GetInstanceObj", &GetInstanceObj);
    BindOperation(binder, "GetObject", &GetObject);
    BindOperation(binder, "LoadSceneByPath", &LoadSceneByPath);
    BindOperation(binder, "LoadSceneByAssetID", &LoadSceneByAssetID);
    BindOperation(binder, "UnloadSceneByAssetPath", &UnloadSceneByAssetPath);
    BindOperation(binder, "UnloadSceneByAssetID", &UnloadSceneByAssetID);
    BindOperation(binder, "LoadText", &LoadText);
    BindFacadeField(env, binder, "ResMgr");
}

}  // namespace QV
