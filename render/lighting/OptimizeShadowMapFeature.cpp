/*
 * Draws the main light's casters into a depth map and publishes the map, its matrix and the shadow
 * constants as shader globals. The feature copies its settings into a pass, and each frame the
 * pass is enqueued only if its Setup succeeds. Setup fixes the resolution and matrices, Configure
 * takes a temporary texture of that size, Execute draws and publishes, and OnCameraCleanup gives
 * the texture back. DepthShadowPassBase holds the texture and the shared steps, which the PCSS
 * pass reuses with its own shader names.
 */
#include "render/lighting/OptimizeShadowMapFeature.h"

#include <algorithm>

#include "engine/content/PackageSettings.h"
#include "engine/native/SystemInfo.h"

namespace QV::NR {

// Constructor and destructor are defined here, where the pass type is complete; the feature class
// sees just a forward declaration, and its unique_ptr must be able to delete the pass.
OptimizeShadowMapFeature::OptimizeShadowMapFeature() = default;
OptimizeShadowMapFeature::~OptimizeShadowMapFeature() = default;

void OptimizeShadowMapFeature::Create() {
    // The pass keeps its own copy of the settings, so values loaded or changed later have no
    // effect until Create runs again.
    shadowMapPass = std::make_unique<OptimizeShadowMapPass>(settings);
}

void OptimizeShadowMapFeature::AddRenderPasses(engine::ScriptableRenderer& renderer,
                                               engine::RenderingData& data) {
    // These global keywords are switched off whenever passes are gathered, even if the shadow pass
    // is then not enqueued.
    engine::Shader::DisableKeyword("_HEIGHT_FOG");
    engine::Shader::DisableKeyword("_DOF");
    // The renderer receives a raw pointer while the feature keeps ownership, so the pass must
    // outlive the frame's rendering.
    if (shadowMapPass && shadowMapPass->Setup(data)) renderer.EnqueuePass(shadowMapPass.get());
}

bool OptimizeShadowMapFeature::LoadSettings(const engine::SettingsObject& s, std::string* error) {
    return ReadSettings(s, settings, error);
}

bool OptimizeShadowMapFeature::ReadSettings(const engine::SettingsObject& s, OptimizeShadowMapSettings& into,
                                            std::string* error) {
    // Reading stops at the first failure, and fields read before it keep their new values. A
    // missing supportsSoftShadows is not an error and leaves the value already in the struct.
    return ReadLayers(s, "layers", into.LayerMask, error) &&
           ReadTextureSize(s, "resolution", into.resolution, error) &&
           ReadFloat(s, "depthBias", into.depthBias, error) &&
           ReadFloat(s, "normalBias", into.normalBias, error) &&
           (!s.Has("supportsSoftShadows") ||
            s.ReadBool("supportsSoftShadows", into.supportsSoftShadows, error));
}

void DepthShadowPassBase::DrawCasters(
    engine::ScriptableRenderContext& context, engine::CommandBuffer& cmd, engine::RenderingData& data,
    std::string_view casterTag, const OptimizeShadowMapFeature::OptimizeShadowMapSettings& settings) const {
    engine::DrawingSettings drawing(casterTag, engine::SortingCriteria::RenderQueue);
    engine::FilteringSettings filtering;
    filtering.layerMask = settings.LayerMask;
    // Soft shadows widen both biases: a depthBias of 1 and a normalBias of 0.4 become 2.5 and 1.0.
    const float soft = settings.supportsSoftShadows ? 2.5f : 1.0f;
    // Uses the projection and resolution set during Setup, so Setup must have succeeded for this
    // frame.
    const glm::vec4 bias = GetShadowBias(m_projectionMatrix, shadowResolution, settings.depthBias * soft,
                                         settings.normalBias * soft);
    SetupShadowCasterConstantBuffer(cmd, bias);
    RenderShadowTexture(context, cmd, data, drawing, filtering, false);
}

// Forgets the texture without releasing it; releasing is the job of OnCameraCleanup. Setup calls
// this first, so a pass that then declines to run keeps no texture or matrix from an earlier
// frame.
void DepthShadowPassBase::Clear() {
    mainLightShadowMapTexture = nullptr;
    m_MainLightWorldToShadowMatrix = glm::mat4(1.0f);
}

void DepthShadowPassBase::Configure(engine::CommandBuffer& /*cmd*/,
                                    const engine::RenderTextureDescriptor& /*cameraTarget*/) {
    engine::RenderTextureDescriptor d;
    // The map is square and takes the resolution that Setup stored just before.
    d.width = d.height = shadowResolution;
    d.colorFormat = engine::RenderTextureFormat::Shadowmap;
    d.depthBufferBits = 16;
    d.shadowSampling = true;
    mainLightShadowMapTexture = engine::RenderTexture::GetTemporary(d);
    ConfigureTarget(mainLightShadowMapTexture);
    ConfigureClear(true, true, glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));
}

