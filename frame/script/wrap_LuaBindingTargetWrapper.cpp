// How scripts see the binding target wrapper (UIFramework.LuaBindingTargetWrapper) and the helpers of
// EngineExtension, which are methods of engine objects: o:IsNull(), c:GetComponentInParent(name),
// t:GetAutoInjectNode(field, path, type), t:Stretch(), rect setters from separate numbers.
#include "frame/script/LuaBindingTargetWrapper.h"

#include <lua.hpp>
#include <string>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/ui/ScrollRect.h"
#include "frame/script/EngineExtension.h"

namespace QV {
namespace {

using engine::databinding::BoxedValue;
using engine::databinding::TargetProxy;
using UIFramework::LuaBindingTargetWrapper;

// A script value as the facility sees it: integers stay 64-bit, arrays of 2 to 4 numbers are vectors.
BoxedValue ReadBoxed(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNUMBER:
            // The subtype decides, not the value: 3 arrives as int64_t and 3.0 as double.
            if (lua_isinteger(L, index)) return static_cast<int64_t>(lua_tointeger(L, index));
            return static_cast<double>(lua_tonumber(L, index));
        case LUA_TSTRING: {
            size_t size = 0;
            const char* text = lua_tolstring(L, index, &size);
            // Built from the length, so a string with embedded zero bytes arrives whole.
            return std::string(text, size);
        }
        case LUA_TTABLE: {
            // The raw length ignores a __len metamethod. A table of any other length, such as one
            // with only named fields, gives the empty value.
            const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
            if (n < 2 || n > 4) return BoxedValue();
            float v[4] = {};
            for (lua_Integer i = 1; i <= n; ++i) {
                lua_rawgeti(L, index, i);
                // The type is checked because lua_tonumber would also convert numeric strings: {1,
                // "2"} is refused, not read as the vector (1, 2). The element is popped before
                // either way out, so the stack stays level.
                const bool number = lua_type(L, -1) == LUA_TNUMBER;
                v[i - 1] = static_cast<float>(lua_tonumber(L, -1));
                lua_pop(L, 1);
                if (!number) return BoxedValue();
            }
            if (n == 2) return glm::vec2(v[0], v[1]);
            if (n == 3) return glm::vec3(v[0], v[1], v[2]);
            return glm::vec4(v[0], v[1], v[2], v[3]);
        }
        case LUA_TUSERDATA:
            // Only userdata whose bound class is marked as an engine object gives a reference;
            // other userdata becomes the empty value.
            if (binding::detail::Box* box = binding::detail::ToBox(L, index); box && box->cls->engineObject)
                return box->object;
            return BoxedValue();
        default:
            return BoxedValue();
    }
}

// The reverse of ReadBoxed, pushing exactly one Lua value whatever the variant holds. A few
// alternatives are converted first: the empty value becomes nil, a char16_t its numeric code, a
// rectangle a four-part vector of x, y, width and height, and an object reference the pointer it
// holds. The others go through the binder's own conversion for their type, so a new alternative in
// BoxedValue needs either such a conversion or a branch here.
void PushBoxed(lua_State* L, const BoxedValue& value) {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                lua_pushnil(L);
            else if constexpr (std::is_same_v<V, char16_t>)
                lua_pushinteger(L, static_cast<lua_Integer>(v));
            else if constexpr (std::is_same_v<V, engine::Rect>)
                binding::Stack<glm::vec4>::Push(L, glm::vec4(v.x, v.y, v.width, v.height));
            else if constexpr (std::is_same_v<V, engine::Ref<engine::Object>>)
                binding::Stack<engine::Object*>::Push(L, v.Get());
            else
                binding::Stack<V>::Push(L, v);
        },
        value);
}

// The proxy inside a handle; null for anything else.
TargetProxy* ProxyAt(lua_State* L, int index) {
    // Two steps can fail: the value may be no bound object at all, or be one of a class that does
    // not cast to TargetProxy. Callers see null in both cases and decide how to report it.
    binding::detail::Box* box = binding::detail::ToBox(L, index);
    return box ? static_cast<TargetProxy*>(binding::detail::CastBox(box, typeid(TargetProxy))) : nullptr;
}

// Gives printable text for any Lua value, for the log messages below. luaL_tolstring honours
// __tostring and pushes its result, so the text is copied before the pop, after which Lua may
// collect the string.
std::string TextAt(lua_State* L, int index) {
    size_t size = 0;
    const char* text = luaL_tolstring(L, index, &size);
    std::string out(text, size);
    lua_pop(L, 1);
    return out;
}

// Runs body; a C++ exception becomes a Lua error raised after every C++ frame here is gone.
template <typename Body>
int Guarded(lua_State* L, Body body) {
    // lua_error does not return and may leave by a long jump, which skips C++ destructors. The
    // handler therefore only copies the message onto the Lua stack and sets the flag; the error is
    // raised once the exception object and the body's locals are gone. Only types derived from
    // std::exception are converted.
    bool failed = false;
    try {
        return body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        failed = true;
    }
    if (failed) lua_error(L);
    return 0;
}

// Called from scripts as SetTargetValue(proxy, value, flag, extra), returning nothing. Omitted
// trailing arguments are accepted: a missing third reads as false and a missing fourth as the
// empty value.
int SetTargetValue(lua_State* L) {
    return Guarded(L, [L] {
        TargetProxy* proxy = ProxyAt(L, 1);
        if (proxy == nullptr) {
            LuaBindingTargetWrapper::LogNotSettable(TextAt(L, 1));
            return 0;
        }
        LuaBindingTargetWrapper::SetTargetValue(proxy, ReadBoxed(L, 2), lua_toboolean(L, 3) != 0,
                                                ReadBoxed(L, 4));
        return 0;
    });
}

