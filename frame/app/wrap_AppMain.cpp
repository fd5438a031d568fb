// How scripts see the application root: QV.AppMain.Instance and its start-up, restart and page operations.
#include "frame/app/AppMain.h"

#include <cstddef>
#include <memory>

#include "binding/ClassBinder.h"
#include "frame/app/GameConfigs.h"

namespace QV {

void WrapAppMain(binding::LuaEnv& env) {
    binding::ClassBinder<AppMain>(env, "QV.AppMain")
        .StaticProperty("Instance", [] { return AppMain::Instance(); })
        .StaticProperty("GameConfigs", [] { return AppMain::GameConfigs(); })
        // The tool host of the developer scenes; nothing here sets it.
        .StaticProperty("LuaMain", [] { return nullptr; })
        .Property("StartupPage", &AppMain::StartupPage)
        .Method("StartGame", &AppMain::StartGame)
        .Method("DoStartGame", &AppMain::DoStartGame)
        .Method("RestartGame", &AppMain::RestartGame)
        .Method("Clear", &AppMain::Clear)
        .Method("HotUpdateRestart", &AppMain::HotUpdateRestart)
        .Method("ShutDown", &AppMain::ShutDown)
        .Method("InitStartupPage", &AppMain::InitStartupPage)
        .Method("DestroyStartupPage", &AppMain::DestroyStartupPage)
        .Method("InitLuaEnvironment", &AppMain::InitLuaEnvironment);
}

}  // namespace QV
