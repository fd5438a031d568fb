#pragma once
// Every script-facing class of net/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterNetScriptClasses(binding::LuaEnv& env);

}  // namespace QV
