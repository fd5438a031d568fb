/*
 * Runs the life of one Lua interpreter: it is built, given its searchers and caches, fed chunks,
 * and closed. All of it hangs on one shared EnvState, which references also hold, so the state can
 * outlive both LuaEnv and the lua_State. Dispose clears alive at once, but the close itself waits
 * while depth shows a call in progress, and FinishDeferred completes it later. Tick must run
 * regularly to release references queued by other threads.
 */
#include "binding/LuaEnv.h"

#include <cassert>
#include <new>
#include <utility>

#include "binding/LuaRef.h"
#include "binding/detail/Classes.h"
#include "binding/detail/EnvState.h"
#include "binding/detail/Invoke.h"

namespace binding {

namespace detail {

// The constructor stores the pointer in the main thread's extra space; Lua copies that space into
// each new coroutine, so this works from a coroutine's lua_State too.
EnvState* StateOf(lua_State* L) {
    return *static_cast<EnvState**>(lua_getextraspace(L));
}

void CloseInterpreter(EnvState* state) {
    lua_State* L = state->L;
    if (L == nullptr) return;
    state->closePending = false;
    // Finalizers still see the state (handles leave the scan list); references already read as empty.
    lua_close(L);
    // Cleared after lua_close, since finalizers run inside it and still use the state; a null L
    // turns a second call into a no-op.
    state->L = nullptr;
    state->engineBoxes.clear();
    state->loaders.clear();
    state->classes.clear();
    state->plainObjectClass.reset();
}

// Reached once depth is back to zero. Both flags may be set, so the close comes before the delete,
// and the caller must not touch state afterwards.
void FinishDeferred(EnvState* state) {
    if (state->closePending) CloseInterpreter(state);
    if (state->orphaned) delete state;
}

namespace {

// require's searcher for the client's loaders; runs after package.preload.
int SearchLoaders(lua_State* L) {
    EnvState* state = StateOf(L);
    size_t size = 0;
    const char* required = luaL_checklstring(L, 1, &size);
    const std::string original(required, size);
    // By index, on a copy: a loader may add loaders.
    for (size_t i = 0; i < state->loaders.size(); ++i) {
        // The loader is copied because a push_back during the call could move the vector's storage
        // and destroy the function being run.
        ModuleLoader loader = state->loaders[i];
        // A fresh name per loader keeps one loader's rename from reaching the next. If "ui.menu"
        // becomes "ui/menu.lua", the chunk is named "@ui/menu.lua".
        std::string name = original;
        std::optional<std::string> bytes = loader(name);
        if (!bytes) continue;
        const std::string chunkName = "@" + name;
        if (luaL_loadbufferx(L, bytes->data(), bytes->size(), chunkName.c_str(), "t") != LUA_OK) {
            std::string reason = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            throw std::runtime_error("error loading module '" + original + "':\n\t" + reason);
        }
        // require passes this second result on to the chunk, which sees it as its second argument.
        lua_pushlstring(L, name.data(), name.size());
        return 2;
    }
    lua_pushfstring(L, "no module '%s' in the client's loaders", original.c_str());
    return 1;
}

int Setup(lua_State* L) {
    EnvState* state = StateOf(L);
    luaL_openlibs(L);

    // Proxies of engine objects and shared values, weak so that unused ones can go.
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    state->objectCache = luaL_ref(L, LUA_REGISTRYINDEX);

    state->plainObjectClass = std::make_unique<ClassInfo>(typeid(engine::Object));
    state->plainObjectClass->name = "engine.Object";
    state->plainObjectClass->engineObject = true;
    CreateInstanceTables(L, state->plainObjectClass.get());
    AddIsNullMethod(L, state->plainObjectClass.get());

    lua_pushcfunction(L, &IsNullFunction);
    lua_setglobal(L, "IsNull");

    // package.searchers: keep the preload searcher, then ours; the path searchers go.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    // With the four standard searchers i runs 4, 3, 2, which leaves preload at 1. Ours then goes
    // in slot 2, with no gap before it, as require stops at the first nil.
    for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    lua_pushcfunction(L, &Thunk<&SearchLoaders>);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    return 0;
}

}  // namespace

}  // namespace detail

using detail::EnvState;

LuaEnv::LuaEnv() {
    state_ = std::shared_ptr<EnvState>(new EnvState(), [](EnvState* state) {
        // The last owner went while a call into this interpreter still runs: that call finishes the job.
        if (state->depth > 0)
            state->orphaned = true;
        else
            delete state;
    });
    state_->owner = std::this_thread::get_id();
    lua_State* L = luaL_newstate();
    if (L == nullptr) throw std::bad_alloc();
    state_->L = L;
    *static_cast<EnvState**>(lua_getextraspace(L)) = state_.get();
    lua_pushcfunction(L, &detail::Thunk<&detail::Setup>);
    // A constructor that throws never gets its destructor run, so the interpreter is closed here,
    // after the error text has been copied off its stack.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        LuaException error = detail::ErrorFromTop(L);
        state_->alive = false;
        detail::CloseInterpreter(state_.get());
        throw error;
    }
}

LuaEnv::~LuaEnv() {
    Dispose();
}

