// The soft-shadow pass (main camera and scene view only) and the planar projected shadows.

#include "render/lighting/PCSSShadowMapFeature.h"
#include "render/lighting/PlanarProjectedShadowFeature.h"
#include "render/tests/lighting/ShadowFixture.h"

namespace QV::NR::test {
namespace {

using engine::CommandKind;
using testing::ElementsAre;

// Adds just the soft-shadow feature, so each expected pass list holds either its one pass or
// nothing.
class SoftShadowTest : public ShadowFixture {
  protected:
    // The base SetUp creates the asset that Add writes to, so it has to run first.
    void SetUp() override {
        ShadowFixture::SetUp();
        pcss = &Add<PCSSShadowMapFeature>();
        pcss->settings.resolution = TextureSize::Size_512;
    }
    PCSSShadowMapFeature* pcss = nullptr;
};

// Renders three cameras in turn, with the light camera in a state that would stop the variance
// pass, and then takes the main light away.
TEST_F(SoftShadowTest, OnlyTheMainCameraAndTheSceneViewGetIt) {
    engine::Camera* other = engine::Node::Create("Other")->AddComponent<engine::Camera>();
    engine::Camera* sceneView = engine::Node::Create("SceneView")->AddComponent<engine::Camera>();
    sceneView->SetCameraType(engine::CameraType::SceneView);
    // Neither useVSM nor the light camera's enabled flag matter.
    lightCamera->useVSM = false;
    lightCamera->SetEnabled(false);
    struct Case {
        engine::Camera* camera;
        bool runs;
    };
    // The fixture tagged its camera "MainCamera", and sceneView qualifies by its type. The third
    // has neither, so it gets no pass although it shares the renderer and the light.
    for (const Case& c : {Case{camera, true}, Case{sceneView, true}, Case{other, false}}) {
        SCOPED_TRACE(c.camera->GetNode()->Name());
        Render(c.camera);
        EXPECT_EQ(c.runs ? std::vector<std::string>{"100 PCSS Main Shadowmap"} : std::vector<std::string>{},
                  ExecutedPasses(c.camera));
    }
    // The camera is the one that succeeded above, so the missing light is the only reason for the
    // empty list.
    lightCamera->directionLight = nullptr;
    Render();
    EXPECT_TRUE(ExecutedPasses().empty()) << "no main light";
}

// Renders twice, first without and then with soft shadows, and compares the globals that the
// shaders read.
TEST_F(SoftShadowTest, HandsTheReceiversItsSettings) {
    // The softness is scaled on its way to the shader, where 4 arrives as 0.0625. The two sample
    // counts arrive unchanged, as floats.
    pcss->settings.Softness = 4.0f;
    pcss->settings.Blocker_SampleCount = 8;
    pcss->settings.PCF_SampleCount = 24;
    // A local texture is enough because it outlives both renders and the comparison by address.
    engine::Texture noise(4, 4, "noise");
    pcss->settings.noiseTexture = &noise;
    lightCamera->shadowColor = {0.5f, 0.5f, 0.5f, 1.0f};
    asset->GetRenderer(0)->SetDirty();
    // A marker value no render would produce: finding 7 afterwards shows that the pass did not
    // write the size while soft shadows are off.
    engine::Shader::SetGlobalVector("_QV_MainLightShadowmapSize", glm::vec4(7.0f));
    Render();
    EXPECT_EQ(0.0625f, engine::Shader::GetGlobalFloat("Softness"));
    EXPECT_EQ(8.0f, engine::Shader::GetGlobalFloat("Blocker_Samples"));
    EXPECT_EQ(24.0f, engine::Shader::GetGlobalFloat("PCF_Samples"));
    EXPECT_EQ(&noise, engine::Shader::GetGlobalTexture("_QV_PCSS_NoiseTexture"));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowColor"),
                Vec4Near(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f), 0.0f))
        << "as stored";
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_MainLightShadowmapSize"),
                Vec4Near(glm::vec4(7.0f), 0.0f))
        << "untouched without soft shadows";
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_MainLightShadowParams"),
                Vec4Near(glm::vec4(1, 0, 0, 0), 0.0f));
    EXPECT_THAT(ToShadow({4.0f, 2.0f, 21.0f}), Vec3Near(glm::vec3(1.0f), 1e-5f));

    // Soft shadows now make the pass write the size, replacing the marker. The bias is the texel 8
    // / 512 widened by 2.5, so -0.015625 becomes -0.0390625.
    pcss->settings.supportsSoftShadows = true;
    pcss->settings.depthBias = 1.0f;
    asset->GetRenderer(0)->SetDirty();
    Render();
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_MainLightShadowmapSize"),
                Vec4Near(glm::vec4(1.0f / 512, 1.0f / 512, 512, 512), 1e-6f));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowBias"),
                Vec4Near(glm::vec4(-0.0390625f, 0, 0, 0), 1e-7f));
    EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_OPTIMIZE_SHADOW_SIMPLE")) << "left alone";
    // The shadow map of each render was given back, so no temporary is still in use.
    EXPECT_EQ(0, engine::RenderTexture::TemporaryInUseCount());
    try {
        // The clean-up refuses a null command buffer and names the argument.
        pcss->shadowMapPass->OnCameraCleanup(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ("cmd", e.ParamName());
    }
}

