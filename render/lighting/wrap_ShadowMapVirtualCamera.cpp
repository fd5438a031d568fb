// How scripts see the virtual light camera: every field as a script field, the current instance as a static
// field, matrices as 16 numbers in column order.
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "render/lighting/ShadowMapVirtualCamera.h"
#include "render/wrap_Render.h"

namespace QV {

namespace {
// glm stores a matrix column by column, so walking its memory gives column order without a
// transpose: the translation sits at indices 12 to 14, counted from 0. The numbers are copied, so
// the result does not depend on the matrix, which is often a temporary in the callers below.
std::vector<float> Columns(const glm::mat4& m) {
    const float* p = glm::value_ptr(m);
    return std::vector<float>(p, p + 16);
}
}  // namespace

// The list is written out by hand, so a field added to the class reaches scripts only once it is
// also named here.
void WrapShadowMapVirtualCamera(binding::LuaEnv& env) {
    using NR::ShadowMapVirtualCamera;
    using C = ShadowMapVirtualCamera;
    // Fields are bound by member pointer, so no code of the class runs on a write; a farPlane set
    // by a script, for example, meets its clamp only at the next enable. Setting CurrentInstance
    // goes through SetCurrentInstance and decides which camera the shadow passes take at their
    // next setup. The matrices and LightDir are given as functions, so they are computed from the
    // transform and fields when asked for.
    binding::ClassBinder<C>(env, "QV.NR.ShadowMapVirtualCamera")
        .StaticProperty(
            "CurrentInstance", [] { return C::CurrentInstance(); },
            [](C* camera) { C::SetCurrentInstance(camera); })
        .Property("directionLight", &C::directionLight)
        .Property("enableFollowLight", &C::enableFollowLight)
        .Property("enableOrthographic", &C::enableOrthographic)
        .Property("halfSize", &C::halfSize)
        .Property("nearPlane", &C::nearPlane)
        .Property("farPlane", &C::farPlane)
        .Property("ahdIntensity", &C::ahdIntensity)
        .Property("shadowStrength", &C::shadowStrength)
        .Property("shadowColor", &C::shadowColor)
        .Property("shadowForMixedLight", &C::shadowForMixedLight)
        .Property("shadowForMixedLightCheck", &C::shadowForMixedLightCheck)
        .Property("shadowForMixedLightFactor", &C::shadowForMixedLightFactor)
        .Property("useVSM", &C::useVSM)
        .Property("depthBias2", &C::depthBias2)
        .Property("normalBias2", &C::normalBias2)
        .Property("vsmExpansion", &C::vsmExpansion)
        .Property("Softness", &C::Softness)
        .Property("lightVirtualSize", &C::lightVirtualSize)
        .Property("blurRadius", &C::blurRadius)
        .Property("blurIterations", &C::blurIterations)
        .Property("softnessShadow", &C::softnessShadow)
        .Property("renderingLayerMask", &C::renderingLayerMask)
        .Property("usePlanarShadow", &C::usePlanarShadow)
        .Property("groundHeight", &C::groundHeight)
        .Property("planarShadowFade", &C::planarShadowFade)
        .Property("isRealTimeDebug", &C::isRealTimeDebug)
        .Property("iblDiffuseColor", &C::iblDiffuseColor)
        .Property("LocalToWorldMatrix", [](const C& c) { return Columns(c.LocalToWorldMatrix()); })
        .Property("LightDir", [](const C& c) { return c.LightDir(); })
        .Method("GetViewMatrix", [](const C& c) { return Columns(c.GetViewMatrix()); })
        .Method("GetProjectionMatrix", [](const C& c) { return Columns(c.GetProjectionMatrix()); });
}

}  // namespace QV
