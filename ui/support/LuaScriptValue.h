#pragma once
// The script side of ScriptValue and ScriptTable, for the lists' wrap files: a Lua value or table kept by
// reference, and the value pushed back as it came.

#include <memory>
#include <utility>

#include <lua.hpp>

#include "binding/LuaRef.h"
#include "ui/support/ScriptValue.h"

namespace QV::UIFramework {

class LuaScriptValue final : public ScriptValue {
  public:
    explicit LuaScriptValue(binding::LuaValue value) : value_(std::move(value)) {}
    bool Same(const ScriptValue& other) const override {
        const auto* lua = dynamic_cast<const LuaScriptValue*>(&other);
        return lua != nullptr && value_.RawEquals(lua->value_);
    }
    const binding::LuaValue& Value() const { return value_; }

  private:
    binding::LuaValue value_;
};

// Nil becomes null.
inline ScriptValuePtr ToScriptValue(binding::LuaValue value) {
    if (!value) return nullptr;
    return std::make_shared<const LuaScriptValue>(std::move(value));
}

// What a callback hands the script: the value kept, or nil.
inline const binding::LuaValue& FromScriptValue(const ScriptValuePtr& value) {
    static const binding::LuaValue kNil;
    const auto* lua = dynamic_cast<const LuaScriptValue*>(value.get());
    return lua != nullptr ? lua->Value() : kNil;
}

class LuaScriptTable final : public ScriptTable {
  public:
    explicit LuaScriptTable(binding::LuaTable table) : table_(std::move(table)) {}
    int Length() const override {
        if (!table_) return 0;
        lua_State* L = table_.State()->L;
        table_.Push(L);
        const auto n = static_cast<int>(lua_rawlen(L, -1));
        lua_pop(L, 1);
        return n;
    }
    ScriptValuePtr At(int index) const override {
        if (!table_) return nullptr;
        lua_State* L = table_.State()->L;
        table_.Push(L);
        lua_rawgeti(L, -1, index + 1);
        binding::LuaValue value = binding::LuaValue::FromStack(L, -1);
        lua_pop(L, 2);
        return ToScriptValue(std::move(value));
    }

  private:
    binding::LuaTable table_;
};

}  // namespace QV::UIFramework
