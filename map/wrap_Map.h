#pragma once

namespace binding {
class LuaEnv;
}

namespace QV {

// Every script-facing class of the map.
void RegisterMapScriptClasses(binding::LuaEnv& env);

}  // namespace QV
