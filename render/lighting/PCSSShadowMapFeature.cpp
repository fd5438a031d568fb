/*
 * Draws the main light's casters into a depth map and publishes it with the noise texture,
 * softness and sample counts that soft-edged receivers use. The feature first filters by camera,
 * then enqueues its pass if Setup finds a light camera. The texture's lifetime, the caster drawing
 * and the size constants come from DepthShadowPassBase, so the order is again Setup, Configure,
 * Execute and OnCameraCleanup. The globals for the map and noise have names of their own, apart
 * from the plain pass's map.
 */
#include "render/lighting/PCSSShadowMapFeature.h"

#include <algorithm>

#include "engine/content/PackageSettings.h"
#include "engine/core/Node.h"

namespace QV::NR {

// Defined where the pass type is complete, as the unique_ptr member requires.
PCSSShadowMapFeature::PCSSShadowMapFeature() = default;
PCSSShadowMapFeature::~PCSSShadowMapFeature() = default;

void PCSSShadowMapFeature::Create() {
    // Copies the settings, so they must be loaded before this call to reach the pass.
    shadowMapPass = std::make_unique<PCSSShadowMapPass>(settings);
}

void PCSSShadowMapFeature::AddRenderPasses(engine::ScriptableRenderer& renderer,
                                           engine::RenderingData& data) {
    const engine::Camera* camera = data.cameraData.camera;
    // The camera and its node are both checked before the tag is read, so a camera without a node
    // counts as not the main one.
    const bool mainCamera =
        camera != nullptr && camera->GetNode() != nullptr && camera->GetNode()->Tag() == "MainCamera";
    // Other cameras leave before Setup, so the pass's state is not touched for them. The scene
    // view is let through whatever its tag.
    if (!mainCamera && !data.cameraData.isSceneViewCamera) return;
    if (shadowMapPass && shadowMapPass->Setup(data)) renderer.EnqueuePass(shadowMapPass.get());
}

bool PCSSShadowMapFeature::LoadSettings(const engine::SettingsObject& s, std::string* error) {
    // The settings struct derives from the plain feature's, so ReadSettings fills the inherited
    // part in place. Missing sample counts keep their values, 16 by default, and the first failed
    // read ends the chain.
    return OptimizeShadowMapFeature::ReadSettings(s, settings, error) &&
           (!s.Has("Blocker_SampleCount") ||
            s.ReadInt("Blocker_SampleCount", settings.Blocker_SampleCount, error)) &&
           (!s.Has("PCF_SampleCount") || s.ReadInt("PCF_SampleCount", settings.PCF_SampleCount, error)) &&
           ReadFloat(s, "Softness", settings.Softness, error);
}

PCSSShadowMapPass::PCSSShadowMapPass(const PCSSShadowMapFeature::OptimizeShadowMapSettings& s)
    : DepthShadowPassBase("PCSS Main Shadowmap"),
      settings(s),
      mainLightShadowMap(engine::Shader::PropertyToID("_QV_PCSS_MainLightShadowmapTexture")),
      noiseId_(engine::Shader::PropertyToID("_QV_PCSS_NoiseTexture")),
      softnessId_(engine::Shader::PropertyToID("Softness")),
      blockerId_(engine::Shader::PropertyToID("Blocker_Samples")),
      pcfId_(engine::Shader::PropertyToID("PCF_Samples")) {}

bool PCSSShadowMapPass::Setup(engine::RenderingData& /*data*/) {
    // Clears old state before the camera is looked for, so a failed Setup leaves nothing stale.
    Clear();
    // Neither useVSM, nor whether the light camera is active, nor the device's formats matter here.
    if (!TakeLightCamera(false)) return false;
    shadowResolution = GetShadowMapResolution();
    ComputeMatrices(true);
    return true;
}

void PCSSShadowMapPass::Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) {
    const ShadowMapVirtualCamera* camera = m_virtualCamera.Get();
    if (camera == nullptr) return;
    engine::CommandBuffer* cmd = engine::CommandBufferPool::Get(profilingSampler);
    {
        engine::ProfilingScope scope(cmd, profilingSampler);
        // Uses a different shader pass tag from the plain map, so materials need a pass with this
        // tag to cast here.
        DrawCasters(context, *cmd, data, "QVShadowCaster", settings);

        cmd->SetGlobalTexture(mainLightShadowMap, mainLightShadowMapTexture);
        cmd->SetGlobalMatrix(worldToShadowId_, m_MainLightWorldToShadowMatrix);
        cmd->SetGlobalColor(shadowColorId_, camera->shadowColor);
        cmd->SetGlobalTexture(noiseId_, settings.noiseTexture.Get());
        // The factor is 1/64: the default Softness of 1 is sent as 0.015625, and 2 as 0.03125.
        cmd->SetGlobalFloat(softnessId_, settings.Softness * 0.015625f);
        // The counts are integers in the settings but are sent as float globals, without any range
        // check here.
        cmd->SetGlobalFloat(blockerId_, static_cast<float>(settings.Blocker_SampleCount));
        cmd->SetGlobalFloat(pcfId_, static_cast<float>(settings.PCF_SampleCount));
        cmd->SetGlobalVector(mixedLightId_,
                             {std::max(camera->shadowForMixedLight, 0.0f), camera->shadowForMixedLightCheck,
                              camera->shadowForMixedLightFactor, 0.0f});
        cmd->SetGlobalVector(shadowParamsId_, {camera->shadowStrength,
                                               settings.supportsSoftShadows ? 1.0f : 0.0f, 0.0f, 0.0f});
        // This class does not turn on supportsBoxFilterForShadows, so unless it is set from
        // outside, just the map size vector is sent.
        if (settings.supportsSoftShadows) SetupSoftShadowConstants(*cmd);
    }
    context.ExecuteCommandBuffer(*cmd);
    engine::CommandBufferPool::Release(cmd);
}

}  // namespace QV::NR
