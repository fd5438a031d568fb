// Scripts set the light camera's fields and make it current through a real interpreter; the shadow pass
// then renders from what they set.

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "frame/tests/RunScript.h"
#include "render/lighting/VSMShadowMapFeature.h"
#include "render/tests/lighting/ShadowFixture.h"
#include "render/wrap_Render.h"

namespace QV::NR::test {
namespace {

// Lua code sets fields on the fixture's light camera and makes it current, and C++ then renders a
// frame and reads the shader globals and blits that result. The interpreter and C++ share one
// camera object and one static current instance. SetUp clears that instance and publishes the
// camera as the global made before a script runs.
class ShadowBindingTest : public ShadowFixture {
  protected:
    void SetUp() override {
        ShadowFixture::SetUp();
        RegisterRenderScriptClasses(env);
        ShadowMapVirtualCamera::SetCurrentInstance(nullptr);
        env.Global().Set("made", lightCamera);
    }
    // gtest destroys the fixture after TearDown, so the interpreter and its reference to the
    // camera outlive the base class's TearDown.
    binding::LuaEnv env;
};

// The script flips enableOrthographic to see the view matrix's z sign change from -1 to 1, then
// restores it because Render() uses the same camera.
TEST_F(ShadowBindingTest, ScriptsSetFieldsAndTheCurrentInstance) {
    Add<VSMShadowMapFeature>().vsmSettings.resolution = TextureSize::Size_512;
    QV::test::RunScript(env, R"(
        local C = QV.NR.ShadowMapVirtualCamera
        assert(C.CurrentInstance == nil)
        C.CurrentInstance = made
        local cam = C.CurrentInstance
        assert(cam == made)
        assert(cam.useVSM and cam.blurIterations == 2 and cam.farPlane == 21)
        assert(cam.halfSize[1] == 4 and cam.halfSize[2] == 2)
        cam.depthBias2 = 2
        cam.shadowStrength = 0.5
        cam.shadowColor = {1, 0, 0, 1}
        cam.renderingLayerMask = 1
        cam.blurIterations = 3
        local dir = cam.LightDir
        assert(dir[1] == 0 and dir[2] == 0 and dir[3] == 1)
        local m = cam.LocalToWorldMatrix
        assert(#m == 16 and m[1] == 1 and m[16] == 1)
        local p = cam:GetProjectionMatrix()
        assert(math.abs(p[1] - 0.25) < 1e-6 and math.abs(p[11] + 0.1) < 1e-6)
        local v = cam:GetViewMatrix()
        assert(v[11] == -1)
        cam.enableOrthographic = false
        assert(cam:GetViewMatrix()[11] == 1)
        cam.enableOrthographic = true
    )");
    EXPECT_EQ(lightCamera, ShadowMapVirtualCamera::CurrentInstance());
    EXPECT_EQ(1u, lightCamera->renderingLayerMask);
    Render();
    // The view is 2 × 4 = 8 wide over 512 texels, or 0.015625 a texel; depthBias2 = 2 doubles that
    // to 0.03125.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowBias"),
                Vec4Near(glm::vec4(-0.03125f, -0.015625f, 0.0f, 0.0f), 1e-7f));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_VSM_Params"),
                Vec4Near(glm::vec4(0.5f, 1.0f, 4.0f, 0.3f), 1e-6f));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowColor"), Vec4Near(glm::vec4(1, 0, 0, 1), 1e-6f));
    EXPECT_EQ(3u, Blits().size());

    QV::test::RunScript(env, "QV.NR.ShadowMapVirtualCamera.CurrentInstance = nil");
    EXPECT_EQ(nullptr, ShadowMapVirtualCamera::CurrentInstance());
}

}  // namespace
}  // namespace QV::NR::test
