// How scripts see the game's environment: registration of the seven functions, the forwarding calls, the
// tick interval and Dispose. Init, DoTick and LuaEnv stay with the application root: a script that made a
// new interpreter would replace the one it runs in.
#include "frame/script/LuaEnvironment.h"

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"

namespace QV {

void WrapLuaEnvironment(binding::LuaEnv& env) {
    binding::ClassBinder<LuaEnvironment>(env, "QV.LuaEnvironment")
        .StaticFunction("RegisterLuaMain", &LuaEnvironment::RegisterLuaMain)
        .StaticFunction("Dispose", &LuaEnvironment::Dispose)
        .StaticFunction("FixedUpdate", &LuaEnvironment::FixedUpdate)
        .StaticFunction("Update", &LuaEnvironment::Update)
        .StaticFunction("LateUpdate", &LuaEnvironment::LateUpdate)
        .StaticFunction("OnApplicationPause", &LuaEnvironment::OnApplicationPause)
        .StaticFunction("OnApplicationFocus", &LuaEnvironment::OnApplicationFocus)
        .StaticFunction("OnApplicationQuit", &LuaEnvironment::OnApplicationQuit)
        .StaticFunction("OnDisable", &LuaEnvironment::OnDisable)
        .StaticProperty("Interval", &LuaEnvironment::Interval, &LuaEnvironment::SetInterval);
}

}  // namespace QV
