#pragma once
// What one interpreter shares with the references, handles and classes made from it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "binding/LuaEnv.h"
#include "engine/core/Object.h"

namespace binding::detail {

inline constexpr int kNoRef = -2;  // LUA_NOREF

// One class as scripts see it. The tables live in the registry; these are their references.
struct ClassInfo {
    explicit ClassInfo(std::type_index t) : type(t) {}
    std::string name;  // the full script name, "QV.Example.HexGrid"
    std::type_index type;
    bool engineObject = false;
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;  // converts a pointer to this class into one to the base
    int metatable = kNoRef;
    int methods = kNoRef;
    int getters = kNoRef;
    int setters = kNoRef;
    int classTable = kNoRef;
    int staticGetters = kNoRef;
    int staticSetters = kNoRef;
    int constructors = kNoRef;
    // Shared objects of this class count as gone once this says false (null: while held).
    std::function<bool(const void*)> alive;
};

// The userdata block of every object handle.
struct Box {
    static constexpr size_t kNoSlot = SIZE_MAX;
    const ClassInfo* cls = nullptr;
    engine::Ref<engine::Object> object;  // engine objects: reads empty once the engine destroyed it
    int64_t objectId = 0;                // its instance id, the key of its proxy
    std::shared_ptr<void> value;         // other classes: owned by the script or shared with C++
    size_t scanSlot = kNoSlot;           // place in EnvState::engineBoxes

    // The engine object is not destroyed, or the value is held and its class's alive test passes.
    bool Live() const {
        if (cls->engineObject) return static_cast<bool>(object);
        if (!value) return false;
        return !cls->alive || cls->alive(value.get());
    }
};

struct EnvState : std::enable_shared_from_this<EnvState> {
    // Main thread (the one that made the interpreter) only.
    lua_State* L = nullptr;
    std::thread::id owner;
    bool alive = true;          // false from Dispose on: references go inert
    int depth = 0;              // calls from C++ into Lua now running
    bool closePending = false;  // Dispose came during a call: close when the outermost one returns
    bool orphaned = false;      // the last owner went during a call: delete when it returns
    std::vector<ModuleLoader> loaders;
    std::unordered_map<std::type_index, std::unique_ptr<ClassInfo>> classes;
    std::unique_ptr<ClassInfo> plainObjectClass;  // engine objects of a type no binder registered
    std::vector<Box*> engineBoxes;                // handles of engine objects, for the tick's scan
    size_t scanCursor = 0;
    int objectCache = kNoRef;  // weak-valued table: instance id or pointer -> handle

    std::mutex mutex;
    bool disposed = false;             // guarded by mutex
    std::vector<int> pendingReleases;  // guarded by mutex: references dropped on other threads

    const ClassInfo* FindClass(std::type_index type) const {
        auto it = classes.find(type);
        return it == classes.end() ? nullptr : it->second.get();
    }
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner; }
};

// The state of the interpreter L belongs to (coroutine threads included).
EnvState* StateOf(lua_State* L);

// Closes the interpreter now; state stays for the references that still point at it.
void CloseInterpreter(EnvState* state);
// Called when the outermost call returns and a close or a delete was deferred.
void FinishDeferred(EnvState* state);

// Keeps the depth of calls into Lua and restores the stack. Everything that runs Lua from C++ holds one.
class CallScope {
  public:
    explicit CallScope(EnvState* state) : state_(state), base_(lua_gettop(state->L)) { ++state->depth; }
    ~CallScope() {
        lua_settop(state_->L, base_);
        if (--state_->depth == 0 && (state_->closePending || state_->orphaned)) FinishDeferred(state_);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    int Base() const { return base_; }

  private:
    EnvState* state_;
    int base_;
};

}  // namespace binding::detail
