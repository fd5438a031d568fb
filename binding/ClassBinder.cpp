/*
 * Builds the Lua side of a bound C++ class: registry-held tables for methods, getters, setters,
 * statics and constructors, and the metamethods that search them. RegisterClass comes first; it
 * makes the tables once per type and keeps the ClassInfo in the interpreter's EnvState. The Add
 * functions then fill those tables through the stored refs, and SetBase chains a class's instance
 * tables to its base's. At run time the metamethods hold the same tables as upvalues, so members
 * added later are seen at once by existing handles.
 */
#include "binding/ClassBinder.h"

#include <cassert>
#include <stdexcept>

namespace binding::detail {

namespace {

int NewRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

// Handle metamethods. These run no C++ object with a destructor: errors raised here unwind cleanly.

// (handle, key): methods first (base classes through the tables' own __index), then property getters.
int InstanceIndex(lua_State* L) {
    // The lookup works on a copy of the key, because the getter search below needs the original if
    // no method matches.
    lua_pushvalue(L, 2);
    // lua_gettable follows the chain set up by SetBase, so the whole line of methods is searched
    // before any getter: a base class's method hides a derived class's property of the same name.
    if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // An unknown key reads as nil and raises no error, unlike a write to one.
    if (lua_gettable(L, lua_upvalueindex(2)) == LUA_TNIL) return 1;
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// (handle, key, value): upvalues setters, getters, class name.
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pushvalue(L, 2);
    const bool readOnly = lua_gettable(L, lua_upvalueindex(2)) != LUA_TNIL;
    // luaL_tolstring makes a string of a key of any type without changing the key itself; the
    // result stays on the stack, which keeps the pointer valid while the message is built.
    const char* key = luaL_tolstring(L, 2, nullptr);
    const char* cls = lua_tostring(L, lua_upvalueindex(3));
    if (readOnly) return luaL_error(L, "property '%s' of %s is read-only", key, cls);
    return luaL_error(L, "%s has no field '%s'", cls, key);
}

// (class table, key): upvalue static getters.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    // Lua calls __index only for keys absent from the class table, so static functions and
    // constant tables stored there take precedence over a static getter.
    if (lua_gettable(L, lua_upvalueindex(1)) == LUA_TNIL) return 1;
    lua_call(L, 0, 1);
    return 1;
}

// (class table, key, value): upvalues static setters, static getters, class name. Other keys are stored
// in the class table as they are.
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(2)) != LUA_TNIL) {
        const char* key = luaL_tolstring(L, 2, nullptr);
        return luaL_error(L, "property '%s' of %s is read-only", key, lua_tostring(L, lua_upvalueindex(3)));
    }
    // Drops the nils left by the two failed lookups, so that key and value are on top for
    // lua_rawset. The raw write keeps this metamethod from calling itself.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// (class table, args...): the constructor taking that many arguments. Upvalues constructors, class name.
int ConstructorCall(lua_State* L) {
    // __call receives the class table as its first argument: HexGrid(3, 4) arrives with three
    // values and gives arity 2.
    const int arity = lua_gettop(L) - 1;
    if (lua_rawgeti(L, lua_upvalueindex(1), arity) == LUA_TNIL) {
        // Starting lua_next from nil tells an empty constructor table from one that merely lacks
        // this arity, which selects the message.
        lua_pushnil(L);
        const bool none = lua_next(L, lua_upvalueindex(1)) == 0;
        const char* cls = lua_tostring(L, lua_upvalueindex(2));
        if (none) return luaL_error(L, "%s has no constructor", cls);
        return luaL_error(L, "no constructor of %s takes %d arguments", cls, arity);
    }
    // The constructor takes the class table's slot, directly below its arguments, the layout
    // lua_call expects.
    lua_replace(L, 1);
    lua_call(L, arity, 1);
    return 1;
}

// Removes in constant time by moving the last box into the freed slot, so the list's order is not
// kept. The moved box must learn its new slot. Clearing box->scanSlot comes last because box may
// itself be the last entry, whose slot was just rewritten.
void RemoveFromScan(EnvState* state, Box* box) {
    auto& boxes = state->engineBoxes;
    const size_t slot = box->scanSlot;
    // A box that is not in the list has a slot out of range or one held by another box; it is left
    // as it is.
    if (slot >= boxes.size() || boxes[slot] != box) return;
    boxes[slot] = boxes.back();
    boxes[slot]->scanSlot = slot;
    boxes.pop_back();
    box->scanSlot = Box::kNoSlot;
}

