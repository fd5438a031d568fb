// What the library installs: feature types by name, the light camera from scene files, and the map's hooks
// through which a focused scene makes its light camera current.

#include <gtest/gtest.h>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Scenes.h"
#include "engine/core/Player.h"
#include "engine/render/PipelineHost.h"
#include "engine/render/Quality.h"
#include "map/scene/SceneProxy.h"
#include "map/support/MapRenderHooks.h"
#include "render/InstallRender.h"
#include "render/lighting/ShadowMapVirtualCamera.h"
#include "render/lighting/VSMShadowMapFeature.h"
#include "render/post/AdditionalPostProcessRendererFeature.h"

namespace QV::NR {
namespace {

// The references run between nodes by name and component type: the SceneProxy on World points at
// the light camera on Shadow, which points at the Light on Sun. World comes first in the text
// although its target is a later child, so the loader has to resolve references after the nodes
// exist. The farPlane of 40 lies above the 30 the first test expects, so that the clamp on
// enabling can be seen.
constexpr const char* kScene = R"({"name": "lit", "nodes": [{"name": "World",
  "components": [{"type": "SceneProxy", "fields": {"sceneName": "lit",
                  "Shadow": {"node": "Shadow", "component": "ShadowMapVirtualCamera"}}}],
  "children": [
    {"name": "Sun", "components": [{"type": "Light"}]},
    {"name": "Shadow", "components": [{"type": "ShadowMapVirtualCamera", "fields": {
        "directionLight": {"node": "Sun", "component": "Light"}, "farPlane": 40, "blurIterations": 4,
        "halfSize": [3, 6], "softnessShadow": true, "renderingLayerMask": 5}}]}]}]})";

// Each test gets a new Player, while the registries, scenes, hooks and current light camera are
// process-wide and outlive it. SetUp and TearDown therefore reset that shared state around every
// test.
class InstallRenderTest : public testing::Test {
  protected:
    // Component types have to be known before scene text naming them is loaded, so registration
    // comes first. A fatal assertion here makes the test body be skipped, so the tests can rely on
    // a completed InstallRender. The settings come from an empty JSON object, so nothing is
    // configured by the test itself.
    void SetUp() override {
        engine::Scenes::Reset();
        engine::ComponentRegistry::Register<SceneProxy>("SceneProxy");
        engine::ComponentRegistry::Register<engine::Light>("Light");  // the engine installs it in the client
        auto settings = engine::PackageSettings::FromJson("{}", nullptr);
        ASSERT_TRUE(settings);
        std::string error;
        ASSERT_TRUE(InstallRender(*settings, &error)) << error;
    }
    // Runs while player is still alive, because members are destroyed only after TearDown. The
    // static light camera pointer is dropped before the scenes are reset, so it can't carry over
    // into the next test.
    void TearDown() override {
        ShadowMapVirtualCamera::SetCurrentInstance(nullptr);
        // Current() gives access to the shared hook table, and assigning an empty value removes
        // whatever was placed there during the test.
        TMapEdit::MapRenderHooks::Current() = {};
        engine::PipelineHost::Reset();
        engine::Scenes::Reset();
    }
    engine::Player player;
};