int GetTargetValue(lua_State* L) {
    return Guarded(L, [L] {
        TargetProxy* proxy = ProxyAt(L, 1);
        if (proxy == nullptr) {
            LuaBindingTargetWrapper::LogNotReadable(TextAt(L, 1));
            // The script still gets one result, an explicit nil, so a wrong target reads like a
            // target whose value is empty; only the log tells them apart.
            lua_pushnil(L);
            return 1;
        }
        PushBoxed(L, LuaBindingTargetWrapper::GetTargetValue(proxy));
        return 1;
    });
}

int GetTargetName(lua_State* L) {
    // There is no branch for a wrong target here: the null proxy goes on to the wrapper, which
    // supplies the name for that case too.
    const std::string name = LuaBindingTargetWrapper::GetTargetName(ProxyAt(L, 1));
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

}  // namespace

void WrapLuaBindingTargetWrapper(binding::LuaEnv& env) {
    using UIFramework::Binding::EngineExtension;
    // Scripts get the proxy as a handle with two getters and no setters; values are written
    // through SetTargetValue below.
    binding::ClassBinder<TargetProxy>(env, "UIFramework.TargetProxy")
        .Property("Target", [](const TargetProxy& p) { return p.Target(); })
        .Property("MemberName", [](const TargetProxy& p) { return p.MemberName(); });

    binding::ClassBinder<LuaBindingTargetWrapper>(env, "UIFramework.LuaBindingTargetWrapper")
        .StaticFunction("PreWarmWrapper", &LuaBindingTargetWrapper::PreWarmWrapper)
        .StaticFunction(
            "GetTargetProxy",
            [](engine::Object* target, const std::string& targetName, const std::string& updateTrigger) {
                return LuaBindingTargetWrapper::GetTargetProxy(target, targetName, updateTrigger);
            })
        .StaticFunction("SetParent", &LuaBindingTargetWrapper::SetParent)
        .StaticFunction("SetSiblingIndex", &LuaBindingTargetWrapper::SetSiblingIndex)
        .StaticFunction("GetLuaTable", &LuaBindingTargetWrapper::GetLuaTable)
        .StaticFunction("GetScrollRect", &LuaBindingTargetWrapper::GetScrollRect)
        .StaticFunction("LoadSprite",
                        [](const std::string& name) { return LuaBindingTargetWrapper::LoadSprite(name); })
        .StaticFunction("ReleaseSprite",
                        [](const std::string& path) { LuaBindingTargetWrapper::ReleaseSprite(path); });
    // These take any script value: a target that is not a proxy is logged, not refused.
    {
        // These are registered as raw Lua functions because ReadBoxed must see the argument's own
        // Lua type, which a fixed C++ parameter type would hide. The class has to be registered
        // first, since the code looks up its table by name. lua_setfield pops the function it
        // stores, so -2 is the class table each time.
        lua_State* L = env.State();
        binding::detail::CallScope scope(env.SharedState().get());
        lua_getglobal(L, "UIFramework");
        lua_getfield(L, -1, "LuaBindingTargetWrapper");
        lua_pushcfunction(L, &SetTargetValue);
        lua_setfield(L, -2, "SetTargetValue");
        lua_pushcfunction(L, &GetTargetValue);
        lua_setfield(L, -2, "GetTargetValue");
        lua_pushcfunction(L, &GetTargetName);
        lua_setfield(L, -2, "GetTargetName");
    }

    // o:IsNull() is the binder's own, on every engine object, and answers destroyed handles too; the
    // other helpers reach every component and node class through the engine base classes.
    binding::ClassBinder<engine::Component>(env, "engine.Component")
        .Method("GetComponentInParent", [](engine::Component* c, const std::string& type) {
            // The component type arrives as a name, since scripts hold no C++ type to pass.
            return EngineExtension::GetComponentInParent(c, type);
        });
    // The setters take separate numbers, so a script can move or size a node without building a
    // vector for each call.
    binding::ClassBinder<engine::Node>(env, "engine.Node")
        .Method(
            "GetAutoInjectNode",
            [](engine::Node* t, const std::string& field, const std::string& path, const std::string& type) {
                return EngineExtension::GetAutoInjectNode(t, field, path, type);
            })
        .Method("Stretch", [](engine::Node* t) { EngineExtension::Stretch(t); })
        .Method("SetSizeDelta",
                [](engine::Node* t, float x, float y) { EngineExtension::SetSizeDelta(t, x, y); })
        .Method("SetAnchoredPosition",
                [](engine::Node* t, float x, float y) { EngineExtension::SetAnchoredPosition(t, x, y); })
        .Method("SetLocalPosition", [](engine::Node* t, float x, float y,
                                       float z) { EngineExtension::SetLocalPosition(t, x, y, z); })
        .Method("SetLocalScale", [](engine::Node* t, float x, float y,
                                    float z) { EngineExtension::SetLocalScale(t, x, y, z); })
        .Method("SetPivot", [](engine::Node* t, float x, float y) { EngineExtension::SetPivot(t, x, y); })
        .Method("SetAnchorMin",
                [](engine::Node* t, float x, float y) { EngineExtension::SetAnchorMin(t, x, y); })
        .Method("SetAnchorMax",
                [](engine::Node* t, float x, float y) { EngineExtension::SetAnchorMax(t, x, y); });
}

}  // namespace QV
