/*
 * Carries objects, table fields and errors between C++ and Lua. Objects travel as Box userdata,
 * recognised by a marker in their metatable and, for engine objects and shared values, reused
 * through the weak object cache. Errors leaving Lua are packed by MessageHandler and unpacked by
 * ErrorFromTop into a LuaException; C++ exceptions going the other way pass through Protect, then
 * RaiseError.
 */
#include "binding/LuaStack.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "binding/detail/Invoke.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"

namespace binding::detail {

namespace {

// Registry and metatable keys: the addresses are what counts.
const char kBoxMarker = 0;
const char kErrorMarker = 0;
const char kHolderMetatable = 0;

thread_local int nestingDepth = 0;

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable != nullptr ? readable : name;
    std::free(readable);
    return out;
}

// With Debian's C++ build of Lua, a Lua error is a C++ exception of this type; it must reach Lua untouched.
bool IsLuaUnwind() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr && std::string_view(type->name()) == "P11lua_longjmp";
}

int HolderGc(lua_State* L) {
    auto* holder = static_cast<HolderBase*>(lua_touserdata(L, 1));
    if (holder != nullptr && holder->destroy != nullptr) {
        // Cleared before the call, so a second finalizer run finds null and the value is destroyed
        // once.
        auto destroy = holder->destroy;
        holder->destroy = nullptr;
        destroy(holder);
    }
    return 0;
}

// For an object of a class no binder registered: the bound engine class it derives from, if any.
const ClassInfo* EngineBaseClass(const EnvState* state, const engine::Object& object) {
    if (dynamic_cast<const engine::Node*>(&object) != nullptr) {
        if (const ClassInfo* cls = state->FindClass(typeid(engine::Node))) return cls;
    } else if (dynamic_cast<const engine::Component*>(&object) != nullptr) {
        if (const ClassInfo* cls = state->FindClass(typeid(engine::Component))) return cls;
    }
    // Also reached when the object is a Node or Component whose class is not bound; null if
    // engine::Object is not bound either.
    return state->FindClass(typeid(engine::Object));
}

// The table is at 1 and the key on top; gettable swaps the key for the value. This body and the
// next are run through PCall, since a metamethod may raise an error.
int GetTableBody(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int SetTableBody(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

}  // namespace

const void* BoxMarkerKey() {
    return &kBoxMarker;
}

std::string TypeNameAt(lua_State* L, int index) {
    // Made absolute because luaL_getmetafield pushes a value, after which -1 would mean that
    // value.
    index = lua_absindex(L, index);
    const int type = lua_type(L, index);
    if (type == LUA_TNONE) return "no value";
    if (type == LUA_TLIGHTUSERDATA) return "light userdata";
    if (lua_checkstack(L, 1) && luaL_getmetafield(L, index, "__name") != LUA_TNIL) {
        std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : lua_typename(L, type);
        lua_pop(L, 1);
        return name;
    }
    return lua_typename(L, type);
}

void ThrowTypeError(lua_State* L, int index, std::string_view expected) {
    throw TypeError(std::string(expected) + " expected, got " + TypeNameAt(L, index));
}

void ThrowNested(std::string_view where, const TypeError& inner) {
    throw TypeError(std::string(where) + ": " + inner.what());
}

void EnsureStack(lua_State* L, int n) {
    if (!lua_checkstack(L, n)) throw std::runtime_error("Lua stack overflow");
}

NestingGuard::NestingGuard() {
    if (++nestingDepth > kMaxDepth) {
        // A throwing constructor gets no destructor call, so the count is undone here.
        --nestingDepth;
        throw TypeError("tables nested too deeply (or a cycle)");
    }
}

NestingGuard::~NestingGuard() {
    --nestingDepth;
}

// Replaces the error by a marked table of message and traceback, because the traceback has to be
// taken before lua_pcall unwinds the stack. ErrorFromTop unpacks it.
int MessageHandler(lua_State* L) {
    if (!lua_checkstack(L, 4)) return 1;  // hand the error on as it is
    const int type = lua_type(L, 1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        lua_pushvalue(L, 1);
    } else if (luaL_callmeta(L, 1, "__tostring")) {
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    } else {
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    lua_createtable(L, 2, 1);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    // Level 1 starts at the function that raised the error and leaves this handler out.
    luaL_traceback(L, L, nullptr, 1);
    lua_rawseti(L, -2, 2);
    lua_pushboolean(L, 1);
    lua_rawsetp(L, -2, &kErrorMarker);
    return 1;
}

LuaException ErrorFromTop(lua_State* L) {
    if (lua_type(L, -1) == LUA_TTABLE && lua_checkstack(L, 2)) {
        // A table thrown by a script lacks this key and is reported by its type below.
        const bool ours = lua_rawgetp(L, -1, &kErrorMarker) == LUA_TBOOLEAN;
        lua_pop(L, 1);
        if (ours) {
            lua_rawgeti(L, -1, 1);
            lua_rawgeti(L, -2, 2);
            size_t messageSize = 0, tracebackSize = 0;
            const char* message = lua_tolstring(L, -2, &messageSize);
            const char* traceback = lua_tolstring(L, -1, &tracebackSize);
            LuaException out(message ? std::string(message, messageSize) : std::string(),
                             traceback ? std::string(traceback, tracebackSize) : std::string());
            lua_pop(L, 2);
            return out;
        }
    }
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t size = 0;
        const char* message = lua_tolstring(L, -1, &size);
        return LuaException(std::string(message, size), "");
    }
    return LuaException(std::string("(error object is a ") + luaL_typename(L, -1) + " value)", "");
}

void ThrowCallFailure(EnvState* state) {
    // The error is copied and the stack cut first, as FinishDeferred may close the interpreter and
    // delete state. Settop to -3 removes the error and one value below it.
    LuaException error = ErrorFromTop(state->L);
    lua_settop(state->L, -3);
    if (--state->depth == 0 && (state->closePending || state->orphaned)) FinishDeferred(state);
    throw error;
}

void PCall(lua_State* L, int nargs, int nresults, int handlerIndex) {
    if (lua_pcall(L, nargs, nresults, handlerIndex) != LUA_OK) throw ErrorFromTop(L);
}

Box* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_checkstack(L, 2) || !lua_getmetatable(L, index))
        return nullptr;
    // Userdata of other libraries has no such key, so its memory is never read as a Box.
    const bool ours = lua_rawgetp(L, -1, &kBoxMarker) == LUA_TBOOLEAN;
    lua_pop(L, 2);
    return ours ? static_cast<Box*>(lua_touserdata(L, index)) : nullptr;
}

