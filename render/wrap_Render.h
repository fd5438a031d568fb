#pragma once

namespace binding {
class LuaEnv;
}

namespace QV {

// Every script-facing class of the rendering library.
void RegisterRenderScriptClasses(binding::LuaEnv& env);

// The parts of that list, each in its wrap file.
void WrapShadowMapVirtualCamera(binding::LuaEnv& env);
void WrapVolumeCtrl(binding::LuaEnv& env);

// Pieces of InstallRender that tests install alone: feature types by name, and the map's light-camera hooks.
void InstallRenderFeatures();
void InstallRenderHooks();

}  // namespace QV