int BoxGc(lua_State* L) {
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    // A box without a class is skipped, and its destructor does not run.
    if (box == nullptr || box->cls == nullptr) return 0;
    RemoveFromScan(StateOf(L), box);
    box->~Box();
    return 0;
}

int BoxToString(lua_State* L) {
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    // Live() is tested first because the engine branch dereferences the object to get its name.
    if (!box->Live()) {
        lua_pushfstring(L, "%s: destroyed", box->cls->name.c_str());
    } else if (box->cls->engineObject) {
        lua_pushfstring(L, "%s: %s", box->cls->name.c_str(), box->object.Get()->Name().c_str());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->value.get());
    }
    return 1;
}

// Walks "QV.Example.HexGrid" from the global table, making missing tables; leaves the last one on top.
void PushPath(lua_State* L, std::string_view fullName) {
    lua_pushglobaltable(L);
    size_t start = 0;
    // The <= lets a trailing dot reach the empty-part check: "A." comes round with start 2 and
    // size 2 and is rejected, as is an empty name.
    while (start <= fullName.size()) {
        size_t end = fullName.find('.', start);
        if (end == std::string_view::npos) end = fullName.size();
        const std::string_view part = fullName.substr(start, end - start);
        if (part.empty())
            throw std::invalid_argument("bad script class name '" + std::string(fullName) + "'");
        lua_pushlstring(L, part.data(), part.size());
        // Raw access keeps a class table used as a namespace from running its static getters or
        // setters.
        const int type = lua_rawget(L, -2);
        if (type == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (type != LUA_TTABLE) {
            throw std::invalid_argument("'" + std::string(fullName) +
                                        "' clashes with a value that is no table");
        }
        // Drops the parent, so one table stays on the stack however deep the path is.
        lua_remove(L, -2);
        start = end + 1;
    }
}

// The name is always the last upvalue: number 3 with a second table, number 2 without. The
// metamethods read it at those fixed indices.
void PushClosureWithName(lua_State* L, lua_CFunction fn, int tableRef, int secondRef,
                         const std::string& name) {
    PushRef(L, tableRef);
    int upvalues = 1;
    if (secondRef != kNoRef) {
        PushRef(L, secondRef);
        ++upvalues;
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, fn, upvalues + 1);
}

// Makes the class tables for a type seen the first time.
ClassInfo* RegisterNewClass(lua_State* L, EnvState* state, std::type_index type, std::string_view fullName,
                            bool engineObject) {
    const int top = lua_gettop(L);
    auto info = std::make_unique<ClassInfo>(type);
    info->name = std::string(fullName);
    info->engineObject = engineObject;
    CreateInstanceTables(L, info.get());
    // Every engine class derives from this one, so every handle answers handle:IsNull().
    if (engineObject && type == std::type_index(typeid(engine::Object))) AddIsNullMethod(L, info.get());

    info->staticGetters = NewRef(L);
    info->staticSetters = NewRef(L);
    info->constructors = NewRef(L);
    PushPath(L, fullName);
    lua_createtable(L, 0, 3);
    PushRef(L, info->staticGetters);
    lua_pushcclosure(L, &StaticIndex, 1);
    lua_setfield(L, -2, "__index");
    PushClosureWithName(L, &StaticNewIndex, info->staticSetters, info->staticGetters, info->name);
    lua_setfield(L, -2, "__newindex");
    PushClosureWithName(L, &ConstructorCall, info->constructors, kNoRef, info->name);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    info->classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);

    ClassInfo* raw = info.get();
    // Entered in the map only once complete, so a throw from PushPath leaves no half-made class to
    // be found. The map owns the ClassInfo; callers keep the raw pointer.
    state->classes.emplace(type, std::move(info));
    return raw;
}

}  // namespace

void CreateInstanceTables(lua_State* L, ClassInfo* info) {
    EnsureStack(L, 6);
    info->methods = NewRef(L);
    info->getters = NewRef(L);
    info->setters = NewRef(L);

    lua_createtable(L, 0, 8);
    PushRef(L, info->methods);
    PushRef(L, info->getters);
    lua_pushcclosure(L, &InstanceIndex, 2);
    lua_setfield(L, -2, "__index");
    PushClosureWithName(L, &InstanceNewIndex, info->setters, info->getters, info->name);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushlstring(L, info->name.data(), info->name.size());
    lua_setfield(L, -2, "__name");
    lua_pushboolean(L, 1);
    // A light userdata key cannot collide with a string key such as __index.
    lua_rawsetp(L, -2, BoxMarkerKey());
    info->metatable = luaL_ref(L, LUA_REGISTRYINDEX);
}