// Follows one scene from text to focus: the feature names are registered, the references and
// fields are loaded, and then focusing the proxy sets and clears the current light camera. The
// steps build on each other, so their order matters.
TEST_F(InstallRenderTest, AFocusedSceneMakesItsLightCameraCurrent) {
    for (const char* type : {"VSMShadowMapFeature", "OptimizeShadowMapFeature", "PCSSShadowMapFeature",
                             "PlanarProjectedShadowFeature"})
        EXPECT_TRUE(engine::RendererFeatureRegistry::IsRegistered(type)) << type;

    ASSERT_TRUE(engine::Scenes::LoadText("lit", kScene, engine::LoadMode::Additive));
    auto* proxy = player.GetWorld().FindNode("World")->GetComponent<SceneProxy>();
    auto* shadow = player.GetWorld().FindNode("Shadow")->GetComponent<ShadowMapVirtualCamera>();
    ASSERT_NE(nullptr, proxy);
    ASSERT_NE(nullptr, shadow);
    // Pointer equality shows that both references resolved to the very components in this world,
    // not to copies.
    EXPECT_EQ(shadow, proxy->Shadow.Get());
    EXPECT_EQ(player.GetWorld().FindNode("Sun")->GetComponent<engine::Light>(), shadow->directionLight.Get());
    EXPECT_EQ(30.0f, shadow->farPlane) << "clamped when the loaded component was enabled";
    EXPECT_EQ(4, shadow->blurIterations);
    EXPECT_EQ(glm::vec2(3, 6), shadow->halfSize);
    EXPECT_EQ(5u, shadow->renderingLayerMask);

    proxy->OnFocus();  // false: the scene has no camera to switch, the rest still happens
    EXPECT_EQ(shadow, ShadowMapVirtualCamera::CurrentInstance());
    // Focus drives the enabled flag of the light camera in both directions, but the current
    // instance is written only on gaining focus. A scene that loses focus therefore leaves its
    // camera current, though disabled, until another focus replaces it.
    proxy->Focus(false);
    EXPECT_FALSE(shadow->Enabled());
    EXPECT_EQ(shadow, ShadowMapVirtualCamera::CurrentInstance()) << "losing focus leaves it current";
    proxy->Focus(true);
    EXPECT_TRUE(shadow->Enabled());

    // The proxy is still focused here, so it loses focus first and then gains it again without a
    // light camera. The null result shows that gaining focus overwrites the current instance even
    // when there is nothing to put there.
    proxy->Shadow = nullptr;
    proxy->Focus(false);
    proxy->Focus(true);
    EXPECT_EQ(nullptr, ShadowMapVirtualCamera::CurrentInstance()) << "a scene without one clears it";
}

