/*
 * Drives the validator scene by forwarding engine callbacks to the facade and to a script host.
 * OnCreate sets up both, OnStart launches the main script module, and OnUpdate ticks the facade
 * before the scripts. The host pointer is static, so the static entry points reach it without an
 * instance.
 */
#include "frame/tools/validater/CPVMain.h"

#include <exception>
#include <utility>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/tools/LuaMain.h"

namespace QV::Validater {

CPVMain* CPVMain::Instance() {
    if (CPVMain* live = instance.Get()) return live;
    // Covers a component that is in the scene but has not yet had its OnCreate fill instance.
    if (CPVMain* found = engine::World::Current().FindFirst<CPVMain>()) return found;
    engine::Node* node = engine::Node::Create("CPVMain");
    return node->AddComponent<CPVMain>();  // its creation moment fills instance
}

QV::LuaMain* CPVMain::LuaMain() {
    return luaMain.get();
}

void CPVMain::StartGame(binding::LuaFunction luaStart, binding::LuaFunction luaUpdate,
                        binding::LuaFunction luaOnDestroy, binding::LuaFunction luaFixedUpdate) {
    if (!luaMain) return;
    luaMain->StartGame(std::move(luaStart), std::move(luaUpdate), std::move(luaOnDestroy),
                       std::move(luaFixedUpdate), {});
}

void CPVMain::Destroy() {
    QVFacade::UnInit();
}

void CPVMain::OnCreate() {
    instance = this;
    QVFacade::Init();
    luaMain = std::make_shared<QV::LuaMain>();
}

void CPVMain::OnStart() {
    if (const auto& init = FrameHooks::Current().addressablesInit) init([] {});
    if (luaMain) luaMain->Start(kMainModule);
}

void CPVMain::OnUpdate() {
    // An exception from the facade skips the script tick for that frame only; it is logged and the
    // next frame tries again.
    try {
        QVFacade::Update();
        if (luaMain) luaMain->Update();
    } catch (const std::exception& e) {
        QVLog::LogError(e.what());
    }
}

void CPVMain::OnDestroy() {
    // Destroys the host's contents but keeps the shared pointer, so LuaMain() stays non-null
    // afterwards.
    if (luaMain) luaMain->Destroy();
}

void CPVMain::OnQuit() {
    QVFacade::UnInit();
}

}  // namespace QV::Validater