// A type already registered is returned unchanged, with fullName only asserted to match and
// engineObject ignored. A failure restores the stack height before rethrowing.
ClassInfo* RegisterClass(lua_State* L, std::type_index type, std::string_view fullName, bool engineObject) {
    assert(L != nullptr);
    EnvState* state = StateOf(L);
    auto found = state->classes.find(type);
    if (found != state->classes.end()) {
        assert(found->second->name == fullName);
        return found->second.get();
    }
    const int top = lua_gettop(L);
    try {
        return RegisterNewClass(L, state, type, fullName, engineObject);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
}

// Links tables instead of copying members, so those bound on the base afterwards are visible too.
// A second call replaces the earlier base. Static members and constructors are not inherited.
// toBase is kept because a base subobject may lie at another address than the whole object.
void SetBase(lua_State* L, ClassInfo* info, std::type_index base, void* (*toBase)(void*)) {
    const ClassInfo* baseInfo = StateOf(L)->FindClass(base);
    if (baseInfo == nullptr) throw std::logic_error(info->name + ": bind the base class first");
    info->base = baseInfo;
    info->toBase = toBase;
    EnsureStack(L, 3);
    const std::pair<int, int> chains[] = {{info->methods, baseInfo->methods},
                                          {info->getters, baseInfo->getters},
                                          {info->setters, baseInfo->setters}};
    for (const auto& [own, inherited] : chains) {
        PushRef(L, own);
        lua_createtable(L, 0, 1);
        PushRef(L, inherited);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
}

// Expects the member's closure on top of the stack and pops it. The raw store replaces an earlier
// member of that name, and for static functions it bypasses StaticNewIndex.
void AddMember(lua_State* L, const ClassInfo* info, MemberKind kind, const char* name) {
    int table = kNoRef;
    switch (kind) {
        case MemberKind::Method:
            table = info->methods;
            break;
        case MemberKind::Getter:
            table = info->getters;
            break;
        case MemberKind::Setter:
            table = info->setters;
            break;
        case MemberKind::StaticFunction:
            table = info->classTable;
            break;
        case MemberKind::StaticGetter:
            table = info->staticGetters;
            break;
        case MemberKind::StaticSetter:
            table = info->staticSetters;
            break;
    }
    EnsureStack(L, 2);
    PushRef(L, table);
    lua_pushstring(L, name);
    lua_rotate(L, -3, -1);  // table, name, closure
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Takes the closure from the top of the stack. Constructors are keyed by argument count alone, so
// a second one with the same arity replaces the first.
void AddConstructor(lua_State* L, const ClassInfo* info, int arity) {
    EnsureStack(L, 1);
    PushRef(L, info->constructors);
    lua_insert(L, -2);
    lua_rawseti(L, -2, arity);
    lua_pop(L, 1);
}

void AddConstantTable(lua_State* L, const ClassInfo* info, const char* name,
                      const std::pair<const char*, lua_Integer>* values, size_t count) {
    EnsureStack(L, 3);
    PushRef(L, info->classTable);
    lua_createtable(L, 0, static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        lua_pushinteger(L, values[i].second);
        lua_setfield(L, -2, values[i].first);
    }
    // Not a raw store: for a new name this runs StaticNewIndex, which puts the table into the
    // class table unless a static property has that name.
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void AddIsNullMethod(lua_State* L, const ClassInfo* info) {
    EnsureStack(L, 1);
    lua_pushcfunction(L, &IsNullFunction);
    AddMember(L, info, MemberKind::Method, "IsNull");
}

// Reads the handle without requiring a live object, so it can answer for a destroyed one. No
// argument or nil gives true; a value that is no handle, such as a number, gives false.
int IsNullFunction(lua_State* L) {
    bool null = lua_isnoneornil(L, 1);
    if (!null) {
        if (Box* box = ToBox(L, 1)) null = !box->Live();
    }
    lua_pushboolean(L, null ? 1 : 0);
    return 1;
}

}  // namespace binding::detail
