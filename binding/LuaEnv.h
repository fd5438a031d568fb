#pragma once
// One Lua interpreter: native modules opened on first require, module loaders, chunks, the housekeeping tick.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace binding {

class LuaFunction;
class LuaTable;
namespace detail {
struct EnvState;
}

// A native module's open function (a lua_CFunction), run by the first require of its name.
using NativeOpen = int (*)(lua_State*);

// Gets the module name exactly as the script required it and returns the chunk's bytes, or nothing to let
// the next loader try. It may replace the name: the chunk is then named "@" + the new name, which is what
// error messages show ("name:<line>: ...").
using ModuleLoader = std::function<std::optional<std::string>(std::string& name)>;

// Lives on the thread that made it (the main thread), as does every call into it. References made from it
// (LuaFunction, LuaTable) may be dropped on any thread.
//
// require looks in package.preload (the native modules) first, then asks the loaders in the order added.
// The interpreter never reads script files itself: the standard path searchers are removed.
class LuaEnv {
  public:
    LuaEnv();
    ~LuaEnv();  // disposes
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // Closes the interpreter. From here on references read empty and calls through them do nothing.
    // Called while Lua code of this interpreter runs (a script asked for it), the close waits until the
    // outermost call returns. Safe to call twice.
    void Dispose();
    bool IsDisposed() const;

    // The module is opened by open the first time a script requires name; package.loaded has no entry
    // for it until then.
    void RegisterModule(const std::string& name, NativeOpen open);
    void AddLoader(ModuleLoader loader);

    // Runs chunk text (never precompiled chunks) under the chunk name, in the global table or in env.
    // Throws LuaException with the message and traceback when loading or running fails.
    void DoString(std::string_view chunk, const std::string& chunkName = "chunk");
    void DoString(std::string_view chunk, const std::string& chunkName, const LuaTable& env);
    // Compiles without running; the function's environment is env when given.
    LuaFunction LoadString(std::string_view chunk, const std::string& chunkName,
                           const LuaTable* env = nullptr);

    LuaTable Global() const;
    LuaTable NewTable() const;
    // An empty metatable removes the table's metatable.
    void SetMetatable(const LuaTable& table, const LuaTable& metatable);

    // Housekeeping: under the environment's lock, releases the references dropped on other threads since
    // the last tick, then checks the next kObjectScanSlice handles of engine objects and drops those whose
    // object the engine destroyed. Never runs the garbage collector.
    void Tick();
    static constexpr size_t kObjectScanSlice = 256;

    // The raw interpreter, for the binder and the modules; null once closed.
    lua_State* State() const;
    const std::shared_ptr<detail::EnvState>& SharedState() const { return state_; }

  private:
    std::shared_ptr<detail::EnvState> state_;
};

}  // namespace binding
