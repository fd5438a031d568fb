#pragma once
// Every script-facing class of download/, registered in one call when a game environment is made.

namespace binding {
class LuaEnv;
}

namespace QV {

void RegisterDownloadScriptClasses(binding::LuaEnv& env);

}  // namespace QV
