// The post stack's volume components: their registered tables, ranges, activity rules and how a camera's
// stack blends them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Rendering.h"
#include "engine/render/ScriptableRenderer.h"
#include "engine/render/VolumeStack.h"
#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {
namespace {

// Checks the post effects' parameter tables and activity rules directly, without rendering a
// frame. A component is created by its registered type name, its parameters are changed, and a
// typed wrapper such as AdditionalBloomLayered then answers whether the effect is active. The last
// test takes the longer path, in which a stack blends a scene volume and the wrapper reads the
// blended component. Registration must come first, since it supplies the tables that the names
// refer to. Pipeline assets and system facts are global and are cleared after each test.
class VolumeComponentsTest : public testing::Test {
  protected:
    void SetUp() override { RegisterAdditionalVolumeComponents(); }
    void TearDown() override {
        engine::PipelineAsset::ClearAll();
        engine::SystemInfo::Clear();
    }
    engine::Player player;
};

TEST_F(VolumeComponentsTest, DefaultsAreStoredAsWrittenAndSettingClamps) {
    // The default is stored unchecked, while a set value is held to the parameter's range. The
    // factor downSampleFactor shows the difference: it starts at 0, yet setting 0 stores 1. Some
    // ranges are open on one side, so clamp accepts 1e6 although its default is 65472, and
    // maxDistance accepts -5.
    struct Case {
        std::string_view type;
        const char* name;
        float byDefault;
        float set;
        float stored;
    } cases[] = {
        {AdditionalBloomLayered::kTypeName, "threshold", 0.9f, -1.0f, 0.0f},
        {AdditionalBloomLayered::kTypeName, "clamp", 65472.0f, 1e6f, 1e6f},
        {AdditionalBloomLayered::kTypeName, "textureScale", 0.5f, 0.0f, 0.1f},
        {AdditionalDepthOfField::kTypeName, "focusDistance", 10.0f, 0.0f, 0.1f},
        {AdditionalDepthOfField::kTypeName, "aperture", 5.6f, 40.0f, 32.0f},
        {AdditionalDepthOfField::kTypeName, "bladeCount", 5.0f, 2.0f, 3.0f},
        {AdditionalDepthOfField::kTypeName, "bladeRotation", 0.0f, -200.0f, -180.0f},
        {AdditionalGaussianBlur::kTypeName, "iteration", 1.0f, 9.0f, 4.0f},
        {AdditionalGaussianBlur::kTypeName, "blurRadius", 0.0f, 3.0f, 2.0f},
        {AdditionalVignette::kTypeName, "smoothness", 0.2f, 0.0f, 0.01f},
        {AdditionalRadialBlur::kTypeName, "layerCount", 1.0f, 0.0f, 1.0f},
        {AdditionalRadialBlur::kTypeName, "layerDist", 0.01f, 0.5f, 0.05f},
        {AdditionalScreenSpaceAO::kTypeName, "downSampleFactor", 0.0f, 0.0f, 1.0f},
        {AdditionalScreenSpaceAO::kTypeName, "sampleKernelCount", 10.0f, 100.0f, 64.0f},
        {AdditionalDepthHeightFog::kTypeName, "noiseSampleScale", 0.01f, 1.0f, 0.1f},
        {AdditionalDepthHeightFog::kTypeName, "maxDistance", 2000.0f, -5.0f, -5.0f},
    };
    for (const Case& k : cases) {
        // A new component for each row means the default is read before any earlier row could have
        // changed it.
        engine::VolumeComponent c{std::string(k.type)};
        engine::VolumeParameter& p = c.Parameter(k.name);
        EXPECT_FLOAT_EQ(k.byDefault, p.floatValue) << k.type << "." << k.name;
        EXPECT_FALSE(p.overrideState) << k.type << "." << k.name;
        if (p.kind == engine::VolumeParameterKind::Int)
            p.SetInt(static_cast<int>(k.set));
        else
            p.SetFloat(k.set);
        // Int parameters keep their number in floatValue as well, so one comparison serves both
        // kinds. A blade count set to 2, for example, reads back as 3.
        EXPECT_FLOAT_EQ(k.stored, p.floatValue) << k.type << "." << k.name << " set to " << k.set;
    }
    engine::VolumeComponent vignette{std::string(AdditionalVignette::kTypeName)};
    EXPECT_EQ(glm::vec4(0, 0, 0, 1), vignette.Parameter("color").vectorValue);
    EXPECT_FALSE(vignette.Parameter("color").hdr);
    // Vectors with fewer than four components share the same four-part storage, and the parts they
    // do not use are 0.
    EXPECT_EQ(glm::vec4(0.5f, 0.5f, 0, 0), vignette.Parameter("center").vectorValue);
    engine::VolumeComponent fog{std::string(AdditionalDepthHeightFog::kTypeName)};
    EXPECT_EQ(glm::vec4(1, 1, 1, 0), fog.Parameter("lightPosition").vectorValue);
    EXPECT_EQ(engine::VolumeParameterKind::Vector3, fog.Parameter("lightPosition").kind);
}

TEST_F(VolumeComponentsTest, BloomIsActiveWithIntensityOrAValidLut) {
    auto asset = std::make_shared<engine::PipelineAsset>();
    // This size fixes the only lookup texture that passes: 16 × 16 = 256 wide and 16 high. The
    // textures below each depart from it in one respect.
    asset->colorGradingLutSize = 16;
    engine::Texture good(256, 16, "lut");
    engine::Texture srgb(256, 16, "srgb");
    srgb.SetSRGB(true);
    engine::Texture narrow(128, 16, "narrow");
    engine::Texture volume3d(256, 16, "3d");
    volume3d.SetDimension(engine::TextureDimension::Tex3D);
    engine::RenderTexture target(256, 16, 0);
    // The sRGB flag is given through a descriptor here, since the short form used for the plain
    // target does not name it.
    engine::RenderTextureDescriptor srgbDesc;
    srgbDesc.width = 256;
    srgbDesc.height = 16;
    srgbDesc.sRGB = true;
    engine::RenderTexture srgbTarget(srgbDesc);
    // Intensity is enough by itself and needs no pipeline asset. Without intensity, bloom needs a
    // contribution above 0 and a two-dimensional, linear texture of the asset's size; a render
    // texture qualifies on the same terms. With no asset there is no size to compare against, so
    // even a good texture leaves bloom inactive.
    struct Case {
        const char* label;
        bool withAsset;
        engine::BaseTexture* lut;
        float intensity;
        float contribution;
        bool active;
    } cases[] = {
        {"intensity alone", false, nullptr, 0.5f, 1.0f, true},
        {"no lut", true, nullptr, 0.0f, 1.0f, false},
        {"valid lut", true, &good, 0.0f, 0.6f, true},
        {"valid lut, no contribution", true, &good, 0.0f, 0.0f, false},
        {"no pipeline asset", false, &good, 0.0f, 1.0f, false},
        {"sRGB lut", true, &srgb, 0.0f, 1.0f, false},
        {"wrong width", true, &narrow, 0.0f, 1.0f, false},
        {"3D texture", true, &volume3d, 0.0f, 1.0f, false},
        {"render texture", true, &target, 0.0f, 1.0f, true},
        {"sRGB render texture", true, &srgbTarget, 0.0f, 1.0f, false},
    };
    for (const Case& k : cases) {
        // The registry is emptied first so that a row without an asset does not find the one set
        // by an earlier row.
        engine::PipelineAsset::ClearAll();
        if (k.withAsset) engine::PipelineAsset::SetForQualityLevel(0, asset);
        engine::VolumeComponent c{std::string(AdditionalBloomLayered::kTypeName)};
        c.Parameter("lutTexture").SetTexture(k.lut);
        c.Parameter("intensity").SetFloat(k.intensity);
        c.Parameter("contribution").SetFloat(k.contribution);
        EXPECT_EQ(k.active, AdditionalBloomLayered(c).IsActive()) << k.label;
    }
}

TEST_F(VolumeComponentsTest, ActivityRulesOfTheOtherEffects) {
    engine::VolumeComponent dof{std::string(AdditionalDepthOfField::kTypeName)};
    // Each mode has its own demands on the device. Bokeh runs with one render target but is
    // refused at shader level 30. Gaussian runs at level 35, but there it needs more than one
    // target.
    struct DofCase {
        DepthOfFieldMode mode;
        int shaderLevel;
        int targets;
        bool active;
    } dofCases[] = {{DepthOfFieldMode::Off, 50, 8, false},
                    {DepthOfFieldMode::Bokeh, 50, 1, true},
                    {DepthOfFieldMode::Bokeh, 30, 8, false},
                    {DepthOfFieldMode::Gaussian, 35, 2, true},
                    {DepthOfFieldMode::Gaussian, 35, 1, false}};
    for (const DofCase& k : dofCases) {
        // Facts start from their defaults in each row, so the shader level and the target count
        // are what separates the rows.
        engine::SystemFacts facts;
        facts.graphicsShaderLevel = k.shaderLevel;
        facts.supportedRenderTargetCount = k.targets;
        engine::SystemInfo::Set(facts);
        // The mode is stored as the number of its enum value, and writing the field directly
        // bypasses the setter. The component is reused, which works because IsActive() reads both
        // the mode and the facts when it is called.
        dof.Parameter("mode").floatValue = static_cast<float>(k.mode);
        EXPECT_EQ(k.active, AdditionalDepthOfField(dof).IsActive())
            << static_cast<int>(k.mode) << " " << k.shaderLevel << " " << k.targets;
    }

    engine::Texture noise(4, 4, "noise");
    engine::VolumeComponent fog{std::string(AdditionalDepthHeightFog::kTypeName)};
    EXPECT_FALSE(AdditionalDepthHeightFog(fog).IsActive());
    // The noise texture is what turns the fog on; no other value is touched. The component's
    // active flag outranks it, as the last check shows with the texture still set.
    fog.Parameter("noiseTex").SetTexture(&noise);
    EXPECT_TRUE(AdditionalDepthHeightFog(fog).IsActive());
    fog.active = false;
    EXPECT_FALSE(AdditionalDepthHeightFog(fog).IsActive());

    engine::VolumeComponent effect{std::string(AdditionalCameraEffect::kTypeName)};
    EXPECT_FALSE(AdditionalCameraEffect(effect).IsActive());
    effect.Parameter("sceneGrab").SetBool(true);
    EXPECT_TRUE(AdditionalCameraEffect(effect).IsActive());
    EXPECT_TRUE(AdditionalCameraEffect::kTileCompatible);
    EXPECT_FALSE(AdditionalBloomLayered::kTileCompatible);

    engine::VolumeComponent smaa{std::string(AdditionalSMAA::kTypeName)};
    // SMAA has no value to raise first: a new component is already active, and its active flag is
    // what turns it off.
    EXPECT_TRUE(AdditionalSMAA(smaa).IsActive());
    smaa.active = false;
    EXPECT_FALSE(AdditionalSMAA(smaa).IsActive());

    engine::VolumeComponent radial{std::string(AdditionalRadialBlur::kTypeName)};
    EXPECT_FALSE(AdditionalRadialBlur(radial).IsActive());
    // The default is one layer, which counts as no blur; two is the smallest count that does
    // something.
    radial.Parameter("layerCount").SetInt(2);
    EXPECT_TRUE(AdditionalRadialBlur(radial).IsActive());
}

// Blending moves from the default towards the volume's value by its weight: 0 + (2 - 0) × 0.5 = 1.
TEST_F(VolumeComponentsTest, AHalfWeightVolumeHalvesTheBloomIntensityInTheCamerasStack) {
    engine::Node* scene = engine::Node::Create("Scene volume");
    scene->SetLayer(10);
    engine::Volume* volume = scene->AddComponent<engine::Volume>();
    volume->weight = 0.5f;
    volume->profile = std::make_shared<engine::VolumeProfile>();
    engine::VolumeParameter& intensity =
        volume->profile->Add(std::string(AdditionalBloomLayered::kTypeName)).Parameter("intensity");
    intensity.SetFloat(2.0f);
    // Without this flag the volume's 2 would be ignored, just as the threshold, which is not
    // flagged, keeps its default of 0.9.
    intensity.overrideState = true;
    std::vector<engine::Volume*> volumes{volume};

    engine::VolumeStack stack;
    // Bit 10 matches the layer of the volume's node, which lets the volume take part in the blend.
    stack.Update(1 << 10, volumes);
    // The wrapper refers to the stack's own component and does not hold a copy. That is why the
    // same object shows the new values after the second Update().
    AdditionalBloomLayered bloom(stack.Get(AdditionalBloomLayered::kTypeName));
    EXPECT_FLOAT_EQ(1.0f, bloom.intensity());
    EXPECT_FLOAT_EQ(0.9f, bloom.threshold());
    EXPECT_TRUE(bloom.IsActive());

    stack.Update(0, volumes);  // a camera with volume mask 0 sees the defaults
    EXPECT_FLOAT_EQ(0.0f, bloom.intensity());
    EXPECT_FALSE(bloom.IsActive());
    EXPECT_FALSE(AdditionalScreenSpaceAO(stack.Get(AdditionalScreenSpaceAO::kTypeName)).IsActive());
    // The default passes through the stack without being clamped, so it arrives as 0 although
    // setting 0 by hand would store 1.
    EXPECT_EQ(0, stack.Get(AdditionalScreenSpaceAO::kTypeName).Parameter("downSampleFactor").IntValue());
}

}  // namespace
}  // namespace QV::NR
