#pragma once
// The game's one script environment: the interpreter, its native modules and script loader, the housekeeping
// tick, and the seven script functions the application root forwards engine moments to.

#include <functional>

#include "engine/core/Routine.h"

namespace binding {
class LuaEnv;
class LuaTable;
}  // namespace binding

namespace engine {
class Component;
}

namespace QV {

// Static, main thread only. A restart replaces the environment as a whole: Dispose, then Init.
class LuaEnvironment {
  public:
    LuaEnvironment() = delete;

    // A fresh interpreter with "rapidjson", "lpeg", "pb" and a new LuaAssetBundleLoader. Does not close a
    // live interpreter: callers Dispose first.
    static void Init();

    // Looks up "LuaFixedUpdate", "LuaUpdate", "LuaLateUpdate", "LuaOnApplicationPause",
    // "LuaOnApplicationFocus", "LuaOnApplicationQuit" and "LuaOnDisable" once; a field the table lacks
    // empties that callback. Every call replaces all seven.
    static void RegisterLuaMain(const binding::LuaTable& table);

    // The housekeeping routine, for the caller to start on a routine host: the first tick comes one interval
    // of real time after the start, whatever the time scale; runs until its host stops it.
    static engine::Routine DoTick();

    // Drops the callbacks and disposes the loader at once; the interpreter leaves LuaEnv() at once and is
    // closed on the next frame by a routine on the routine host. Harmless when nothing is live.
    static void Dispose();

    // Each calls its script function once when registered, else does nothing. A script error propagates as
    // binding::LuaException to the caller's guard.
    static void FixedUpdate();
    static void Update();
    static void LateUpdate();
    static void OnApplicationPause(bool pauseStatus);
    static void OnApplicationFocus(bool focus);
    static void OnApplicationQuit();
    static void OnDisable();

    // Seconds of real time between ticks, 2 at start. A value <= 0 is ignored; a new value applies from the
    // next wait, after the running one ends.
    static float Interval();
    static void SetInterval(float seconds);

    // The live interpreter, or null before Init and from Dispose on. Owned here; do not keep it past a
    // Dispose.
    static binding::LuaEnv* LuaEnv();

    // Where the disposal routine runs: the application root (AppMain installs a hook that returns its
    // Instance, making it on first use). Without a hook, or when it gives null, the old interpreter is closed
    // at once instead of next frame.
    using RoutineHostHook = std::function<engine::Component*()>;
    static void SetRoutineHost(RoutineHostHook hook);
};

}  // namespace QV
