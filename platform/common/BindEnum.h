#pragma once
// Binds an enumeration as a script table of its values by name (QV.NativeCore.LoginType.Guest): a tag type
// stands for the table, the values cross as integers. For the wrap_ files.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"

namespace QV::NativeCore::detail {

template <typename Table, typename E, size_t N>
void BindEnum(binding::LuaEnv& env, const char* name, const std::pair<const char*, E> (&values)[N]) {
    binding::ClassBinder<Table> bound(env, name);
    for (const auto& entry : values) {
        const E value = entry.second;
        bound.StaticProperty(entry.first, [value] { return static_cast<int32_t>(value); });
    }
}

}  // namespace QV::NativeCore::detail