void LuaEnv::Dispose() {
    EnvState* state = state_.get();
    if (!state->alive) return;
    assert(state->OnOwnerThread());
    state->alive = false;
    {
        // Other threads look at disposed under this lock in ReleaseRef, so nothing is queued after
        // the clear. The dropped numbers need no luaL_unref because the registry goes with the
        // interpreter.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->disposed = true;
        state->pendingReleases.clear();
    }
    if (state->depth > 0)
        state->closePending = true;
    else
        detail::CloseInterpreter(state);
}

bool LuaEnv::IsDisposed() const {
    return !state_->alive;
}

lua_State* LuaEnv::State() const {
    return state_->alive ? state_->L : nullptr;
}

void LuaEnv::RegisterModule(const std::string& name, NativeOpen open) {
    lua_State* L = State();
    if (L == nullptr) return;
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

void LuaEnv::AddLoader(ModuleLoader loader) {
    if (state_->alive) state_->loaders.push_back(std::move(loader));
}

namespace {

// Loads chunk onto the stack, with env as its environment. Throws LuaException.
void LoadChunk(lua_State* L, std::string_view chunk, const std::string& chunkName, const LuaTable* env) {
    detail::EnsureStack(L, 3);
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), chunkName.c_str(), "t") != LUA_OK)
        throw detail::ErrorFromTop(L);
    if (env != nullptr) {
        env->Push(L);
        // lua_setupvalue pops env when it succeeds and leaves it when it fails; the pop keeps the
        // chunk on top either way.
        if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);  // a chunk's first upvalue is _ENV
    }
}

}  // namespace

void LuaEnv::DoString(std::string_view chunk, const std::string& chunkName) {
    EnvState* state = state_.get();
    if (!state->alive) throw LuaException("the interpreter is disposed", "");
    detail::CallScope scope(state);
    // Pushed first, so it lies at scope.Base() + 1 under the chunk, the index PCall is given.
    lua_pushcfunction(state->L, &detail::MessageHandler);
    LoadChunk(state->L, chunk, chunkName, nullptr);
    detail::PCall(state->L, 0, 0, scope.Base() + 1);
}

void LuaEnv::DoString(std::string_view chunk, const std::string& chunkName, const LuaTable& env) {
    EnvState* state = state_.get();
    if (!state->alive) throw LuaException("the interpreter is disposed", "");
    detail::CallScope scope(state);
    lua_pushcfunction(state->L, &detail::MessageHandler);
    LoadChunk(state->L, chunk, chunkName, &env);
    detail::PCall(state->L, 0, 0, scope.Base() + 1);
}

LuaFunction LuaEnv::LoadString(std::string_view chunk, const std::string& chunkName, const LuaTable* env) {
    EnvState* state = state_.get();
    if (!state->alive) throw LuaException("the interpreter is disposed", "");
    detail::CallScope scope(state);
    LoadChunk(state->L, chunk, chunkName, env);
    return LuaFunction::FromStack(state->L, -1);
}

LuaTable LuaEnv::Global() const {
    EnvState* state = state_.get();
    if (!state->alive) return LuaTable();
    detail::CallScope scope(state);
    lua_pushglobaltable(state->L);
    return LuaTable::FromStack(state->L, -1);
}

LuaTable LuaEnv::NewTable() const {
    EnvState* state = state_.get();
    if (!state->alive) return LuaTable();
    detail::CallScope scope(state);
    lua_newtable(state->L);
    return LuaTable::FromStack(state->L, -1);
}

void LuaEnv::SetMetatable(const LuaTable& table, const LuaTable& metatable) {
    EnvState* state = state_.get();
    if (!state->alive || !table) return;
    detail::CallScope scope(state);
    table.Push(state->L);
    metatable.Push(state->L);  // nil when empty: removes it
    lua_setmetatable(state->L, -2);
}

void LuaEnv::Tick() {
    EnvState* state = state_.get();
    if (!state->alive) return;
    lua_State* L = state->L;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (int ref : state->pendingReleases) luaL_unref(L, LUA_REGISTRYINDEX, ref);
        state->pendingReleases.clear();
    }

    // A bounded slice of the engine object handles, going round: drop the dead objects' life blocks and
    // their proxy entries. A script still holding such a handle keeps reading it as destroyed.
    auto& boxes = state->engineBoxes;
    if (boxes.empty()) return;
    detail::CallScope scope(state);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->objectCache);
    // With 600 live handles, two ticks check 256 each; the third checks the last 88 and wraps
    // round to the first 168.
    for (size_t checked = 0; checked < kObjectScanSlice && !boxes.empty(); ++checked) {
        if (state->scanCursor >= boxes.size()) state->scanCursor = 0;
        detail::Box* box = boxes[state->scanCursor];
        if (box->object) {
            ++state->scanCursor;
            continue;
        }
        box->object.Reset();
        lua_pushnil(L);
        lua_rawseti(L, -2, box->objectId);
        // Removal by swapping in the last box: with 5 boxes and the cursor at 1, the box from slot
        // 4 moves to 1 and the size becomes 4. The cursor stays, so the moved box is looked at
        // next.
        detail::Box* last = boxes.back();
        boxes[state->scanCursor] = last;
        last->scanSlot = state->scanCursor;
        boxes.pop_back();
        // Done last, because box and last are the same when the final slot is removed, and the
        // scanSlot written above would otherwise stay.
        box->scanSlot = detail::Box::kNoSlot;
    }
}

}  // namespace binding
