#pragma once
// Binds an enumeration as a script table of its values by name at a dotted name of its own
// (QV.NativeCore.LoginType.Guest): a tag type stands for the table, the values cross as integers. An
// enumeration nested in a bound class takes ClassBinder::Enum instead.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"

namespace binding {

template <typename Table, typename E, size_t N>
void BindEnum(LuaEnv& env, const char* name, const std::pair<const char*, E> (&values)[N]) {
    ClassBinder<Table> bound(env, name);
    for (const auto& entry : values) {
        const E value = entry.second;
        bound.StaticProperty(entry.first, [value] { return static_cast<int32_t>(value); });
    }
}

}  // namespace binding