void PushEngineObject(lua_State* L, engine::Object* object, std::type_index staticType) {
    if (object == nullptr || object->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    EnvState* state = StateOf(L);
    EnsureStack(L, 4);
    const int64_t id = object->InstanceId();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->objectCache);
    // One proxy per object while it is in use, so that two pushes give scripts the same value for
    // comparison and table keys.
    if (lua_rawgeti(L, -1, id) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);

    // The closest class is tried first: dynamic type, then static type, then engine base. An
    // unbound subclass of Node passed as engine::Object finds engine::Object by its static type,
    // which is too coarse, and so takes the Node class if that is bound.
    const ClassInfo* cls = state->FindClass(typeid(*object));
    if (cls == nullptr || !cls->engineObject) cls = state->FindClass(staticType);
    if (cls == nullptr || !cls->engineObject || cls->type == typeid(engine::Object)) {
        // Nothing finer is bound: the engine class the object is, when that one is.
        if (const ClassInfo* base = EngineBaseClass(state, *object)) cls = base;
    }
    if (cls == nullptr || !cls->engineObject) cls = state->plainObjectClass.get();

    state->engineBoxes.reserve(state->engineBoxes.size() + 1);  // may throw: before the handle exists
    Box* box = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box();
    box->cls = cls;
    box->object = engine::Ref<engine::Object>(object);
    box->objectId = id;
    box->scanSlot = state->engineBoxes.size();
    state->engineBoxes.push_back(box);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, id);
    lua_remove(L, -2);
}

void PushValueBox(lua_State* L, std::shared_ptr<void> value, std::type_index type, bool shared) {
    EnvState* state = StateOf(L);
    const ClassInfo* cls = state->FindClass(type);
    if (cls == nullptr) throw std::runtime_error("no script class is bound for " + Demangle(type.name()));
    if (cls->alive && !cls->alive(value.get())) {
        lua_pushnil(L);
        return;
    }
    EnsureStack(L, 4);
    if (shared) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, state->objectCache);
        // Keyed by address as light userdata, so it cannot clash with the integer ids of engine
        // objects in the same table.
        if (lua_rawgetp(L, -1, value.get()) == LUA_TUSERDATA) {
            Box* existing = ToBox(L, -1);
            // An object and its first member can share an address, so the class must match too;
            // otherwise a new box takes over the entry.
            if (existing != nullptr && existing->cls == cls) {
                lua_remove(L, -2);
                return;
            }
        }
        lua_pop(L, 1);
    }
    // Read before the move below, which leaves value empty.
    const void* key = value.get();
    Box* box = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box();
    box->cls = cls;
    box->value = std::move(value);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    if (shared) {
        lua_pushvalue(L, -1);
        lua_rawsetp(L, -3, key);
        lua_remove(L, -2);
    }
}

// Climbs from the box's own class, converting the pointer at each step, since a base may lie at
// another offset. For a Circle box asked for its base Shape, the first pass fails, toBase
// converts, and the second returns the result. Null for an unrelated type or an engine object's
// box, which has no value.
void* CastBox(const Box* box, std::type_index type) {
    if (!box->value) return nullptr;
    void* p = box->value.get();
    for (const ClassInfo* c = box->cls; c != nullptr; c = c->base) {
        if (c->type == type) return p;
        if (c->base == nullptr || c->toBase == nullptr) break;
        p = c->toBase(p);
    }
    return nullptr;
}

