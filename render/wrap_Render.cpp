/*
 * Runs the shadow camera and volume controller binders on one environment.
 */
#include "render/wrap_Render.h"

namespace QV {

void RegisterRenderScriptClasses(binding::LuaEnv& env) {
    WrapShadowMapVirtualCamera(env);
    WrapVolumeCtrl(env);
}

}  // namespace QV
