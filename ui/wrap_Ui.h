#pragma once
// Every script-facing class of ui/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterUiScriptClasses(binding::LuaEnv& env);

}  // namespace QV
