#pragma once
// The non-template half of the class binder: class tables, members, handles' metamethods.

#include <cstddef>
#include <string_view>
#include <typeindex>
#include <utility>

#include <lua.hpp>

#include "binding/detail/EnvState.h"

namespace binding::detail {

enum class MemberKind { Method, Getter, Setter, StaticFunction, StaticGetter, StaticSetter };

// The class registered for type, made on first use: its metatable and member tables, and, when
// withClassTable, its class table at fullName, creating the namespace tables on the way.
ClassInfo* RegisterClass(lua_State* L, std::type_index type, std::string_view fullName, bool engineObject);
// The tables of a class that has no class table (the plain engine object class).
void CreateInstanceTables(lua_State* L, ClassInfo* info);
// Members of base become visible through info; toBase converts boxed pointers.
void SetBase(lua_State* L, ClassInfo* info, std::type_index base, void* (*toBase)(void*));
// Pops the closure on top of the stack into the class.
void AddMember(lua_State* L, const ClassInfo* info, MemberKind kind, const char* name);
void AddConstructor(lua_State* L, const ClassInfo* info, int arity);
// A table of named integers at name in the class table.
void AddConstantTable(lua_State* L, const ClassInfo* info, const char* name,
                      const std::pair<const char*, lua_Integer>* values, size_t count);

// The metatable field that marks our handles.
const void* BoxMarkerKey();

// The global IsNull(value): true for nil and for handles whose object is gone.
int IsNullFunction(lua_State* L);
// The same as the method handle:IsNull(), which a destroyed handle answers too.
void AddIsNullMethod(lua_State* L, const ClassInfo* info);

}  // namespace binding::detail
