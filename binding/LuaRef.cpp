/*
 * Keeps Lua values alive for C++ through registry references that may be dropped on any thread. A
 * holder also shares EnvState, so it stays valid after the interpreter closes and then merely
 * reads empty; Reset hands its reference to ReleaseRef.
 */
#include "binding/LuaRef.h"

#include <stdexcept>

namespace binding {

namespace detail {

void ReleaseRef(EnvState* state, int ref) noexcept {
    if (state == nullptr || ref < 0) return;
    if (state->OnOwnerThread()) {
        if (state->alive) luaL_unref(state->L, LUA_REGISTRYINDEX, ref);
        return;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    // Tick releases these on the owner thread. Once disposed, the number is forgotten, as Dispose
    // has emptied the queue.
    if (!state->disposed) state->pendingReleases.push_back(ref);
}

LuaRefBase::LuaRefBase(lua_State* L, int index) {
    EnvState* state = StateOf(L);
    if (!state->alive) return;  // disposed while a script still runs: nothing to hold on to
    lua_pushvalue(L, index);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // luaL_ref gives a negative number for nil and stores nothing, so the holder stays empty.
    if (ref >= 0) {
        state_ = state->shared_from_this();
        ref_ = ref;
    }
}

LuaRefBase& LuaRefBase::operator=(LuaRefBase&& other) noexcept {
    if (this != &other) {
        Reset();
        state_ = std::move(other.state_);
        ref_ = other.ref_;
        other.ref_ = kNoRef;
    }
    return *this;
}

void LuaRefBase::Reset() {
    if (state_ && ref_ >= 0) ReleaseRef(state_.get(), ref_);
    ref_ = kNoRef;
    state_.reset();
}

void LuaRefBase::Push(lua_State* L) const {
    if (!IsAlive()) {
        lua_pushnil(L);
        return;
    }
    if (StateOf(L) != state_.get()) throw std::invalid_argument("a reference of another interpreter");
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

}  // namespace detail

LuaFunction LuaFunction::FromStack(lua_State* L, int index) {
    return LuaFunction(L, index);
}

LuaTable LuaTable::FromStack(lua_State* L, int index) {
    return LuaTable(L, index);
}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
    return LuaValue(L, index);
}

bool LuaValue::RawEquals(const LuaValue& other) const {
    // When either side is empty, they match just if both are: empty against a value gives false.
    if (!IsAlive() || !other.IsAlive()) return IsAlive() == other.IsAlive();
    if (State() != other.State()) return false;
    lua_State* L = State()->L;
    Push(L);
    other.Push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace binding
