// How scripts see the preloader: QV.QVFacade.ResPreloader is the preloader, whose operations are its methods;
// QV.ResourcePrealoder's static functions of the same names act on the current preloader and do nothing, or
// answer nil, while there is none. Preload lists are arrays of
// tables with PreloadConfig's fields.
#include "assets/preload/ResourcePrealoder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/detail/ScriptArgs.h"
#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "frame/facade/FacadeManagerBinding.h"

namespace QV {

namespace {

using P = ResourcePrealoder;
using List = std::optional<std::vector<PreloadConfig>>;

const std::vector<PreloadConfig>& Entries(const List& list) {
    static const std::vector<PreloadConfig> none;
    return list ? *list : none;
}

// Each operation acts on the preloader it is given: the handle's (ResPreloader:LoadConfig) or the current
// one (QV.ResourcePrealoder.LoadConfig).
void LoadConfig(P& p, List entries, std::function<void()> complete, std::function<void(float)> process,
                int frameGap) {
    p.LoadConfig(Entries(entries), detail::Scripted(std::move(complete)),
                 detail::Scripted(std::move(process)), frameGap);
}
void UnloadConfig(P& p, List entries, std::function<void()> complete, std::function<void(float)> process,
                  int frameGap) {
    p.UnloadConfig(Entries(entries), detail::Scripted(std::move(complete)),
                   detail::Scripted(std::move(process)), frameGap);
}
void UnloadAll(P& p) {
    p.UnloadAll();
}
engine::Node* CreateGameObject(P& p, const std::string& path) {
    return p.CreateGameObject(path);
}
engine::Node* CreateGameObjectToParent(P& p, const std::string& path, engine::Node* parent) {
    return p.CreateGameObjectToParent(path, parent);
}
void LoadAsset(P& p, const std::string& path, std::function<void(engine::Object*)> callback) {
    p.LoadAsset(path, detail::Scripted(std::move(callback)));
}
void DestroyObject(P& p, engine::Node* instance) {
    p.DestroyObject(instance);
}
void DelayDestroy(P& p, engine::Node* instance, int frames) {
    p.DelayDestroy(instance, frames);
}
void UpdateDelayDesList(P& p) {
    p.UpdateDelayDesList();
}

}  // namespace

void WrapResourcePrealoder(binding::LuaEnv& env) {
    binding::ClassBinder<P> binder(env, "QV.ResourcePrealoder");
    binder
        .StaticProperty("Resroot",
                        []() -> engine::Node* {
                            P* p = P::Instance();
                            return p != nullptr ? p->Resroot() : nullptr;
                        })
        .Property("Resroot", [](P& p) { return p.Resroot(); });
    BindOperation(binder, "LoadConfig", &LoadConfig);
    BindOperation(binder, "UnloadConfig", &UnloadConfig);
    BindOperation(binder, "UnloadAll", &UnloadAll);
    BindOperation(binder, "CreateGameObject", &CreateGameObject);
    BindOperation(binder, "CreateGameObjectToParent", &CreateGameObjectToParent);
    BindOperation(binder, "LoadAsset", &LoadAsset);
    BindOperation(binder, "DestroyObject", &DestroyObject);
    BindOperation(binder, "DelayDestroy", &DelayDestroy);
    BindOperation(binder, "UpdateDelayDesList", &UpdateDelayDesList);
    BindFacadeField(env, binder, "ResPreloader");
}

}  // namespace QV
