// How scripts see template preparation: QV.PrefabManagerLua's static operations and engine.AssetReference.
// A template argument is an asset reference, a path string, or any other value, which PreparePrefab hands
// straight back to the function.
#include "assets/pool/PrefabManagerLua.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <lua.hpp>

#include "assets/detail/ScriptArgs.h"
#include "assets/pool/PrefabManager.h"
#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "binding/LuaStack.h"
#include "engine/addressables/AssetReference.h"
#include "engine/core/Node.h"

namespace QV::detail {

// At most one of the three holds something: a reference, a path or another value. For nil, the
// first two stay empty and other holds std::monostate.
struct TemplateArg {
    std::shared_ptr<engine::AssetReference> reference;
    std::optional<std::string> path;
    // Any other value, kept to be handed back.
    std::variant<std::monostate, bool, int64_t, double, binding::LuaTable, binding::LuaFunction> other;
};

}  // namespace QV::detail

namespace binding {

template <>
struct Stack<QV::detail::TemplateArg> {
    // Goes by the value's own Lua type, without converting between strings and numbers: "12" is a
    // path, while 12 is a number to hand back.
    static QV::detail::TemplateArg Get(lua_State* L, int index) {
        QV::detail::TemplateArg arg;
        switch (lua_type(L, index)) {
            case LUA_TSTRING:
                arg.path = Stack<std::string>::Get(L, index);
                break;
            case LUA_TBOOLEAN:
                arg.other = lua_toboolean(L, index) != 0;
                break;
            case LUA_TNUMBER:
                // The two number kinds are kept apart: 3 is stored as int64_t and 3.0 as double,
                // so a large integer loses no digits by passing through a double.
                if (lua_isinteger(L, index))
                    arg.other = static_cast<int64_t>(lua_tointeger(L, index));
                else
                    arg.other = static_cast<double>(lua_tonumber(L, index));
                break;
            case LUA_TTABLE:
                arg.other = LuaTable::FromStack(L, index);
                break;
            case LUA_TFUNCTION:
                arg.other = LuaFunction::FromStack(L, index);
                break;
            case LUA_TUSERDATA:
                // Userdata that is not an AssetReference is refused. The first error is replaced
                // by one that also names the other kinds of value this argument takes.
                try {
                    arg.reference = Stack<std::shared_ptr<engine::AssetReference>>::Get(L, index);
                } catch (const detail::TypeError&) {
                    detail::ThrowTypeError(L, index,
                                           "engine.AssetReference, string, number, boolean or table");
                }
                break;
            // An absent argument ends here too, since lua_type gives LUA_TNONE for it, and is
            // treated as nil.
            default:
                break;  // nil
        }
        return arg;
    }
};

}  // namespace binding

namespace QV {

namespace {

using detail::TemplateArg;
using Fn = std::shared_ptr<binding::LuaFunction>;

// Copying a std::function copies its target; with a shared pointer as the target's capture, those
// copies use one LuaFunction. A missing function becomes null, which the callers test.
Fn Share(binding::LuaFunction function) {
    if (!function) return nullptr;
    return std::make_shared<binding::LuaFunction>(std::move(function));
}

// Without a script function the result is an empty std::function, which the loading code tests
// before calling, so the request still runs and simply has no answer.
PrefabManager::Function ObjectAnswer(const Fn& function) {
    if (!function) return {};
    return detail::Scripted(
        PrefabManager::Function([function](engine::Object* prefab) { function->Call(prefab); }));
}

PrefabManagerLua::InstanceFunction InstanceAnswer(const Fn& function) {
    if (!function) return {};
    return detail::Scripted(
        PrefabManagerLua::InstanceFunction([function](engine::Node* instance) { function->Call(instance); }));
}

}  // namespace

void WrapPrefabManagerLua(binding::LuaEnv& env) {
    // Lets scripts build a reference from a string and pass it as a template argument.
    // PrefabManager finds its item again by the same object, not by an equal string.
    binding::ClassBinder<engine::AssetReference>(env, "engine.AssetReference")
        .Constructor<std::string>()
        .Property("RuntimeKey", [](const engine::AssetReference& r) { return r.RuntimeKey(); });

    using L = PrefabManagerLua;
    binding::ClassBinder<L>(env, "QV.PrefabManagerLua")
        .StaticFunction(
            "PreparePrefab",
            [](TemplateArg prefab, binding::LuaFunction function) {
                const Fn fn = Share(std::move(function));
                if (prefab.reference) {
                    PrefabManager::Instance().PreparePrefab(prefab.reference, ObjectAnswer(fn));
                } else if (prefab.path) {
                    PrefabManager::Instance().PreparePrefab(*prefab.path, ObjectAnswer(fn));
                } else if (fn) {
                    // No load is involved, so the function is called before PreparePrefab returns
                    // and no reference is counted. The interpreter cannot have been replaced in
                    // between, so the call needs no Scripted wrapper.
                    std::visit(
                        [&](const auto& value) {
                            // The body is compiled once for each alternative. std::monostate
                            // stands for nil and is passed on as nullptr; the other kinds are
                            // passed as stored.
                            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                                fn->Call(nullptr);
                            else
                                fn->Call(value);
                        },
                        prefab.other);
                }
            })
        .StaticFunction("ReleasePrefab",
                        [](TemplateArg prefab) {
                            // Other values are ignored without an error, which matches
                            // PreparePrefab: they were never counted, so there is no count to
                            // lower.
                            if (prefab.reference)
                                PrefabManager::Instance().ReleasePrefab(prefab.reference);
                            else if (prefab.path)
                                PrefabManager::Instance().ReleasePrefab(*prefab.path);
                        })
        .StaticFunction("LoadPrefab",
                        [](const std::string& path, binding::LuaFunction function) {
                            L::LoadPrefab(path, ObjectAnswer(Share(std::move(function))));
                        })
        .StaticFunction("Instantiate",
                        [](const std::string& path, binding::LuaFunction function) {
                            L::Instantiate(path, InstanceAnswer(Share(std::move(function))));
                        })
        .StaticFunction(
            "InstantiateWithPara",
            [](const std::string& path, binding::LuaTable table, binding::LuaFunction function) {
                L::InstantiatePara para;
                if (table) {
                    para.parent = table.Get<engine::Node*>("parent");
                    // The optional tells an absent key from a given one. A table holding only
                    // position (1, 2, 3) sets that position and keeps the identity rotation.
                    para.position = table.Get<std::optional<glm::vec3>>("position").value_or(para.position);
                    para.rotation = table.Get<std::optional<glm::quat>>("rotation").value_or(para.rotation);
                }
                L::InstantiateWithPara(path, para, InstanceAnswer(Share(std::move(function))));
            })
        .StaticFunction("ResetTransformInfo", [](engine::Node* instance) { L::ResetTransformInfo(instance); })
        .StaticFunction("ReleaseInstance", [](engine::Node* instance) { L::ReleaseInstance(instance); });
}

}  // namespace QV
