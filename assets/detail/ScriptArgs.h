#pragma once
// Script arguments shared by the asset library's wrap files: a path or a display id in one argument, the
// engine.Type values scripts pass as requested types, and the callbacks scripts hand over for later.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include <lua.hpp>

#include "binding/LuaStack.h"
#include "engine/core/TypeRegistry.h"
#include "frame/script/LuaEnvironment.h"

namespace QV::detail {

// A script's asset argument: a number is a display id, anything else is read as a path.
struct PathOrId {
    std::variant<std::string, int> value;
    bool IsId() const { return value.index() == 1; }
    int Id() const { return std::get<1>(value); }
    const std::string& Path() const { return std::get<0>(value); }
};

// Types live for the process: the script's handle owns nothing.
inline std::shared_ptr<engine::Type> TypeValue(const engine::Type* type) {
    if (type == nullptr) return nullptr;
    return std::shared_ptr<engine::Type>(const_cast<engine::Type*>(type), [](engine::Type*) {});
}

// A script's callback for work that may outlive its interpreter: called only while the game's interpreter
// that was current when it was handed over still is. Loads still under way when a restart or an update
// restart replaces the interpreter so complete unheard, and never call into the old one, which lives on
// until the next frame. Handed over while no game interpreter runs (tools, tests), it is always called.
template <typename R, typename... A>
std::function<R(A...)> Scripted(std::function<R(A...)> fn) {
    const binding::LuaEnv* made = LuaEnvironment::LuaEnv();
    if (!fn || made == nullptr) return fn;
    return [fn = std::move(fn), made](A... args) -> R {
        if (LuaEnvironment::LuaEnv() != made) return R();
        return fn(std::forward<A>(args)...);
    };
}

}  // namespace QV::detail

namespace binding {

template <>
struct Stack<QV::detail::PathOrId> {
    static QV::detail::PathOrId Get(lua_State* L, int index) {
        if (lua_type(L, index) == LUA_TNUMBER) return {Stack<int>::Get(L, index)};
        if (lua_isnoneornil(L, index)) return {std::string()};
        return {Stack<std::string>::Get(L, index)};
    }
};

}  // namespace binding
