#pragma once
// Every script-facing class of frame/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterFrameScriptClasses(binding::LuaEnv& env);

}  // namespace QV
