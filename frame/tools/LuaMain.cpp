/*
 * Owns one Lua interpreter and forwards a scene's start, frame updates and teardown to stored Lua
 * functions. Construction builds the interpreter through InitLuaEnv; Start then requires the entry
 * module, and StartGame stores the callbacks that the update methods call. Function handles are
 * dropped before their interpreter is disposed, both in Destroy and in the destructor. Destroy
 * defers the disposal by a frame when a routine host exists, while the destructor does it on the
 * spot.
 */
#include "frame/tools/LuaMain.h"

#include <exception>
#include <utility>

#include "binding/LuaEnv.h"
#include "binding/NativeModules.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaEditorLoader.h"
#include "frame/script/LuaLoader.h"

namespace QV {

namespace {

LuaMain::RoutineHostHook& RoutineHost() {
    static LuaMain::RoutineHostHook hook;
    return hook;
}

void CloseNow(std::shared_ptr<binding::LuaEnv> env) {
    if (!env) return;
    try {
        env->Dispose();
    } catch (const std::exception& e) {
        QVLog::Warning(e.what());
    }
}

// Taking the pointer by value stores it in the coroutine frame, which keeps the interpreter alive
// until the next frame.
engine::Routine CloseNextFrame(std::shared_ptr<binding::LuaEnv> env) {
    co_await engine::NextFrame{};
    CloseNow(std::move(env));
}

}  // namespace

void LuaMain::SetRoutineHost(RoutineHostHook hook) {
    RoutineHost() = std::move(hook);
}

LuaMain::LuaMain() : luaLoader(std::make_unique<LuaLoader>()) {
    InitLuaEnv();
}

LuaMain::~LuaMain() {
    luaStart.Reset();
    luaOnDestroy.Reset();
    luaUpdate.Reset();
    luaFixedUpdate.Reset();
    luaLateUpdate.Reset();
    if (luaLoader) luaLoader->Dispose();
    CloseNow(std::move(luaEnv));
}

void LuaMain::CloseLater(std::shared_ptr<binding::LuaEnv> env) {
    if (!env) return;
    // Calling an empty hook would throw, so it is tested first.
    engine::Component* host = RoutineHost() ? RoutineHost()() : nullptr;
    if (host == nullptr) {
        CloseNow(std::move(env));
        return;
    }
    host->StartRoutine(CloseNextFrame(std::move(env)));
}

void LuaMain::InitLuaEnv() {
    CloseLater(std::move(luaEnv));
    luaEnv = std::make_shared<binding::LuaEnv>();
    luaEnv->RegisterModule("rapidjson", luaopen_rapidjson);
    luaEnv->RegisterModule("lpeg", luaopen_lpeg);
    luaEnv->RegisterModule("pb", luaopen_pb);
    luaEnv->AddLoader(LuaLoaderBase::ToModuleLoader(std::make_shared<LuaEditorLoader>()));
    FrameHooks::Current().RegisterScriptClasses(*luaEnv);
}

void LuaMain::Start(const std::string& luaFile) {
    engine::Log::Info("[LuaMain] start, DoString: " + luaFile + ".lua");
    if (!luaEnv) return;
    // The name goes in as a value: spliced into source text, a quote in it would end the string.
    const binding::LuaFunction chunk = luaEnv->LoadString("require(...)", "chunk");
    chunk.Call(luaFile);
}

void LuaMain::StartGame(binding::LuaFunction start, binding::LuaFunction update,
                        binding::LuaFunction onDestroy, binding::LuaFunction fixedUpdate,
                        binding::LuaFunction lateUpdate) {
    luaStart = std::move(start);
    luaUpdate = std::move(update);
    luaOnDestroy = std::move(onDestroy);
    luaFixedUpdate = std::move(fixedUpdate);
    luaLateUpdate = std::move(lateUpdate);
    isStart = true;
    lastGCTime = static_cast<float>(engine::Time::TimeSeconds()) + gcInterv;
    if (luaStart) luaStart.Call();
}

void LuaMain::Update() {
    if (!isStart) return;
    if (lastGCTime < static_cast<float>(engine::Time::TimeSeconds())) {
        // Advances from the due time, not from now, so missed ticks are caught up one per update:
        // due at 13 with the clock at 16.5 and an interval of 1, four updates in a row tick until
        // it reads 17.
        lastGCTime += gcInterv;
        if (luaEnv) luaEnv->Tick();
    }
    if (luaUpdate) luaUpdate.Call();
}

void LuaMain::FixedUpdate() {
    if (luaFixedUpdate) luaFixedUpdate.Call();
}

void LuaMain::LateUpdate() {
    if (luaLateUpdate) luaLateUpdate.Call();
}

void LuaMain::Destroy() {
    isStart = false;
    // Held back so that a failing script callback cannot skip the cleanup below.
    std::exception_ptr onDestroyError;
    if (luaOnDestroy) {
        try {
            luaOnDestroy.Call();
        } catch (...) {
            onDestroyError = std::current_exception();
        }
    }
    luaStart.Reset();
    luaOnDestroy.Reset();
    luaUpdate.Reset();
    luaFixedUpdate.Reset();
    luaLateUpdate.Reset();
    if (luaLoader) {
        luaLoader->Dispose();
        luaLoader.reset();
    }
    // The move leaves luaEnv null, so a second Destroy or the destructor finds nothing left to
    // close.
    CloseLater(std::move(luaEnv));
    if (onDestroyError) std::rethrow_exception(onDestroyError);
}

}  // namespace QV