void DepthShadowPassBase::OnCameraCleanup(engine::CommandBuffer* cmd) {
    // A null buffer throws before the texture is touched.
    if (cmd == nullptr) throw ArgumentNullException("cmd");
    if (mainLightShadowMapTexture != nullptr)
        engine::RenderTexture::ReleaseTemporary(mainLightShadowMapTexture);
    // Nulling the pointer keeps a second clean-up from releasing the same texture twice.
    mainLightShadowMapTexture = nullptr;
}

void DepthShadowPassBase::SetupSoftShadowConstants(engine::CommandBuffer& cmd) const {
    const float r = static_cast<float>(shadowResolution);
    if (supportsBoxFilterForShadows) {
        // Half a texel in texture coordinates. At a resolution of 1024 this is 0.00048828125, and
        // the four offsets go to the corners around the sample point.
        const float h = 0.5f / r;
        cmd.SetGlobalVector(shadowOffsetIds_[0], {-h, -h, 0.0f, 0.0f});
        cmd.SetGlobalVector(shadowOffsetIds_[1], {h, -h, 0.0f, 0.0f});
        cmd.SetGlobalVector(shadowOffsetIds_[2], {-h, h, 0.0f, 0.0f});
        cmd.SetGlobalVector(shadowOffsetIds_[3], {h, h, 0.0f, 0.0f});
    }
    // Holds the texel size and then the size: at 1024, (1/1024, 1/1024, 1024, 1024). The division
    // needs a non-zero resolution.
    cmd.SetGlobalVector(shadowmapSizeId_, {1.0f / r, 1.0f / r, r, r});
}

OptimizeShadowMapPass::OptimizeShadowMapPass(const OptimizeShadowMapFeature::OptimizeShadowMapSettings& s)
    : DepthShadowPassBase("Optimize Main Shadowmap"),
      settings(s),
      mainLightShadowMap(engine::Shader::PropertyToID("_QV_MainLightShadowmapTexture")) {
    const engine::SystemFacts facts = engine::SystemInfo::Current();
    // Decided once, when the pass is made. Elsewhere the flag stays false and the four offsets are
    // not sent.
    supportsBoxFilterForShadows =
        facts.isMobilePlatform || facts.GraphicsApi() == engine::GraphicsDeviceType::Switch;
}

bool OptimizeShadowMapPass::Setup(engine::RenderingData& /*data*/) {
    Clear();
    if (!TakeLightCamera(true)) return false;
    shadowResolution = GetShadowMapResolution();
    // Devices with two-channel float targets get the variance pass instead.
    if (engine::SystemInfo::Current().SupportsRenderTextureFormat(engine::RenderTextureFormat::RGFloat))
        return false;
    ComputeMatrices(true);
    return true;
}

void OptimizeShadowMapPass::Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) {
    const ShadowMapVirtualCamera* camera = m_virtualCamera.Get();
    // The camera is looked up again, since it may have gone between Setup and this call; without
    // it nothing is drawn or published.
    if (camera == nullptr) return;
    engine::CommandBuffer* cmd = engine::CommandBufferPool::Get(profilingSampler);
    {
        engine::ProfilingScope scope(cmd, profilingSampler);
        DrawCasters(context, *cmd, data, shadowCasterTag, settings);

        cmd->SetGlobalTexture(mainLightShadowMap, mainLightShadowMapTexture);
        cmd->SetGlobalMatrix(worldToShadowId_, m_MainLightWorldToShadowMatrix);
        cmd->SetGlobalColor(shadowColorId_, camera->shadowColor);
        // A negative shadowForMixedLight is sent as 0; the other two values pass through
        // unchanged.
        cmd->SetGlobalVector(mixedLightId_,
                             {std::max(camera->shadowForMixedLight, 0.0f), camera->shadowForMixedLightCheck,
                              camera->shadowForMixedLightFactor, 0.0f});
        cmd->SetGlobalVector(shadowParamsId_, {camera->shadowStrength,
                                               settings.supportsSoftShadows ? 1.0f : 0.0f, 0.0f, 0.0f});
        if (settings.supportsSoftShadows) SetupSoftShadowConstants(*cmd);
        cmd->EnableShaderKeyword("_OPTIMIZE_SHADOW_SIMPLE");
    }
    // The inner block has ended, so the profiling scope is closed before the buffer is submitted
    // and returned to the pool.
    context.ExecuteCommandBuffer(*cmd);
    engine::CommandBufferPool::Release(cmd);
}

}  // namespace QV::NR
