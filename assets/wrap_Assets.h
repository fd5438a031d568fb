#pragma once
// Every script-facing class of assets/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterAssetsScriptClasses(binding::LuaEnv& env);

}  // namespace QV
