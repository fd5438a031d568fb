// The variance and plain shadow passes: matrices, bias, blur plans, device choice and the light camera.

#include <glm/gtc/quaternion.hpp>

#include "render/lighting/OptimizeShadowMapFeature.h"
#include "render/lighting/VSMShadowMapFeature.h"
#include "render/tests/lighting/ShadowFixture.h"

namespace QV::NR::test {
namespace {

using engine::CommandKind;
using testing::ElementsAre;

// Puts both features into renderer 0 together, so each test also shows that only the one suited to
// the device runs. By default that is the variance pass, and WithoutFloatTargets switches to the
// plain one.
class ShadowPassTest : public ShadowFixture {
  protected:
    // The base SetUp has to come first because Add needs the asset it creates. A resolution of 512
    // keeps the expected bias values exact binary fractions.
    void SetUp() override {
        ShadowFixture::SetUp();
        vsm = &Add<VSMShadowMapFeature>();
        vsm->vsmSettings.resolution = TextureSize::Size_512;
        plain = &Add<OptimizeShadowMapFeature>();
        plain->settings.resolution = TextureSize::Size_512;
    }
    // Both point at features owned by the renderer, so they are valid only as long as the asset
    // keeps them.
    VSMShadowMapFeature* vsm = nullptr;
    OptimizeShadowMapFeature* plain = nullptr;
};

// Renders once with float targets available and checks the matrix, the globals and the bookkeeping
// of temporaries. It then repeats the depth check with a reversed depth buffer.
TEST_F(ShadowPassTest, TheVariancePassMapsTheLightFrustumOntoTheShadowTexture) {
    Render();
    EXPECT_THAT(ExecutedPasses(), ElementsAre("100 VSM Shadowmap"));
    EXPECT_THAT(ToShadow({4.0f, 2.0f, 21.0f}), Vec3Near(glm::vec3(1.0f, 1.0f, 1.0f), 1e-5f));
    // For x, (-2 + 4) / 8 = 0.25, for y, (1 + 2) / 4 = 0.75, and for depth, (11 - 1) / 20 = 0.5.
    // The point is off-centre on purpose, so a swapped or mirrored axis would give other numbers.
    EXPECT_THAT(ToShadow({-2.0f, 1.0f, 11.0f}), Vec3Near(glm::vec3(0.25f, 0.75f, 0.5f), 1e-5f));
    // The size is one texel of the light's box: its width of 8 over 512 is 0.015625, and the bias
    // is negative.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowBias"),
                Vec4Near(glm::vec4(-0.015625f, -0.015625f, 0.0f, 0.0f), 1e-7f));
    // The unrotated light camera looks along +z, and the global holds the opposite direction, from
    // the surface towards the light.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_LightDirection"),
                Vec4Near(glm::vec4(0, 0, -1, 0), 1e-6f));
    EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_OPTIMIZE_SHADOW_SIMPLE"));

    // The targets it took: the 512 moments maps under their names, both released in the clean-up.
    std::vector<std::string> taken;
    for (const engine::FrameOp* op : Ops(CommandKind::GetTemporary))
        taken.push_back(std::string(op->name) + " " + std::to_string(op->width) + " " +
                        std::to_string(static_cast<int>(op->format)));
    EXPECT_THAT(taken, ElementsAre("_QV_VSM_ShadowmapTexture 512 12", "_QV_VSM_TempTexture2 512 12"));
    // The two releases match the two targets above. The empty leak list and the pool count of 0
    // show that neither textures nor command buffers stay out after the frame.
    EXPECT_EQ(2u, Ops(CommandKind::ReleaseTemporary).size());
    EXPECT_TRUE(engine::PipelineHost::LastFrame().Find(camera)->leaked.empty());
    EXPECT_EQ(0, engine::CommandBufferPool::Outstanding());

