#pragma once
// Script arguments shared by the asset library's wrap files: a path or a display id in one argument, and
// the engine.Type values scripts pass as requested types.

#include <memory>
#include <string>
#include <variant>

#include <lua.hpp>

#include "binding/LuaStack.h"
#include "engine/core/TypeRegistry.h"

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