// Loads two good files and then a table of bad ones. Assets are process-wide and chosen by quality
// level, so the test clears them at the start, between the parts and at the end.
TEST_F(InstallRenderTest, PipelineFilesMakeFeaturesWithTheirSettings) {
    engine::PipelineAsset::ClearAll();
    std::string error;
    // Renderer 0 is empty and renderer 1 holds the feature, so the checks below would fail if the
    // index or the nesting of the lists were mixed up. The settings are enum numbers: resolution 3
    // becomes Size_4096 and filterMode 0 becomes Point.
    ASSERT_TRUE(engine::PipelineAsset::LoadLevels(R"({"levels": [{"level": 2, "mainCameraRendererIndex": 1,
        "renderers": [[], [{"type": "VSMShadowMapFeature", "name": "Soft", "active": false,
                            "settings": {"resolution": 3, "filterMode": 0}}]]}]})",
                                                  &error))
        << error;
    // Current() follows the quality level, so the asset loaded for level 2 is reachable only after
    // this switch.
    engine::QualitySettings::SetQualityLevel(2);
    engine::PipelineAsset* asset = engine::PipelineAsset::Current();
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(1, asset->MainCameraRendererIndex());
    ASSERT_EQ(1u, asset->GetRenderer(1)->Features().size());
    auto* vsm = dynamic_cast<VSMShadowMapFeature*>(asset->GetRenderer(1)->Features()[0].get());
    ASSERT_NE(nullptr, vsm);
    EXPECT_EQ("Soft", vsm->name);
    EXPECT_FALSE(vsm->isActive);
    EXPECT_EQ(TextureSize::Size_4096, vsm->vsmSettings.resolution);
    EXPECT_EQ(engine::FilterMode::Point, vsm->vsmSettings.filterMode);
    engine::QualitySettings::SetQualityLevel(0);
    EXPECT_EQ(nullptr, engine::PipelineAsset::Current()) << "level 0 has none";

    // Level 0 is already selected, so the new asset becomes current without another level change.
    // Here the enums are given as names, and the order of the uberFuncType list is kept.
    ASSERT_TRUE(engine::PipelineAsset::LoadLevels(R"({"levels": [{"level": 0, "renderers": [[
        {"type": "AdditionalPostProcessRendererFeature", "name": "Bloom",
         "settings": {"type": "Bloom", "event": 550, "uberFuncType": ["Vignette", "RadialBlur"],
                      "shaders": {"bloomLayered": "QV/Test/Bloom", "uber": "QV/Test/Uber"}}}]]}]})",
                                                  &error))
        << error;
    auto* post = dynamic_cast<AdditionalPostProcessRendererFeature*>(
        engine::PipelineAsset::Current()->GetRenderer(0)->Features()[0].get());
    ASSERT_NE(nullptr, post);
    EXPECT_EQ(AdditionalPostProcessRendererFeature::Type::Bloom, post->type);
    EXPECT_EQ(550, static_cast<int>(post->Event));
    EXPECT_EQ((std::vector<AdditionalPostProcessRendererFeature::UberFuncType>{
                  AdditionalPostProcessRendererFeature::UberFuncType::Vignette,
                  AdditionalPostProcessRendererFeature::UberFuncType::RadialBlur}),
              post->uberFuncType);
    // Shaders named in the file are found by that name, while one that is not mentioned, such as
    // gaussianBlur, stays null.
    ASSERT_TRUE(post->postData);
    EXPECT_EQ("QV/Test/Uber", post->postData->shaders.uber->Name());
    EXPECT_EQ(nullptr, post->postData->shaders.gaussianBlur);
    engine::PipelineAsset::ClearAll();

    // The error is compared as a prefix, so an entry ending in "settings: " fixes the path to the
    // faulty value and leaves the rest of the message open.
    struct Bad {
        const char* json;
        const char* error;
    };
    // The indices in the messages count from zero: levels[0].renderers[0][0] is the first feature
    // of the first renderer of the first level. The fourth entry passes five feature lists, one
    // more than the limit of 4.
    const Bad bad[] = {
        {R"([])", "expected {\"levels\": [...]}"},
        {R"({"levels": [{"renderers": []}]})", "levels[0]: expected {\"level\": number, ...}"},
        {R"({"levels": [{"level": 0, "renderers": [[{"type": "Nope"}]]}]})",
         "levels[0].renderers[0][0]: unknown feature type \"Nope\""},
        {R"({"levels": [{"level": 0, "renderers": [[], [], [], [], []]}]})",
         "levels[0].renderers: expected a list of at most 4 feature lists"},
        {R"({"levels": [{"level": 0, "renderers": [[{"type": "VSMShadowMapFeature", "settings": {"filterMode": 7}}]]}]})",
         "levels[0].renderers[0][0].settings: "},
        {R"({"levels": [{"level": 0, "renderers": [[{"type": "AdditionalPostProcessRendererFeature",
            "settings": {"type": "Glow"}}]]}]})",
         "levels[0].renderers[0][0].settings: type: unknown post effect \"Glow\""},
        {R"({"levels": [{"level": 0, "renderers": [[{"type": "AdditionalPostProcessRendererFeature",
            "settings": {"type": "Bloom", "uberFuncType": ["Vignette", "Sepia"]}}]]}]})",
         "levels[0].renderers[0][0].settings: uberFuncType: unknown function \"Sepia\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.json);
        // Emptying the string keeps a message from the previous entry from satisfying the prefix
        // check.
        error.clear();
        EXPECT_FALSE(engine::PipelineAsset::LoadLevels(b.json, &error));
        EXPECT_TRUE(error.starts_with(b.error)) << error;
    }
    // The assets were cleared before the loop and level 0 is still selected, so a non-null result
    // could only come from one of the refused files.
    EXPECT_EQ(nullptr, engine::PipelineAsset::Current()) << "a refused file installs nothing";
    engine::PipelineAsset::ClearAll();
}

}  // namespace
}  // namespace QV::NR