    // A reversed depth buffer leaves the variance pass's depth alone.
    engine::SystemFacts reversed;
    reversed.usesReversedZBuffer = true;
    engine::SystemInfo::Set(reversed);
    Render();
    EXPECT_THAT(ToShadow({4.0f, 2.0f, 21.0f}), Vec3Near(glm::vec3(1.0f, 1.0f, 1.0f), 1e-5f));
}

TEST_F(ShadowPassTest, ThePlainPassFollowsTheReversedDepthAndSoftBias) {
    // Passing true also reverses the depth buffer, which this pass takes into account, unlike the
    // variance pass.
    WithoutFloatTargets(true);
    plain->settings.depthBias = 1.0f;
    plain->settings.normalBias = 0.5f;
    plain->settings.supportsSoftShadows = true;
    Render();
    EXPECT_THAT(ExecutedPasses(), ElementsAre("100 Optimize Main Shadowmap"));
    // The depth is flipped, so the near plane at z = 1 gives 1. At z = 6 the plain depth is (6 -
    // 1) / 20 = 0.25, which becomes 1 - 0.25 = 0.75.
    EXPECT_NEAR(1.0f, ToShadow({0.0f, 0.0f, 1.0f}).z, 1e-5f);
    EXPECT_NEAR(0.75f, ToShadow({0.0f, 0.0f, 6.0f}).z, 1e-5f);
    // One texel is 8 / 512 = 0.015625, and soft shadows widen it by 2.5 to 0.0390625. A depth bias
    // of 1 gives -0.0390625 and a normal bias of 0.5 gives half of that, -0.01953125.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowBias"),
                Vec4Near(glm::vec4(-0.0390625f, -0.01953125f, 0.0f, 0.0f), 1e-7f));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_MainLightShadowmapSize"),
                Vec4Near(glm::vec4(1.0f / 512, 1.0f / 512, 512, 512), 1e-6f));
    // The second component is 1 because soft shadows are on, and it is 0 when they are off.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_MainLightShadowParams"),
                Vec4Near(glm::vec4(1, 1, 0, 0), 0.0f));
    EXPECT_TRUE(engine::Shader::IsKeywordEnabled("_OPTIMIZE_SHADOW_SIMPLE"));
    // The depth map is the pass's target, cleared, and given back at the end of the camera.
    const auto targets = Ops(CommandKind::SetRenderTarget);
    // Fatal, because the next line reads the first element.
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(512, targets[0]->width);
    EXPECT_EQ(0, engine::RenderTexture::TemporaryInUseCount());
}

TEST_F(ShadowPassTest, TheLightCameraGivesDirectionViewAndClampedFarPlane) {
    // A quarter turn about x carries the forward axis from +z to -y. LightDir returns that
    // direction, and the shader global holds its opposite, +y.
    lightCamera->GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    Render();
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_LightDirection"),
                Vec4Near(glm::vec4(0, 1, 0, 0), 1e-6f));
    EXPECT_THAT(lightCamera->LightDir(), Vec3Near(glm::vec3(0, -1, 0), 1e-6f));

    // With the orthographic mode off, the view matrix is the identity even though the camera is
    // rotated.
    lightCamera->enableOrthographic = false;
    EXPECT_EQ(glm::mat4(1.0f), lightCamera->GetViewMatrix());

    // Each pair holds the value that is set and the value expected after enabling. The range is 25
    // to 30, so 12 rises to 25, 33 falls to 30 and 27 stays.
    for (const auto& [set, enabled] :
         {std::pair{12.0f, 25.0f}, std::pair{33.0f, 30.0f}, std::pair{27.0f, 27.0f}}) {
        // The clamp happens when the component becomes enabled, not when the field is written.
        // Writing while it is disabled and then enabling it is what triggers the clamp.
        lightCamera->SetEnabled(false);
        lightCamera->farPlane = set;
        lightCamera->SetEnabled(true);
        EXPECT_EQ(enabled, lightCamera->farPlane) << set;
    }
}

