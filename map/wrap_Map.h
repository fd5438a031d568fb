#pragma once

namespace binding {
class LuaEnv;
}

namespace QV {

// Every script-facing class of the map.
void RegisterMapScriptClasses(binding::LuaEnv& env);

// The parts of that list, each in its wrap file.
void WrapStateMachine(binding::LuaEnv& env);
void WrapTimeOfDay(binding::LuaEnv& env);
void WrapSceneProxies(binding::LuaEnv& env);
void WrapMapCameras(binding::LuaEnv& env);

}  // namespace QV
