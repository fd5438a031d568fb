// How scripts see the menu and scene services: the static facades MenuManagerWrapper and SceneManagerLua.
// A menu configuration is a script table with "panelName" and "policy"; callbacks are script functions.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "ui/menu/MenuManager.h"
#include "ui/menu/SceneManager.h"

namespace QV::UIFramework {

namespace {

// Wraps a script function as a SceneManager function. Copies of the returned std::function share
// one LuaFunction through the shared pointer, and it lives until the last copy is dropped.
SceneManager::Function SceneFunction(binding::LuaFunction fn) {
    // A missing script function becomes an empty std::function, which SceneManager accepts and
    // skips.
    if (!fn) return nullptr;
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    return [held](bool succeeded) { held->Call(succeeded); };
}

}  // namespace

// Registers the two facades with the script environment as static functions. Each lambda turns
// script values into C++ ones and forwards them; nothing is kept here beyond the callbacks handed
// on.
void WrapMenuManager(binding::LuaEnv& env) {
    binding::ClassBinder<MenuManagerWrapper>(env, "QV.UIFramework.MenuManagerWrapper")
        .StaticFunction("LoadMenu",
                        [](const std::string& name, engine::Node* root, int sortOrder,
                           binding::LuaTable config, binding::LuaFunction callback) {
                            MenuManager::MenuConfig read;
                            // Without a table the configuration keeps MenuConfig's defaults; with
                            // one, a missing "panelName" leaves the name unset and a missing
                            // "policy" gives 0.
                            if (config) {
                                read.panelName = config.Get<std::optional<std::string>>("panelName");
                                read.policy = config.Get<std::optional<int>>("policy").value_or(0);
                            }
                            MenuManager::Callback done;
                            // Without a script callback, done stays empty and is passed on that
                            // way.
                            if (callback) {
                                auto held = std::make_shared<binding::LuaFunction>(std::move(callback));
                                done = [held](engine::Node* panel) { held->Call(panel); };
                            }
                            MenuManagerWrapper::LoadMenu(name, root, sortOrder, read, std::move(done));
                        })
        .StaticFunction("ReleaseMenu", [](const std::string& name) { MenuManagerWrapper::ReleaseMenu(name); })
        .StaticFunction("ResortMenuOrder", [](const std::string& name, int sortOrder) {
            MenuManagerWrapper::ResortMenuOrder(name, sortOrder);
        });

    binding::ClassBinder<SceneManagerLua>(env, "QV.UIFramework.SceneManagerLua")
        .StaticFunction("LoadScene",
                        [](const std::string& path, binding::LuaFunction fn) {
                            // This reaches SceneManager with the Single mode, the next one with
                            // Additive; the mode matters only when the path has no record yet.
                            SceneManagerLua::LoadScene(path, SceneFunction(std::move(fn)));
                        })
        .StaticFunction("LoadSceneAdditive",
                        [](const std::string& path, binding::LuaFunction fn) {
                            SceneManagerLua::LoadSceneAdditive(path, SceneFunction(std::move(fn)));
                        })
        .StaticFunction("UnLoadScene", [](const std::string& path, binding::LuaFunction fn) {
            SceneManagerLua::UnLoadScene(path, SceneFunction(std::move(fn)));
        });
}

}  // namespace QV::UIFramework
