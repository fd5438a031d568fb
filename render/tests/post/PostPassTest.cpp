// The additional post stack's feature and pass: which cameras get a pass, what each effect type records
// when its effect is off or on, the extra functions on the uber material, the SMAA step, the frame
// clean-up and the material library.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/CameraData.h"
#include "engine/render/GpuMath.h"
#include "engine/render/Quality.h"
#include "render/post/AdditionalPostProcessRendererFeature.h"
#include "render/tests/lighting/ShadowFixture.h"

namespace QV::NR::test {
namespace {

using Feature = AdditionalPostProcessRendererFeature;
using Type = Feature::Type;

// Renders a camera through the additional post feature and compares the operations recorded for
// the frame with expected lists of blits, keywords, draws, targets and temporaries. AddPost()
// installs the feature with these shader resources, Override() writes effect values into a scene
// volume the camera can see, and Render() runs the frame. Ops(), Blits() and Keywords() then read
// back what the last frame recorded. Values must be set before Render(). The pipeline assets, the
// quality level and the system facts are global state, so tests replace or reset them between
// cases.
std::shared_ptr<AdditionalPostProcessData> MakeData() {
    auto data = std::make_shared<AdditionalPostProcessData>();
    AdditionalPostProcessData::ShaderResources& s = data->shaders;
    s.gaussianBlur = engine::Shader::Define("QV/GaussianBlur");
    s.bloomLayered = engine::Shader::Define("QV/BloomLayered");
    s.gaussianDepthOfField = engine::Shader::Define("QV/GaussianDOF");
    s.bokehDepthOfField = engine::Shader::Define("QV/BokehDOF");
    s.uber = engine::Shader::Define("QV/Uber");
    s.depthHeightFog = engine::Shader::Define("QV/HeightFog");
    s.screenSpaceAO = engine::Shader::Define("QV/SSAO");
    s.qvCopyDepth = engine::Shader::Define("QV/CopyDepth");
    s.subpixelMorphologicalAntialiasingPS = engine::Shader::Define("QV/SMAA");
    return data;
}

class PostPassTest : public ShadowFixture {
  protected:
    // Registration comes before the tests add components by type name. The 1920 by 1080 camera is
    // the basis of most sizes below, so a half-size target is 960 by 540.
    void SetUp() override {
        ShadowFixture::SetUp();
        RegisterAdditionalVolumeComponents();
        // A level above 0 keeps SMAA_OFF from drawing; TearDown puts the global level back to 0
        // for the tests that follow.
        engine::QualitySettings::SetQualityLevel(2);
        engine::Node* node = engine::Node::Create("Scene volume");
        node->SetLayer(9);
        volume = node->AddComponent<engine::Volume>();
        volume->profile = std::make_shared<engine::VolumeProfile>();
        cameraData = camera->GetNode()->AddComponent<engine::CameraRenderData>();
        // Bit 9 matches the volume node's layer 9. With another mask the camera would blend no
        // volume and the overrides would have no effect.
        cameraData->volumeLayerMask = 1 << 9;
        camera->SetPixelSize(1920, 1080);
    }
    void TearDown() override {
        engine::QualitySettings::SetQualityLevel(0);
        ShadowFixture::TearDown();
    }
    // The pass is created during a render, so a test may still change the returned feature, for
    // example drop its data, before the first Render().
    Feature& AddPost(Type type, std::vector<Feature::UberFuncType> functions = {}) {
        Feature& f = Add<Feature>();
        f.postData = MakeData();
        f.type = type;
        f.uberFuncType = std::move(functions);
        return f;
    }
    // Adds the component on first use and reuses it afterwards, so intensity and roundness set by
    // two calls end up on the same vignette. Int parameters take the value cut to a whole number;
    // other kinds go through SetFloat.
    void Override(std::string_view type, const char* name, float value) {
        engine::VolumeComponent* c = volume->profile->Get(type);
        if (c == nullptr) c = &volume->profile->Add(std::string(type));
        engine::VolumeParameter& p = c->Parameter(name);
        if (p.kind == engine::VolumeParameterKind::Int)
            p.SetInt(static_cast<int>(value));
        else
            p.SetFloat(value);
        // Parameters start with this flag down, and a volume contributes just the values whose
        // flag is up.
        p.overrideState = true;
    }
    // Copies the names in frame order into strings of their own, so the result does not depend on
    // the recorded operations staying alive.
    std::vector<std::string> Keywords(engine::CommandKind kind) const {
        std::vector<std::string> out;
        for (const engine::FrameOp* op : Ops(kind)) out.emplace_back(op->name);
        return out;
    }
    engine::Volume* volume = nullptr;
    engine::CameraRenderData* cameraData = nullptr;
};

TEST_F(PostPassTest, PassesAreQueuedForPlainCamerasWithDataAndAType) {
    struct Case {
        const char* label;
        const char* tag;
        bool data;
        Type type;
        bool queued;
    } cases[] = {
        {"plain camera", "MainCamera", true, Type::Bloom, true},
        {"interface camera", "UICamera", true, Type::Bloom, false},
        {"guide camera", "GuideCamera", true, Type::Bloom, false},
        {"no data", "MainCamera", false, Type::Bloom, false},
        {"type None", "MainCamera", true, Type::None, false},
    };
    for (const Case& k : cases) {
        // A new asset for each row drops the feature added by the row before; otherwise two
        // features would queue passes and the expected list of one would not match.
        engine::PipelineAsset::ClearAll();
        asset = std::make_shared<engine::PipelineAsset>();
        engine::PipelineAsset::SetForQualityLevel(0, asset);
        Feature& f = AddPost(k.type);
        if (!k.data) f.postData.reset();
        camera->GetNode()->SetTag(k.tag);
        Render();
        const std::vector<std::string> passes = ExecutedPasses();
        EXPECT_EQ(k.queued, passes == std::vector<std::string>{"500 AdditionalPostProcessPass: Bloom"})
            << k.label;
        // The comparison above is also false when an unexpected pass with another name runs, which
        // would satisfy a row that expects none. Checking for an empty list closes that gap.
        EXPECT_EQ(k.queued, !passes.empty()) << k.label;
    }
    // The name of the first type stays.
    Feature& f = AddPost(Type::Bloom);
    camera->GetNode()->SetTag("MainCamera");
    Render();
    // The type changes on a live feature without marking the renderer dirty, so the existing pass
    // runs the blur under the name it was given at creation.
    f.type = Type::GaussianBlur;
    Render();
    ASSERT_TRUE(f.postPass);
    EXPECT_EQ("AdditionalPostProcessPass: Bloom", f.postPass->PassName());
    const auto samples = Ops(engine::CommandKind::BeginSample);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ("AdditionalPostProcessPass: Bloom", samples.back()->name);
    EXPECT_EQ("Render AdditionalPostProcessing Effects", samples.back()->buffer);
    // Every command buffer taken from the pool during these renders has been returned.
    EXPECT_EQ(0, engine::CommandBufferPool::Outstanding());
}

// No volume value is overridden, so the effects run on their defaults. An inactive effect still
// records the disabling of its keyword, which turns off a switch that an earlier frame may have
// left on. Bloom is different: it has no switch here and still copies the camera colour to the
// target.
TEST_F(PostPassTest, InactiveEffectsRecordOnlyTheirSwitchesAndTheUberCopy) {
    struct Case {
        const char* label;
        Type type;
        std::vector<std::string> blits;
        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
    } cases[] = {
        {"inactive bloom", Type::Bloom, {"_CameraColorTexture -> CameraTarget -1"}, {}, {}},
        {"blur radius 0", Type::GaussianBlur, {}, {}, {"_USE_UI_BLUR"}},
        {"depth of field off", Type::DOF, {}, {}, {"_DOF"}},
        {"fog without noise", Type::DepthHeightFog, {}, {}, {"_HEIGHT_FOG"}},
        {"final copy", Type::FinalBlit, {"CameraTarget -> CameraTarget -1"}, {}, {}},
        {"SMAA_OFF above level 0", Type::SMAA_OFF, {}, {}, {}},
    };
    for (const Case& k : cases) {
        // Starting over with an empty asset keeps the previous row's blits and keywords out of
        // this row's lists.
        engine::PipelineAsset::ClearAll();
        asset = std::make_shared<engine::PipelineAsset>();
        engine::PipelineAsset::SetForQualityLevel(0, asset);
        AddPost(k.type);
        Render();
        EXPECT_EQ(k.blits, Blits()) << k.label;
        EXPECT_EQ(k.enabled, Keywords(engine::CommandKind::EnableKeyword)) << k.label;
        EXPECT_EQ(k.disabled, Keywords(engine::CommandKind::DisableKeyword)) << k.label;
    }
    // The SMAA_OFF feature of the last row is still installed. Lowering the level is the sole
    // change, and it turns an empty frame into one copy.
    engine::QualitySettings::SetQualityLevel(0);
    Render();
    EXPECT_EQ(std::vector<std::string>{"_CameraColorTexture -> CameraTarget -1"}, Blits())
        << "SMAA_OFF at level 0";
}

TEST_F(PostPassTest, SceneViewSkipKeepsTheDepthOfFieldSwitchOn) {
    AddPost(Type::DOF);
    // This call also adds the component to the profile, so the two Get() lookups that follow find
    // it. The sceneView flag is a bool and is set directly because Override() writes numbers.
    Override(AdditionalDepthOfField::kTypeName, "mode", static_cast<float>(DepthOfFieldMode::Bokeh));
    volume->profile->Get(AdditionalDepthOfField::kTypeName)->Parameter("sceneView").SetBool(false);
    volume->profile->Get(AdditionalDepthOfField::kTypeName)->Parameter("sceneView").overrideState = true;
    camera->SetCameraType(engine::CameraType::SceneView);
    Render();
    // The mode makes the effect active, so its keyword goes on even though the scene view setting
    // suppresses the blits and draws.
    EXPECT_EQ(std::vector<std::string>{"_DOF"}, Keywords(engine::CommandKind::EnableKeyword));
    EXPECT_TRUE(Blits().empty());
    EXPECT_TRUE(Ops(engine::CommandKind::DrawMesh).empty());
}

TEST_F(PostPassTest, ExtraFunctionsRideOnTheUberCopy) {
    Feature& f = AddPost(Type::Bloom, {Feature::UberFuncType::Vignette, Feature::UberFuncType::RadialBlur});
    Override(AdditionalVignette::kTypeName, "intensity", 0.5f);
    Override(AdditionalVignette::kTypeName, "roundness", 0.5f);
    // A radial blur of one layer, the default, is inactive; four layers switch it on.
    Override(AdditionalRadialBlur::kTypeName, "layerCount", 4.0f);
    Render();
    const auto blits = Ops(engine::CommandKind::Blit);
    // Bloom has no intensity here, so the single blit is the uber copy, and both functions have to
    // share it.
    ASSERT_EQ(1u, blits.size());
    EXPECT_TRUE(blits[0]->keywords.contains("_UBER_FUNC_VIGNETTE"));
    EXPECT_TRUE(blits[0]->keywords.contains("_UBER_FUNC_RADIAL_BLUR"));
    engine::Material* uber = f.postPass->additionalMaterials.uber();
    EXPECT_EQ(uber, blits[0]->material.Get());
    EXPECT_FLOAT_EQ(3.5f, uber->GetFloat("_Vignette_Params3"));  // (1 - 0.5) × 6 + 0.5
    // The first two numbers are the default centre. The third is three times the intensity, 3 ×
    // 0.5 = 1.5, and the fourth is five times the default smoothness, 5 × 0.2 = 1.
    EXPECT_EQ(glm::vec4(0.5f, 0.5f, 1.5f, 1.0f), uber->GetVector("_Vignette_Params2"));
    EXPECT_EQ(4.0f, uber->GetFloat("_LayerCount"));

    // A blur instance with the functions copies through the uber shader too; with them off nothing is drawn.
    f.type = Type::GaussianBlur;
    Render();
    EXPECT_EQ(1u, Blits().size());
    // Lowering the active flag silences a component while its values stay in place. Unlike bloom,
    // the blur type needs no copy of its own, so with both functions quiet the frame has no blit
    // left.
    volume->profile->Get(AdditionalVignette::kTypeName)->active = false;
    volume->profile->Get(AdditionalRadialBlur::kTypeName)->active = false;
    Render();
    EXPECT_TRUE(Blits().empty());
}

TEST_F(PostPassTest, BloomBuildsItsPyramidAndCompositesOntoTheFinalTarget) {
    // With n levels, n at least 2, the chain is one prefilter blit, two blits for each further
    // level, n - 2 blits back up and one composite. Four levels give 1 + 6 + 2 + 1 = 10 and three
    // give 1 + 4 + 1 + 1 = 7. The step down to level 1 uses pass 5 where later levels use pass 1.
    // A single level goes straight from the prefilter to the composite.
    struct Case {
        float scale;
        int width, height;
        std::vector<std::string> downSizes;
        std::vector<std::string> blits;
    } cases[] = {
        {1.0f,
         1920,
         1080,
         {"1920x1080", "960x540", "480x270", "240x135"},
         {"CameraTarget -> _BloomMipDown0 0", "_BloomMipDown0 -> _BloomMipUp1 5",
          "_BloomMipUp1 -> _BloomMipDown1 2", "_BloomMipDown1 -> _BloomMipUp2 1",
          "_BloomMipUp2 -> _BloomMipDown2 2", "_BloomMipDown2 -> _BloomMipUp3 1",
          "_BloomMipUp3 -> _BloomMipDown3 2", "_BloomMipDown2 -> _BloomMipUp2 4",
          "_BloomMipDown1 -> _BloomMipUp1 4", "_BloomMipDown0 -> CameraTarget 3"}},
        {0.5f,
         1920,
         1080,
         {"960x540", "480x270", "240x135"},
         {"CameraTarget -> _BloomMipDown0 0", "_BloomMipDown0 -> _BloomMipUp1 5",
          "_BloomMipUp1 -> _BloomMipDown1 2", "_BloomMipDown1 -> _BloomMipUp2 1",
          "_BloomMipUp2 -> _BloomMipDown2 2", "_BloomMipDown1 -> _BloomMipUp1 4",
          "_BloomMipDown0 -> CameraTarget 3"}},
        // One level still reaches the final target.
        {0.25f,
         200,
         120,
         {"50x30"},
         {"CameraTarget -> _BloomMipDown0 0", "_BloomMipDown0 -> CameraTarget 3"}},
    };
    // One feature serves all rows: camera size and texture scale are read anew for each frame, so
    // the pass need not be rebuilt between them.
    Feature& f = AddPost(Type::Bloom, {Feature::UberFuncType::Vignette});
    Override(AdditionalBloomLayered::kTypeName, "intensity", 1.0f);
    Override(AdditionalBloomLayered::kTypeName, "scatter", 0.5f);
    Override(AdditionalVignette::kTypeName, "intensity", 0.5f);
    engine::VolumeParameter& tint =
        volume->profile->Get(AdditionalBloomLayered::kTypeName)->Parameter("tint");
    tint.SetVector(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    tint.overrideState = true;
    for (const Case& k : cases) {
        camera->SetPixelSize(k.width, k.height);
        Override(AdditionalBloomLayered::kTypeName, "textureScale", k.scale);
        Render();
        std::vector<std::string> sizes, released;
        // The name filter leaves out the up targets and other temporaries. Scale 0.25 on a 200 by
        // 120 camera, for example, starts at 50 by 30.
        for (const engine::FrameOp* op : Ops(engine::CommandKind::GetTemporary))
            if (std::string_view(op->name).starts_with("_BloomMipDown"))
                sizes.push_back(std::to_string(op->width) + "x" + std::to_string(op->height));
        EXPECT_EQ(k.downSizes, sizes) << k.scale;
        EXPECT_EQ(k.blits, Blits()) << k.scale;
        for (const engine::FrameOp* op : Ops(engine::CommandKind::ReleaseTemporary))
            if (std::string_view(op->name).starts_with("_BloomMip")) released.emplace_back(op->name);
        // Level 0 has a down target but no up target, so n levels release n + (n - 1) textures:
        // seven for four levels, five for three and one for a single level.
        EXPECT_EQ(k.downSizes.size() * 2 - 1, released.size()) << k.scale;
        // The vignette rides on the composite, drawn with the bloom material.
        const auto blits = Ops(engine::CommandKind::Blit);
        EXPECT_EQ(f.postPass->additionalMaterials.bloomLayered(), blits.back()->material.Get());
        EXPECT_TRUE(blits.back()->keywords.contains("_UBER_FUNC_VIGNETTE")) << k.scale;
        EXPECT_TRUE(blits.back()->keywords.contains("_UBER_FUNC")) << k.scale;
    }
    engine::Material* bloom = f.postPass->additionalMaterials.bloomLayered();
    // Threshold and clamp are not overridden, so their defaults of 0.9 and 65472 apply. The
    // threshold is a gamma value and reaches the shader in linear space, followed by half of
    // itself.
    const float threshold = engine::Mathf::GammaToLinearSpace(0.9f);
    EXPECT_THAT(bloom->GetVector("_Params"),
                Vec4Near(glm::vec4(0.5f, 65472.0f, threshold, threshold / 2), 1e-5f));
    // The tint divided by its luminance: grey becomes white.
    EXPECT_THAT(bloom->GetVector("_Bloom_Params"), Vec4Near(glm::vec4(1.0f, 1.0f, 1.0f, 1.0f), 1e-5f));
}

TEST_F(PostPassTest, BloomWithOnlyTheUserLutIsOneComposite) {
    Feature& f = AddPost(Type::Bloom);
    // A lookup strip is as wide as the square of its height: 32 slices of 32 by 32 make 1024 by
    // 32.
    engine::Texture lut(32 * 32, 32, "lut");
    engine::VolumeParameter& p =
        volume->profile->Add(std::string(AdditionalBloomLayered::kTypeName)).Parameter("lutTexture");
    p.SetTexture(&lut);
    p.overrideState = true;
    // Override() finds the component added just above, so texture and contribution sit on the same
    // bloom. The intensity stays 0.
    Override(AdditionalBloomLayered::kTypeName, "contribution", 0.6f);
    Render();
    EXPECT_EQ(std::vector<std::string>{"CameraTarget -> CameraTarget 3"}, Blits());
    const auto blits = Ops(engine::CommandKind::Blit);
    ASSERT_EQ(1u, blits.size());
    EXPECT_TRUE(blits[0]->keywords.contains("_UBER_FUNC"));
    EXPECT_TRUE(blits[0]->keywords.contains("_USE_USER_LUT"));
    engine::Material* bloom = f.postPass->additionalMaterials.bloomLayered();
    // Zero bloom parameters let the composite apply the lookup texture without adding any glow,
    // and no pyramid is built.
    EXPECT_EQ(glm::vec4(0.0f), bloom->GetVector("_Bloom_Params"));
    // The values are one over the width, one over the height, the height less one and the
    // contribution.
    EXPECT_THAT(bloom->GetVector("_UserLut_Params"),
                Vec4Near(glm::vec4(1.0f / 1024, 1.0f / 32, 31.0f, 0.6f), 1e-6f));
}

// An iteration is a pair of blits, so three iterations make six. The first reads the camera target
// and later ones swap between the two textures. As the second blit of a pair writes the blur
// texture, the result ends there whatever the count.
TEST_F(PostPassTest, GaussianBlurAlternatesAtTheReducedSize) {
    Feature& f = AddPost(Type::GaussianBlur);
    Override(AdditionalGaussianBlur::kTypeName, "blurRadius", 1.5f);
    Override(AdditionalGaussianBlur::kTypeName, "iteration", 3.0f);
    Override(AdditionalGaussianBlur::kTypeName, "downSample", 1.0f);
    Render();
    const std::string temp = "_ScreenGrabBlurTextureTemp", blur = "_ScreenGrabBlurTexture";
    EXPECT_EQ((std::vector<std::string>{"CameraTarget -> " + temp + " -1", temp + " -> " + blur + " -1",
                                        blur + " -> " + temp + " -1", temp + " -> " + blur + " -1",
                                        blur + " -> " + temp + " -1", temp + " -> " + blur + " -1"}),
              Blits());
    std::vector<glm::vec4> infos;
    // Other global vectors may be recorded too, so the name picks out the blur's. There is one for
    // each blit, set to that blit's direction.
    for (const engine::FrameOp* op : Ops(engine::CommandKind::SetGlobalVector))
        if (op->name == "_BlurInfo") infos.push_back(op->vector);
    ASSERT_EQ(6u, infos.size());
    // Even entries carry the radius in y for the vertical step and odd ones in x for the
    // horizontal step. The size is the 1920 by 1080 camera halved by downSample = 1.
    for (size_t i = 0; i < infos.size(); ++i)
        EXPECT_EQ(i % 2 == 0 ? glm::vec4(0.0f, 1.5f, 960.0f, 540.0f) : glm::vec4(1.5f, 0.0f, 960.0f, 540.0f),
                  infos[i])
            << i;
    EXPECT_EQ((std::vector<std::string>{"_USE_UI_BLUR"}), Keywords(engine::CommandKind::EnableKeyword));
    EXPECT_EQ(f.postPass->additionalMaterials.gaussianBlur(),
              Ops(engine::CommandKind::Blit)[0]->material.Get());

    // Written back into the colour target, the temporary stays bound as the blur texture until the clean-up.
    Override(AdditionalGaussianBlur::kTypeName, "toFrameBuffer", 1.0f);
    Override(AdditionalGaussianBlur::kTypeName, "iteration", 1.0f);
    Render();
    EXPECT_EQ((std::vector<std::string>{"CameraTarget -> " + temp + " -1", temp + " -> CameraTarget -1"}),
              Blits());
    std::vector<std::string> released;
    for (const engine::FrameOp* op : Ops(engine::CommandKind::ReleaseTemporary))
        released.emplace_back(op->name);
    // The first six names are the fixed clean-up list and are released even when the frame took no
    // such texture. The temporary is an addition for this mode and comes last.
    EXPECT_EQ((std::vector<std::string>{"_ScreenGrabBlurTexture", "_FullCoCTexture", "_Fog_Source_Texture",
                                        "_EdgeTexture", "_BlendTexture", "_CopyCameraColorTexture", temp}),
              released);
    const engine::CameraRecord* record = engine::PipelineHost::LastFrame().Find(camera);
    ASSERT_NE(nullptr, record);
    // The frame's record lists temporaries that were taken but not released, so an empty list
    // confirms that the clean-up covers this path.
    EXPECT_TRUE(record->leaked.empty());
}

TEST_F(PostPassTest, BokehDepthOfFieldBuildsItsKernelOnceAndFiltersAScaledCopy) {
    Feature& f = AddPost(Type::DOF);
    Override(AdditionalDepthOfField::kTypeName, "mode", static_cast<float>(DepthOfFieldMode::Bokeh));
    Render();
    // This reference points into the pass. It stays valid here because nothing marks the renderer
    // dirty, which would replace the pass and its kernel counter.
    const APPDepthOfField& dof = f.postPass->appDepthOfField;
    // Three rings of 7, 14 and 21 points start at indices 0, 7 and 21. The radius of ring r is (7r
    // + 1) / 22, which gives 8/22, 15/22 and 22/22, so the outermost ring lies on the unit circle.
    EXPECT_THAT(dof.bokehKernel[0], Vec4Near(glm::vec4(0.36363637f, 0, 0, 0), 1e-6f));
    EXPECT_THAT(dof.bokehKernel[7], Vec4Near(glm::vec4(0.6818182f, 0, 0, 0), 1e-6f));
    EXPECT_THAT(dof.bokehKernel[21], Vec4Near(glm::vec4(1.0f, 0, 0, 0), 1e-6f));
    // The focus distance is 10. The second value is 50 / 5.6 × 0.05 / (10 - 0.05) = 0.0448672,
    // with the focal length of 50 divided by 1000 where it meets the distance. The rest are a
    // radius of 14 pixels over the full height and the half-size target's height over its width.
    EXPECT_THAT(engine::Shader::GetGlobalVector("_CoCParams"),
                Vec4Near(glm::vec4(10.0f, 0.0448672f, 14.0f / 1080.0f, 540.0f / 960.0f), 1e-6f));
    // Filtering swaps between the ping and pong textures and ends in ping. The colour is then
    // copied to _Source_Texture because the last blit writes the camera target and cannot also
    // read from it.
    EXPECT_EQ(
        (std::vector<std::string>{"CameraTarget -> _FullCoCTexture 0", "CameraTarget -> _PingTexture 1",
                                  "_PingTexture -> _PongTexture 2", "_PongTexture -> _PingTexture 3",
                                  "CameraTarget -> _Source_Texture -1", "_Source_Texture -> CameraTarget 4"}),
        Blits());
    EXPECT_EQ(std::vector<std::string>{"_DOF"}, Keywords(engine::CommandKind::EnableKeyword));
    Render();
    EXPECT_EQ(1, dof.kernelBuilds) << "unchanged values keep the kernel";
    // The blade count shapes the kernel, so changing it from its default of 5 forces one rebuild.
    Override(AdditionalDepthOfField::kTypeName, "bladeCount", 6.0f);
    Render();
    EXPECT_EQ(2, dof.kernelBuilds);

    // A focus at the focal length is kept just beyond it: the circle of confusion stays finite.
    Override(AdditionalDepthOfField::kTypeName, "focalLength", 200.0f);
    // A focal length of 200 is 0.2 in units of distance, so an equal focus distance would make the
    // divisor zero. The distance used is 0.0001 further out, hence 0.2001.
    Override(AdditionalDepthOfField::kTypeName, "focusDistance", 0.2f);
    Render();
    const glm::vec4 coc = engine::Shader::GetGlobalVector("_CoCParams");
    EXPECT_TRUE(std::isfinite(coc.y) && coc.y > 0.0f) << coc.y;
    EXPECT_NEAR(0.2001f, coc.x, 1e-6f);
}

TEST_F(PostPassTest, GaussianDepthOfFieldPublishesAHalfSizeCircleOfConfusion) {
    AddPost(Type::DOF, {Feature::UberFuncType::Vignette});
    Override(AdditionalDepthOfField::kTypeName, "mode", static_cast<float>(DepthOfFieldMode::Gaussian));
    Override(AdditionalDepthOfField::kTypeName, "gaussianStart", 20.0f);
    Override(AdditionalDepthOfField::kTypeName, "gaussianEnd", 5.0f);  // raised to the start
    Render();
    EXPECT_EQ(std::vector<std::string>{"CameraTarget -> _FullCoCTexture 0"}, Blits());
    const auto blit = Ops(engine::CommandKind::Blit)[0];
    // The Gaussian mode is checked on the blit's material, where the bokeh test reads a global.
    // Both distances are 20 because an end nearer than the start is lifted to it.
    EXPECT_EQ(glm::vec4(20.0f, 20.0f, 0.0f, 0.0f), blit->material->GetVector("_CoCParams"));
    EXPECT_TRUE(blit->keywords.contains("_UBER_FUNC"));
    const auto temps = Ops(engine::CommandKind::GetTemporary);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ(960, temps[0]->width);
    EXPECT_EQ(540, temps[0]->height);
}

// The feature type alone is not enough: the camera must ask for SMAA too. The draws write edges,
// then blend weights, then the filtered colour into the copy target, and a last blit brings that
// back to the camera target.
TEST_F(PostPassTest, SmaaRunsItsThreePassesOnlyForSmaaCamerasOffGles2) {
    Feature& f = AddPost(Type::SMAA);
    Render();  // the camera's anti-aliasing is none: only the copy target is taken
    EXPECT_TRUE(Blits().empty());
    ASSERT_EQ(1u, Ops(engine::CommandKind::GetTemporary).size());
    EXPECT_EQ("_CopyCameraColorTexture", Ops(engine::CommandKind::GetTemporary)[0]->name);

    cameraData->antialiasing = engine::AntialiasingMode::SubpixelMorphologicalAntiAliasing;
    struct Case {
        engine::AntialiasingQuality quality;
        const char* preset;
    } cases[] = {{engine::AntialiasingQuality::Low, "_SMAA_PRESET_LOW"},
                 {engine::AntialiasingQuality::Medium, "_SMAA_PRESET_MEDIUM"},
                 {engine::AntialiasingQuality::High, "_SMAA_PRESET_HIGH"}};
    for (const Case& k : cases) {
        cameraData->antialiasingQuality = k.quality;
        Render();
        const auto draws = Ops(engine::CommandKind::DrawMesh);
        ASSERT_EQ(3u, draws.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i, draws[static_cast<size_t>(i)]->pass);
            // The comparison is with the exact set. The same material serves the three rows, so
            // the preset of the previous quality has to be switched off before the next one goes
            // on.
            EXPECT_EQ((std::set<std::string, std::less<>>{k.preset}),
                      draws[static_cast<size_t>(i)]->keywords);
        }
        EXPECT_EQ((std::vector<std::string>{"CameraTarget -> _CopyCameraColorTexture -1",
                                            "_CopyCameraColorTexture -> CameraTarget -1"}),
                  Blits());
    }
    engine::Material* smaa = f.postPass->additionalMaterials.subpixelMorphologicalAntialiasing();
    // The metrics are the size of one pixel followed by the size of the target in pixels.
    EXPECT_EQ(glm::vec4(1.0f / 1920.0f, 1.0f / 1080.0f, 1920.0f, 1080.0f), smaa->GetVector("_Metrics"));
    EXPECT_EQ(64.0f, smaa->GetFloat("_StencilRef"));
    EXPECT_EQ(64.0f, smaa->GetFloat("_StencilMask"));
    const auto targets = Ops(engine::CommandKind::SetRenderTarget);
    std::vector<std::string> names;
    for (const engine::FrameOp* op : targets)
        names.push_back(std::string(op->target) + "/" + std::string(op->depth));
    // Without a separate camera depth target, the edge texture supplies the depth and stencil for
    // both the edge and the blend draw, so the two work on the same stencil.
    EXPECT_EQ((std::vector<std::string>{"_EdgeTexture/_EdgeTexture", "_BlendTexture/_EdgeTexture",
                                        "_CopyCameraColorTexture/_CopyCameraColorTexture"}),
              names);

    // The frame clean-up releases the six names in order.
    std::vector<std::string> released;
    for (const engine::FrameOp* op : Ops(engine::CommandKind::ReleaseTemporary))
        released.emplace_back(op->name);
    EXPECT_EQ((std::vector<std::string>{"_ScreenGrabBlurTexture", "_FullCoCTexture", "_Fog_Source_Texture",
                                        "_EdgeTexture", "_BlendTexture", "_CopyCameraColorTexture"}),
              released);

    // A depth target of its own is the stencil, and the edge target then has no depth.
    asset->GetRenderer(0)->Renderer().cameraDepthTarget =
        engine::Shader::PropertyToID("_CameraDepthAttachment");
    Render();
    names.clear();
    for (const engine::FrameOp* op : Ops(engine::CommandKind::SetRenderTarget))
        names.push_back(std::string(op->target) + "/" + std::string(op->depth));
    EXPECT_EQ((std::vector<std::string>{"_EdgeTexture/_CameraDepthAttachment",
                                        "_BlendTexture/_CameraDepthAttachment",
                                        "_CopyCameraColorTexture/_CopyCameraColorTexture"}),
              names);

    // The camera still asks for SMAA at high quality, so the device type alone accounts for the
    // draws disappearing.
    engine::SystemFacts gles2;
    gles2.graphicsDeviceType = "OpenGLES2";
    engine::SystemInfo::Set(gles2);
    Render();
    EXPECT_TRUE(Ops(engine::CommandKind::DrawMesh).empty());
}

TEST_F(PostPassTest, EdgeFormatFollowsTheArmVendorAndFormatSupport) {
    // The vendor is matched inside a longer string and in either spelling of the case. RG16 needs
    // both such a vendor and support for the format; otherwise the edges use ARGB32.
    struct Case {
        const char* vendor;
        bool rg16;
        engine::RenderTextureFormat format;
    } cases[] = {{"ARM", true, engine::RenderTextureFormat::RG16},
                 {"Harmony Arm Ltd", true, engine::RenderTextureFormat::RG16},
                 {"ARM", false, engine::RenderTextureFormat::ARGB32},
                 {"Other", true, engine::RenderTextureFormat::ARGB32}};
    for (const Case& k : cases) {
        engine::SystemFacts facts;
        facts.graphicsDeviceVendor = k.vendor;
        // The field holds one bit for each format, at the position of its enum value. New facts in
        // each row keep this bit from carrying over.
        if (!k.rg16)
            facts.unsupportedRenderTextureFormats =
                1u << static_cast<unsigned>(engine::RenderTextureFormat::RG16);
        engine::SystemInfo::Set(facts);
        // The format is chosen while the pass is constructed, so the facts must be in place first
        // and no frame has to be rendered.
        AdditionalPostProcessPass pass(MakeData());
        EXPECT_EQ(k.format, pass.m_SMAAEdgeFormat) << k.vendor << " " << k.rg16;
    }
}

// A null shader is logged, while one that is present but unsupported yields a null material
// without a message. The blur component is still active, so its keyword goes on although nothing
// can be drawn.
TEST_F(PostPassTest, MissingShadersAreLoggedAndTheirEffectsSkipped) {
    auto data = MakeData();
    data->shaders.uber = nullptr;
    data->shaders.gaussianBlur->SetSupported(false);
    Feature& f = Add<Feature>();
    f.postData = data;
    f.type = Type::GaussianBlur;
    Override(AdditionalGaussianBlur::kTypeName, "blurRadius", 1.0f);
    Render();
    EXPECT_TRUE(
        log.Contains("Missing shader. uber render pass will not execute. Check for missing reference in "
                     "the renderer resources."));
    EXPECT_FALSE(log.Contains("gaussianBlur render pass"));  // unsupported: silent
    EXPECT_EQ(nullptr, f.postPass->additionalMaterials.gaussianBlur());
    EXPECT_EQ(std::vector<std::string>{"_USE_UI_BLUR"}, Keywords(engine::CommandKind::EnableKeyword));
    EXPECT_TRUE(Blits().empty());

    // Re-creation destroys the old pass's materials, and disposal the last one's.
    engine::Ref<engine::Material> old(f.postPass->additionalMaterials.bloomLayered());
    ASSERT_TRUE(old);
    // The feature survives this and gets a new pass on the next render, so its postPass has to be
    // read again for the new material.
    asset->GetRenderer(0)->SetDirty();
    Render();
    EXPECT_FALSE(old);
    engine::Ref<engine::Material> last(f.postPass->additionalMaterials.bloomLayered());
    // The pipeline registry and the fixture both hold the asset, and the renderer is disposed of
    // when the second owner lets go. The feature reference f must not be used from here on.
    engine::PipelineAsset::ClearAll();
    asset.reset();
    EXPECT_FALSE(last);
}

}  // namespace
}  // namespace QV::NR::test