std::string ClassNameOf(lua_State* L, std::type_index type) {
    if (const ClassInfo* cls = StateOf(L)->FindClass(type)) return cls->name;
    return Demangle(type.name());
}

void GetField(lua_State* L, int tableRef, std::string_view key, int handlerIndex) {
    EnsureStack(L, 3);
    lua_pushcfunction(L, &GetTableBody);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    lua_pushlstring(L, key.data(), key.size());
    PCall(L, 2, 1, handlerIndex);
}

void GetIndex(lua_State* L, int tableRef, int64_t index, int handlerIndex) {
    EnsureStack(L, 3);
    lua_pushcfunction(L, &GetTableBody);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    lua_pushinteger(L, index);
    PCall(L, 2, 1, handlerIndex);
}

namespace {
// The value is on top; calls settable(table, key, value) protected.
void SetTop(lua_State* L, int tableRef, int handlerIndex, void (*pushKey)(lua_State*, const void*),
            const void* key) {
    EnsureStack(L, 4);
    // With the value at 5, function, table, key and copy go to 6 to 9; removing 5 shifts them to 5
    // to 8, ready for PCall. The handler must lie below the value, or its index would shift too.
    const int value = lua_gettop(L);
    lua_pushcfunction(L, &SetTableBody);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    pushKey(L, key);
    lua_pushvalue(L, value);
    lua_remove(L, value);
    PCall(L, 3, 0, handlerIndex);
}
}  // namespace

void SetField(lua_State* L, int tableRef, std::string_view key, int handlerIndex) {
    SetTop(
        L, tableRef, handlerIndex,
        [](lua_State* s, const void* k) {
            const auto* view = static_cast<const std::string_view*>(k);
            lua_pushlstring(s, view->data(), view->size());
        },
        &key);
}

void SetIndex(lua_State* L, int tableRef, int64_t index, int handlerIndex) {
    SetTop(
        L, tableRef, handlerIndex,
        [](lua_State* s, const void* k) { lua_pushinteger(s, *static_cast<const int64_t*>(k)); }, &index);
}

// Turns a C++ exception into a message on the stack and a code for RaiseError, so the Lua error
// need not be raised from inside a catch block. LuaException is caught before its base class and
// keeps its text without a new position.
int Protect(lua_State* L, int (*body)(lua_State*)) {
    try {
        return body(L);
    } catch (const LuaException& e) {
        lua_settop(L, 0);
        lua_pushstring(L, e.what());
        return kRaiseAsIs;
    } catch (const std::exception& e) {
        lua_settop(L, 0);
        lua_pushstring(L, e.what());
        return kRaise;
    } catch (...) {
        if (IsLuaUnwind()) throw;
        lua_settop(L, 0);
        lua_pushliteral(L, "unknown C++ exception");
        return kRaise;
    }
}

int RaiseError(lua_State* L, int how) {
    if (how == kRaise) {
        // The position of the nearest script line, as luaL_error gives it; a property read comes through
        // our __index, so look one level further.
        lua_Debug ar;
        for (int level = 1; level <= 2; ++level) {
            if (lua_getstack(L, level, &ar) == 0) break;
            if (lua_getinfo(L, "Sl", &ar) != 0 && ar.currentline > 0) {
                lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
                lua_insert(L, -2);
                lua_concat(L, 2);
                break;
            }
        }
    }
    return lua_error(L);
}

// One metatable per interpreter, made on first use and kept in the registry. Expects the holder
// userdata on top and leaves it there.
void SetHolderMetatable(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHolderMetatable) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &HolderGc);
        lua_setfield(L, -2, "__gc");
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kHolderMetatable);
    }
    lua_setmetatable(L, -2);
}

// For argument 2 this reads like "bad argument #2 to 'Move' (number expected, got nil)"; as a
// plain runtime_error it gets a script position from RaiseError.
void ThrowArgError(const HolderBase& holder, int number, const TypeError& error) {
    throw std::runtime_error("bad argument #" + std::to_string(number) + " to '" + holder.name + "' (" +
                             error.what() + ")");
}

// Three cases in order: a type error already found, a missing or nil self, and otherwise a self
// whose object is gone.
void ThrowSelfError(lua_State* L, const HolderBase& holder, std::type_index type, const TypeError* error) {
    if (error != nullptr)
        throw std::runtime_error("bad self to '" + holder.name + "' (" + error->what() + ")");
    if (lua_isnoneornil(L, 1))
        throw std::runtime_error("bad self to '" + holder.name + "' (" + ClassNameOf(L, type) +
                                 " expected, got " + TypeNameAt(L, 1) + ")");
    throw std::runtime_error("object destroyed (in '" + holder.name + "')");
}

}  // namespace binding::detail
