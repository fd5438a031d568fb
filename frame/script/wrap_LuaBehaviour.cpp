// How scripts see the script-driven components: QV.UIFramework.LuaBehaviour, QV.LuaBindTable,
// QV.LuaEngineType and QV.UIFramework.LuaFrameworkModule.
#include "frame/script/LuaBehaviour.h"

#include <map>
#include <memory>
#include <string>

#include "binding/ClassBinder.h"
#include "engine/core/TypeRegistry.h"
#include "frame/script/LuaBindTable.h"
#include "frame/script/LuaEngineType.h"
#include "frame/script/LuaFrameworkModule.h"

namespace QV {
namespace {

// A script names a type by its full name; engine types first, then the client's own.
const engine::Type* FindTypeByName(const std::string& name) {
    if (const engine::Type* t = engine::TypeRegistry::Find("engine", name)) return t;
    return engine::TypeRegistry::Find("QV", name);
}

}  // namespace

void WrapLuaBehaviour(binding::LuaEnv& env) {
    LuaEngineType::RectTransformType();  // registers engine.Transform and engine.RectTransform

    // The object's name, read and written as the engine's own field is.
    binding::ClassBinder<engine::Object>(env, "engine.Object")
        .Property("name", &engine::Object::Name, &engine::Object::SetName);
    binding::ClassBinder<engine::Component>(env, "engine.Component").Base<engine::Object>();
    // Opaque to scripts: they read and hand the values back whole.
    binding::ClassBinder<UIFramework::ScriptReference>(env, "QV.UIFramework.ScriptReference");
    binding::ClassBinder<UIFramework::VariableArray>(env, "QV.UIFramework.VariableArray");

    binding::ClassBinder<UIFramework::LuaBehaviour>(env, "QV.UIFramework.LuaBehaviour")
        .Base<engine::Component>()
        .Method("GetMetatable", &UIFramework::LuaBehaviour::GetMetatable)
        .Property("script", &UIFramework::LuaBehaviour::script)
        .Property("variables", &UIFramework::LuaBehaviour::variables);

    binding::ClassBinder<LuaBindTable>(env, "QV.LuaBindTable")
        .Base<engine::Component>()
        .Property("luaScriptPath", &LuaBindTable::luaScriptPath)
        .Property("luaTableName", &LuaBindTable::luaTableName)
        .Method("Bind", &LuaBindTable::Bind);

    binding::ClassBinder<LuaEngineType>(env, "QV.LuaEngineType")
        .StaticFunction("Init",
                        [](const std::map<int32_t, std::string>& typeDic) {
                            std::map<int32_t, const engine::Type*> types;
                            for (const auto& [code, name] : typeDic) types[code] = FindTypeByName(name);
                            LuaEngineType::Init(types);
                        })
        .StaticFunction("GetType", [](int32_t code) {
            const engine::Type* type = LuaEngineType::GetType(code);
            return type ? type->FullName() : std::string();
        });

    using UIFramework::LuaFrameworkModule;
    binding::ClassBinder<LuaFrameworkModule>(env, "QV.UIFramework.LuaFrameworkModule")
        .Constructor<>()
        // The singleton is shared with the foundation root, never owned by the script.
        .StaticProperty(
            "Instance",
            [] { return std::shared_ptr<LuaFrameworkModule>(&LuaFrameworkModule::Instance(), [](auto*) {}); })
        .Method("AddModule", &LuaFrameworkModule::AddModule)
        .Method("RemoveModule", &LuaFrameworkModule::RemoveModule)
        .Method("Update", &LuaFrameworkModule::Update)
        .Method("Shutdown", &LuaFrameworkModule::Shutdown);
}

}  // namespace QV
