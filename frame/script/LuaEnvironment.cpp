#include "frame/script/LuaEnvironment.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaAssetBundleLoader.h"

namespace QV {

namespace {

struct EnvironmentState {
    float interval = 2.0f;
    std::optional<engine::WaitRealSeconds> wait;  // rebuilt when the interval changes, so resumes reuse it
    std::unique_ptr<binding::LuaEnv> luaEnv;
    binding::LuaFunction luaFixedUpdate;
    binding::LuaFunction luaUpdate;
    binding::LuaFunction luaLateUpdate;
    binding::LuaFunction luaOnApplicationPause;
    binding::LuaFunction luaOnApplicationFocus;
    binding::LuaFunction luaOnApplicationQuit;
    binding::LuaFunction luaOnDisable;
    // Shared with the interpreter's loader callable; disposed with the environment, replaced by Init.
    std::shared_ptr<LuaAssetBundleLoader> loader;
    LuaEnvironment::RoutineHostHook routineHost;
};

EnvironmentState& State() {
    static EnvironmentState state;
    return state;
}

// The first step runs inside StartRoutine, so the interpreter has left LuaEnv() before Dispose returns and a
// following Init cannot be the one closed here.
engine::Routine DisposeRoutine() {
    std::unique_ptr<binding::LuaEnv> env = std::move(State().luaEnv);
    co_await engine::NextFrame{};
    if (!env) co_return;
    try {
        env->Dispose();
    } catch (const std::exception& e) {
        QVLog::Warning(e.what());
    }
}

}  // namespace

void LuaEnvironment::Init() {
    EnvironmentState& s = State();
    s.luaEnv = std::make_unique<binding::LuaEnv>();
    s.wait = engine::WaitRealSeconds{s.interval};
    s.luaEnv->RegisterModule("rapidjson", luaopen_rapidjson);
    s.luaEnv->RegisterModule("lpeg", luaopen_lpeg);
    s.luaEnv->RegisterModule("pb", luaopen_pb);
    s.loader = std::make_shared<LuaAssetBundleLoader>();
    s.luaEnv->AddLoader(LuaLoaderBase::ToModuleLoader(s.loader));
}

void LuaEnvironment::RegisterLuaMain(const binding::LuaTable& table) {
    // Read all seven before storing any, so a field of the wrong type leaves the old set in place.
    binding::LuaFunction fixedUpdate = table.GetFunction("LuaFixedUpdate");
    binding::LuaFunction update = table.GetFunction("LuaUpdate");
    binding::LuaFunction lateUpdate = table.GetFunction("LuaLateUpdate");
    binding::LuaFunction pause = table.GetFunction("LuaOnApplicationPause");
    binding::LuaFunction focus = table.GetFunction("LuaOnApplicationFocus");
    binding::LuaFunction quit = table.GetFunction("LuaOnApplicationQuit");
    binding::LuaFunction disable = table.GetFunction("LuaOnDisable");
    EnvironmentState& s = State();
    s.luaFixedUpdate = std::move(fixedUpdate);
    s.luaUpdate = std::move(update);
    s.luaLateUpdate = std::move(lateUpdate);
    s.luaOnApplicationPause = std::move(pause);
    s.luaOnApplicationFocus = std::move(focus);
    s.luaOnApplicationQuit = std::move(quit);
    s.luaOnDisable = std::move(disable);
}

engine::Routine LuaEnvironment::DoTick() {
    for (;;) {
        EnvironmentState& s = State();
        if (s.wait) {
            // A copy: Dispose or a new interval may replace the stored wait while this one runs.
            const engine::WaitRealSeconds wait = *s.wait;
            co_await wait;
        } else {
            co_await engine::NextFrame{};
        }
        if (!s.luaEnv) continue;
        try {
            s.luaEnv->Tick();
        } catch (const std::exception& e) {
            engine::Log::Warning(e.what());
        }
    }
}

void LuaEnvironment::Dispose() {
    EnvironmentState& s = State();
    s.luaFixedUpdate.Reset();
    s.luaUpdate.Reset();
    s.luaLateUpdate.Reset();
    s.luaOnApplicationPause.Reset();
    s.luaOnApplicationFocus.Reset();
    s.luaOnApplicationQuit.Reset();
    s.luaOnDisable.Reset();
    if (s.loader) s.loader->Dispose();
    s.wait.reset();

    engine::Component* host = s.routineHost ? s.routineHost() : nullptr;
    if (host != nullptr) {
        host->StartRoutine(DisposeRoutine());
        return;
    }
    // No root to wait on: close now. A close asked for from inside a script call waits for that call to end.
    std::unique_ptr<binding::LuaEnv> env = std::move(s.luaEnv);
    if (!env) return;
    try {
        env->Dispose();
    } catch (const std::exception& e) {
        QVLog::Warning(e.what());
    }
}

void LuaEnvironment::FixedUpdate() {
    State().luaFixedUpdate.Call();
}

void LuaEnvironment::Update() {
    State().luaUpdate.Call();
}

void LuaEnvironment::LateUpdate() {
    State().luaLateUpdate.Call();
}

void LuaEnvironment::OnApplicationPause(bool pauseStatus) {
    State().luaOnApplicationPause.Call(pauseStatus);
}

void LuaEnvironment::OnApplicationFocus(bool focus) {
    State().luaOnApplicationFocus.Call(focus);
}

void LuaEnvironment::OnApplicationQuit() {
    State().luaOnApplicationQuit.Call();
}

void LuaEnvironment::OnDisable() {
    State().luaOnDisable.Call();
}

float LuaEnvironment::Interval() {
    return State().interval;
}

void LuaEnvironment::SetInterval(float seconds) {
    if (!(seconds > 0.0f)) return;  // NaN too
    EnvironmentState& s = State();
    s.interval = seconds;
    s.wait = engine::WaitRealSeconds{seconds};
}

binding::LuaEnv* LuaEnvironment::LuaEnv() {
    return State().luaEnv.get();
}

void LuaEnvironment::SetRoutineHost(RoutineHostHook hook) {
    State().routineHost = std::move(hook);
}

}  // namespace QV