// The count may be zero or negative, and blits lists the expected copies in the format that Blits
// returns.
struct BlurCase {
    bool softness;
    int iterations;
    std::vector<std::string> blits;
};

// Whatever the count, the last blit has to write the shadow map, since that is the texture under
// the name receivers sample. The blits alternate between the two textures, so a plan needs an odd
// number of them.
TEST_F(ShadowPassTest, BlurPlansWriteTheMapForEveryIterationCount) {
    const std::string tm = "_QV_VSM_TempTexture2 -> _QV_VSM_ShadowmapTexture 0";
    const std::string mt = "_QV_VSM_ShadowmapTexture -> _QV_VSM_TempTexture2 0";
    // A count of 0 is a single copy with shader pass 1. From 1 upwards the plan takes the largest
    // odd number not above the count, so 4 gives three blits, 6 gives five and 7 gives seven.
    // Negative counts are treated as one step.
    const BlurCase cases[] = {
        {false, 0, {"_QV_VSM_TempTexture2 -> _QV_VSM_ShadowmapTexture 1"}},
        {false, 1, {tm}},
        {false, -1, {tm}},
        {false, 2, {tm}},
        {false, 3, {tm, mt, tm}},
        {false, 4, {tm, mt, tm}},
        {false, 6, {tm, mt, tm, mt, tm}},
        {false, 7, {tm, mt, tm, mt, tm, mt, tm}},
        // Softness with fewer than two steps: the one-step plan, so the map is written.
        {true, 1, {tm}},
        {true, -2, {tm}},
    };
    // Only fields of the light camera change between the rounds, and the next Render picks them up
    // without SetDirty.
    for (const BlurCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.softness ? "soft " : "") << c.iterations);
        lightCamera->softnessShadow = c.softness;
        lightCamera->blurIterations = c.iterations;
        Render();
        EXPECT_EQ(c.blits, Blits());
        // No texture of the soft chain may be requested, not even in the last two cases where
        // softness is asked for.
        for (const engine::FrameOp* op : Ops(CommandKind::GetTemporary))
            EXPECT_FALSE(op->name.starts_with("DownSample") || op->name.starts_with("UpSample")) << op->name;
    }
}

// Four iterations give four steps down and four up, eight blits in all. The first reads the
// moments texture, and the last writes the shadow map with shader pass 4 where the others use pass
// 2.
TEST_F(ShadowPassTest, TheSoftChainHalvesDownAndDoublesUp) {
    vsm->vsmSettings.resolution = TextureSize::Size_1024;
    // Changes to feature settings are announced to the renderer this way.
    asset->GetRenderer(0)->SetDirty();
    lightCamera->softnessShadow = true;
    lightCamera->blurIterations = 4;
    lightCamera->blurRadius = 1.5f;
    Render();
    EXPECT_EQ((std::vector<std::string>{"_QV_VSM_TempTexture2 -> DownSample_VSM_blur_0 2",
                                        "DownSample_VSM_blur_0 -> DownSample_VSM_blur_1 2",
                                        "DownSample_VSM_blur_1 -> DownSample_VSM_blur_2 2",
                                        "DownSample_VSM_blur_2 -> DownSample_VSM_blur_3 2",
                                        "DownSample_VSM_blur_3 -> UpSample_VSM_blur_0 2",
                                        "UpSample_VSM_blur_0 -> UpSample_VSM_blur_1 2",
                                        "UpSample_VSM_blur_1 -> UpSample_VSM_blur_2 2",
                                        "UpSample_VSM_blur_2 -> _QV_VSM_ShadowmapTexture 4"}),
              Blits());
    std::vector<std::string> chain;
    // Skips the two moments textures, whose names begin with "_QV", and leaves the chain.
    for (const engine::FrameOp* op : Ops(CommandKind::GetTemporary))
        if (!op->name.starts_with("_QV"))
            chain.push_back(std::string(op->name) + " " + std::to_string(op->width));
    // Down and up textures are requested in pairs. The down widths halve from 1024 to 512, 256,
    // 128 and 64, and the up widths start at 128 and double to 1024.
    EXPECT_THAT(chain, ElementsAre("DownSample_VSM_blur_0 512", "UpSample_VSM_blur_0 128",
                                   "DownSample_VSM_blur_1 256", "UpSample_VSM_blur_1 256",
                                   "DownSample_VSM_blur_2 128", "UpSample_VSM_blur_2 512",
                                   "DownSample_VSM_blur_3 64", "UpSample_VSM_blur_3 1024"));
    int chainReleases = 0;
    for (const engine::FrameOp* op : Ops(CommandKind::ReleaseTemporary))
        if (!op->name.starts_with("_QV")) ++chainReleases;
    EXPECT_EQ(8, chainReleases);
    EXPECT_EQ(1.5f, engine::Shader::GetGlobalFloat("_Offset"));
    EXPECT_TRUE(engine::PipelineHost::LastFrame().Find(camera)->leaked.empty());
}