// Prepares a light camera that meets every condition of the planar pass, so a test has to change
// only what it examines.
class PlanarShadowTest : public ShadowFixture {
  protected:
    void SetUp() override {
        ShadowFixture::SetUp();
        planar = &Add<PlanarProjectedShadowFeature>();
        planar->renderLayerMask = engine::LayerMask::GetMask("Actor");
        // The ground height and fade set below reach the shader as parameters, so they are given
        // distinct values that can't be confused.
        lightCamera->usePlanarShadow = true;
        lightCamera->groundHeight = 0.25f;
        lightCamera->planarShadowFade = 0.5f;
        lightCamera->iblDiffuseColor = {1.0f, 1.0f, 1.0f, 1.0f};
        // A quarter turn about x points the light camera straight down, along -y.
        lightCamera->GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        // The light component points elsewhere: the parameter follows the light camera.
        light->GetTransform().SetRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
    }
    PlanarProjectedShadowFeature* planar = nullptr;
};

// The first case meets all the conditions and each of the others breaks exactly one, which shows
// that every condition is needed.
TEST_F(PlanarShadowTest, NeedsAnActiveEnabledLightCameraAskingForIt) {
    struct Case {
        bool present, active, enabled, use, runs;
    };
    const Case cases[] = {
        {true, true, true, true, true},   {false, true, true, true, false}, {true, false, true, true, false},
        {true, true, false, true, false}, {true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << c.active << c.enabled << c.use);
        // All four inputs are written in each round, so nothing carries over from the case before.
        ShadowMapVirtualCamera::SetCurrentInstance(c.present ? lightCamera : nullptr);
        lightCamera->GetNode()->SetActive(c.active);
        lightCamera->SetEnabled(c.enabled);
        lightCamera->usePlanarShadow = c.use;
        Render();
        EXPECT_EQ(
            c.runs ? std::vector<std::string>{"300 Planar Projected Shadow"} : std::vector<std::string>{},
            ExecutedPasses());
    }
}

TEST_F(PlanarShadowTest, SetsItsParametersAndTheDiffuseColourAfterItsDraw) {
    // The starting value differs from the light camera's white, so the final check can tell that
    // the pass replaced it.
    engine::Shader::SetGlobalVector("_IBLDiffuseColor", glm::vec4(0.25f));
    Render();
    // The first three components are the light camera's direction, straight down, and the fourth
    // is the ground height of 0.25.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_PlanarProjectedShadowParam"),
                Vec4Near(glm::vec4(0.0f, -1.0f, 0.0f, 0.25f), 1e-6f));
    EXPECT_EQ(0.5f, engine::Shader::GetGlobalFloat("_ShadowFade"));
    // In the record the draw comes before "_IBLDiffuseColor" is set: it drew with the earlier value.
    const auto& frame = engine::PipelineHost::LastFrame();
    // Collects only draws and writes of this one global, in the order they were recorded. The
    // value set before Render lies outside the frame and does not appear.
    std::vector<std::string> order;
    for (const engine::PassRecord& p : frame.PassesOf(*frame.Find(camera)))
        for (const engine::FrameOp& op : frame.OpsOf(p))
            if (op.kind == CommandKind::DrawRenderers || op.name == "_IBLDiffuseColor")
                order.push_back(op.kind == CommandKind::DrawRenderers ? "draw" : std::string(op.name));
    EXPECT_THAT(order, ElementsAre("draw", "_IBLDiffuseColor"));
    // After the frame the global holds the light camera's colour, so it affects what is drawn
    // later and not the planar shadow itself.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_IBLDiffuseColor"), Vec4Near(glm::vec4(1.0f), 0.0f));
}

}  // namespace
}  // namespace QV::NR::test
