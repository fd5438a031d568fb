#pragma once
// Every script-facing class of platform/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterPlatformScriptClasses(binding::LuaEnv& env);

}  // namespace QV