// Crosses float target support with the light camera's enabled flag. All four cases share one
// fixture, so each round sets every input again.
TEST_F(ShadowPassTest, TheDeviceChoosesOnePassAndBothSwitchFogAndDepthOfFieldOff) {
    struct DeviceCase {
        bool floatTargets;
        bool lightCameraEnabled;
        std::vector<std::string> passes;
        bool simpleKeyword;
    };
    const DeviceCase cases[] = {
        {true, true, {"100 VSM Shadowmap"}, false},
        {false, true, {"100 Optimize Main Shadowmap"}, true},
        {true, false, {}, false},  // a disabled light camera stops the variance pass
        {false, false, {"100 Optimize Main Shadowmap"}, true},  // but not the plain one
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floatTargets << " " << c.lightCameraEnabled);
        if (c.floatTargets) {
            engine::SystemInfo::Clear();
        } else {
            WithoutFloatTargets();
        }
        lightCamera->SetEnabled(c.lightCameraEnabled);
        // This has to follow SetEnabled, because enabling would clamp the 21 up to 25.
        lightCamera->farPlane = 21.0f;
        engine::Shader::EnableKeyword("_HEIGHT_FOG");
        engine::Shader::EnableKeyword("_DOF");
        // The keyword starts as the opposite of what is expected, so a match proves that the pass
        // wrote it and did not just leave it.
        engine::Shader::EnableKeyword("_OPTIMIZE_SHADOW_SIMPLE");
        if (c.simpleKeyword) engine::Shader::DisableKeyword("_OPTIMIZE_SHADOW_SIMPLE");
        Render();
        EXPECT_EQ(c.passes, ExecutedPasses());
        // When no pass runs, nobody writes the keyword, so it is not checked. The fog and depth of
        // field keywords are checked in every case and go off even then.
        if (!c.passes.empty()) {
            EXPECT_EQ(c.simpleKeyword, engine::Shader::IsKeywordEnabled("_OPTIMIZE_SHADOW_SIMPLE"));
        }
        EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_HEIGHT_FOG"));
        EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_DOF"));
    }
}

