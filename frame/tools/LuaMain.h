#pragma once
// The developer-tool scenes' own script host: an interpreter of its own reading loose script files of the
// development project, ticked and forwarded to by the tool's scene component. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "binding/LuaRef.h"

namespace binding {
class LuaEnv;
}
namespace engine {
class Component;
}

namespace QV {

class LuaLoader;

class LuaMain {
  public:
    LuaMain();
    // Destroys what Destroy() has not, closing the interpreter at once.
    ~LuaMain();
    LuaMain(const LuaMain&) = delete;
    LuaMain& operator=(const LuaMain&) = delete;

    // A new interpreter with the native modules and the editor loader (and every library's script classes
    // when the app installed them). An interpreter already there is closed on the next frame.
    void InitLuaEnv();
    // Requires the module, its name passed as a value, from a chunk named "chunk". Script errors propagate.
    void Start(const std::string& luaFile);
    // Stores the callbacks, sets isStart, puts the next tick one interval ahead, then calls luaStart.
    void StartGame(binding::LuaFunction start, binding::LuaFunction update, binding::LuaFunction onDestroy,
                   binding::LuaFunction fixedUpdate, binding::LuaFunction lateUpdate);
    // While isStart: at most one housekeeping tick when due (game time), then luaUpdate.
    void Update();
    void FixedUpdate();
    void LateUpdate();
    // isStart off, onDestroy, callbacks dropped, loader disposed once; the interpreter is closed on the next
    // frame, after onDestroy. An error of onDestroy propagates after the rest is done.
    void Destroy();
    // Null once destroyed.
    binding::LuaEnv* GetLuaEnv() const { return luaEnv.get(); }
    // The same, for holders that must notice when the host closes or replaces it (keep it weakly: the
    // host disposes it whoever else holds it).
    std::shared_ptr<binding::LuaEnv> SharedLuaEnv() const { return luaEnv; }
    LuaLoader* GetLuaLoader() const { return luaLoader.get(); }

    float gcInterv = 1.0f;    // seconds
    float lastGCTime = 0.0f;  // game time at which the next tick is due
    bool isStart = true;

    // Where the next-frame close of an interpreter runs (a component that outlives tool scenes, such as the
    // application root). Without one, or when it gives null, the interpreter is closed at once.
    using RoutineHostHook = std::function<engine::Component*()>;
    static void SetRoutineHost(RoutineHostHook hook);

  private:
    void CloseLater(std::shared_ptr<binding::LuaEnv> env);

    std::shared_ptr<binding::LuaEnv> luaEnv;
    std::unique_ptr<LuaLoader> luaLoader;
    binding::LuaFunction luaStart;
    binding::LuaFunction luaOnDestroy;
    binding::LuaFunction luaUpdate;
    binding::LuaFunction luaFixedUpdate;
    binding::LuaFunction luaLateUpdate;
};

}  // namespace QV
