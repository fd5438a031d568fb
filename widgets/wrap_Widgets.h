#pragma once

namespace binding {
class LuaEnv;
}

namespace QV {

// Every script-facing class of the widgets.
void RegisterWidgetsScriptClasses(binding::LuaEnv& env);

}  // namespace QV