TEST_F(ShadowPassTest, SkipsWithoutLightCameraLightOrUseVSMAndWarnsForAPointLight) {
    // Each call renders a new frame, so the answer reflects the settings at that moment.
    const auto none = [&] {
        Render();
        return ExecutedPasses().empty();
    };
    lightCamera->useVSM = false;
    EXPECT_TRUE(none());
    // Each condition is restored before the next is broken, so a skip has only one possible cause.
    lightCamera->useVSM = true;
    lightCamera->directionLight = nullptr;
    EXPECT_TRUE(none());
    lightCamera->directionLight = light;
    ShadowMapVirtualCamera::SetCurrentInstance(nullptr);
    EXPECT_TRUE(none());
    ShadowMapVirtualCamera::SetCurrentInstance(lightCamera);
    // The skips above are silent: a missing light or light camera is a normal state and logs
    // nothing.
    EXPECT_TRUE(log.Lines().empty());

    // A point light does not stop the pass. It logs two warnings, and the bias falls to zero where
    // a directional light gives -0.015625.
    light->type = engine::LightType::Point;
    Render();
    EXPECT_THAT(ExecutedPasses(), ElementsAre("100 VSM Shadowmap"));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Warning, "Only directional lights are supported as main light."));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Only directional shadow casters are supported in QV universal pipeline"));
    EXPECT_THAT(engine::Shader::GetGlobalVector("_QV_ShadowBias"), Vec4Near(glm::vec4(0.0f), 0.0f));

    // A destroyed light camera counts as none.
    engine::DestroyImmediate(lightCamera->GetNode());
    // The component is gone, so lightCamera must not be dereferenced from here on. TearDown only
    // replaces the current instance.
    EXPECT_EQ(nullptr, ShadowMapVirtualCamera::CurrentInstance());
    EXPECT_TRUE(none());
}

// Three renderers, one on each layer, share a material whose shader has a pass tagged as shadow
// caster. Each step then changes one filter and compares which renderers were drawn.
TEST_F(ShadowPassTest, CastersAreTheCulledRenderersOfTheChosenLayers) {
    engine::Shader* caster = engine::Shader::Define("Test/Caster");
    caster->Passes() = {engine::ShaderPass{"Shadow", {{"LightMode", "QVShadowCaster"}}}};
    engine::Material material("caster");
    material.SetShader(caster);
    std::vector<engine::Renderer*> byLayer;
    // The order fixes the indices used below: 0 is Actor, 1 is Scene and 2 is Other.
    for (const char* layer : {"Actor", "Scene", "Other"}) {
        engine::Node* node = engine::Node::Create(std::string("On") + layer);
        node->SetLayer(engine::LayerMask::NameToLayer(layer));
        byLayer.push_back(node->AddComponent<engine::Renderer>());
        byLayer.back()->SetSharedMaterial(&material);
    }
    vsm->vsmSettings.LayerMask = engine::LayerMask::GetMask("Other");
    asset->GetRenderer(0)->SetDirty();
    // Returns a list only if there was exactly one draw, so both no draw and several draws come
    // back empty.
    const auto drawn = [&] {
        Render();
        const auto draws = Ops(CommandKind::DrawRenderers);
        std::vector<engine::Renderer*> out;
        if (draws.size() == 1)
            for (const auto& r : draws[0]->renderers) out.push_back(r.Get());
        return out;
    };
    EXPECT_EQ(std::vector<engine::Renderer*>{byLayer[2]}, drawn());
    // With this flag on, the configured layer mask is ignored and the Actor and Scene layers are
    // drawn instead.
    lightCamera->isRealTimeDebug = true;
    EXPECT_EQ((std::vector<engine::Renderer*>{byLayer[0], byLayer[1]}), drawn());
    // The mask 2 has only bit 1 set, so it shares no bit with the renderers and filters all of
    // them out.
    lightCamera->renderingLayerMask = 2;  // the renderers are on bit 0
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ShadowPassTest, CleanUpWithoutABufferNamesTheMissingArgument) {
    Render();
    // The list type is spelled out because the two pointers have different classes, from which no
    // common element type could be deduced.
    for (engine::ScriptableRenderPass* pass : std::initializer_list<engine::ScriptableRenderPass*>{
             vsm->vsmShadowMapPass.get(), plain->shadowMapPass.get()}) {
        try {
            pass->OnCameraCleanup(nullptr);
            // Reached only if the call returned normally, which makes the absence of the exception
            // a failure.
            ADD_FAILURE() << "no error";
        } catch (const ArgumentNullException& e) {
            EXPECT_EQ("cmd", e.ParamName());
        }
    }
}

}  // namespace
}  // namespace QV::NR::test
