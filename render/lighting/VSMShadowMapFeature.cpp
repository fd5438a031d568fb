/*
 * Renders the main light's depth moments into a temporary target, blurs them into the shadow map
 * and publishes the map's constants to shaders. Each frame the feature calls the pass's Setup,
 * which picks the light camera, the resolution, the blur chain's names and the matrices, and
 * enqueues the pass only if that succeeds. Execute draws the casters into tempId_, and RenderBlur
 * moves the result into mapId_ by one of several routes. The targets outlive Execute, so that
 * later draws can sample the map, and are given back in OnCameraCleanup.
 */
#include "render/lighting/VSMShadowMapFeature.h"

#include <algorithm>
#include <string>

#include "engine/content/PackageSettings.h"
#include "engine/content/Resources.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/GpuMath.h"
#include "engine/render/Physics.h"

namespace QV::NR {

VSMShadowMapFeature::VSMShadowMapFeature() = default;
// Defined here, where VSMShadowMapPass is a complete type, because the unique_ptr member has to
// delete it and the feature's class sees only a forward declaration.
VSMShadowMapFeature::~VSMShadowMapFeature() = default;

void VSMShadowMapFeature::Create() {
    // The pass keeps its own copy of the settings, so values loaded afterwards reach it only
    // through another Create.
    vsmShadowMapPass = std::make_unique<VSMShadowMapPass>(vsmSettings);
}

void VSMShadowMapFeature::AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) {
    engine::Shader::DisableKeyword("_HEIGHT_FOG");
    engine::Shader::DisableKeyword("_DOF");
    // The renderer gets a plain pointer; the feature stays the owner and must outlive the
    // renderer's use of the pass.
    if (vsmShadowMapPass && vsmShadowMapPass->Setup(data)) renderer.EnqueuePass(vsmShadowMapPass.get());
}

bool VSMShadowMapFeature::LoadSettings(const engine::SettingsObject& settings, std::string* error) {
    int filter = static_cast<int>(vsmSettings.filterMode);
    std::string blur;
    // The reads stop at the first failure. A bad filterMode therefore leaves layers and resolution
    // already changed, while the filter and the material, read into locals, keep their old values.
    if (!ReadLayers(settings, "layers", vsmSettings.LayerMask, error) ||
        !ReadTextureSize(settings, "resolution", vsmSettings.resolution, error) ||
        (settings.Has("filterMode") && !settings.ReadInt("filterMode", filter, 0, 2, error)) ||
        (settings.Has("shadowBlur") && !settings.ReadString("shadowBlur", blur, error)))
        return false;
    vsmSettings.filterMode = static_cast<engine::FilterMode>(filter);
    if (!blur.empty()) vsmSettings.shadowBlur = engine::Resources::LoadMaterial(blur);
    return true;
}

VSMShadowMapPass::VSMShadowMapPass(const VSMShadowMapFeature::VSMShadowMapSettings& settings)
    : ShadowPassBase("VSM Shadowmap"),
      vsmSettings(settings),
      mapId_(engine::Shader::PropertyToID("_QV_VSM_ShadowmapTexture")),
      tempId_(engine::Shader::PropertyToID("_QV_VSM_TempTexture2")),
      vsmParamsId_(engine::Shader::PropertyToID("_QV_VSM_Params")),
      offsetId_(engine::Shader::PropertyToID("_Offset")),
      iblDiffuseId_(engine::Shader::PropertyToID("_IBLDiffuseColor")) {}

void VSMShadowMapPass::Clear() {
    m_MainLightWorldToShadowMatrix = glm::mat4(1.0f);
}

bool VSMShadowMapPass::Setup(engine::RenderingData& /*data*/) {
    // Comes before the early returns, so a skipped frame leaves the identity and not the last
    // frame's transform.
    Clear();
    if (!TakeLightCamera(true)) return false;
    const ShadowMapVirtualCamera& camera = *m_virtualCamera;
    if (!camera.IsActiveAndEnabled()) return false;
    shadowResolution = GetShadowMapResolution();
    // The chain needs at least two steps; fewer leave no names (and never a negative count).
    const int chain = camera.softnessShadow && camera.blurIterations >= 2 ? camera.blurIterations : 0;
    // Names are rebuilt only when the chain length changes, which avoids building strings each
    // frame. chainSize_ starts at -1, so the first soft frame enters here even with a length of 0.
    if (camera.softnessShadow && chain != chainSize_) {
        chainSize_ = chain;
        downSampleTargetHandles.clear();
        upSampleTargetHandles.clear();
        for (int i = 0; i < chain; ++i) {
            downSampleTargetHandles.push_back(
                engine::Shader::PropertyToID("DownSample_VSM_blur_" + std::to_string(i)));
            upSampleTargetHandles.push_back(
                engine::Shader::PropertyToID("UpSample_VSM_blur_" + std::to_string(i)));
        }
    }
    if (!engine::SystemInfo::Current().SupportsRenderTextureFormat(engine::RenderTextureFormat::RGFloat))
        return false;
    ComputeMatrices(false);
    return true;
}

engine::RenderTextureDescriptor VSMShadowMapPass::MomentsDescriptor(int size) const {
    engine::RenderTextureDescriptor d;
    // The blur chain halves by shifting, and 512 >> 10 is 0; the floor of 1 keeps such a target
    // valid.
    d.width = d.height = std::max(size, 1);
    d.colorFormat = shadowMapFormat;
    d.depthBufferBits = 0;
    d.filterMode = vsmSettings.filterMode;
    d.sRGB = false;
    return d;
}

void VSMShadowMapPass::Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) {
    const ShadowMapVirtualCamera* camera = m_virtualCamera.Get();
    if (camera == nullptr) return;
    engine::CommandBuffer* cmd = engine::CommandBufferPool::Get(profilingSampler);
    {
        // The inner block ends the scope while cmd is still ours; it has to close before the
        // buffer is executed and released below.
        engine::ProfilingScope scope(cmd, profilingSampler);
        const int iterations = camera->blurIterations;
        const int r = shadowResolution;
        engine::RenderTextureDescriptor depth;
        depth.width = depth.height = r;
        depth.colorFormat = engine::RenderTextureFormat::Depth;
        depth.depthBufferBits = 16;
        // Taken directly and not by a recorded command, so the pointer is kept in the member for
        // OnCameraCleanup to return.
        depthRT = engine::RenderTexture::GetTemporary(depth);
        cmd->GetTemporaryRT(mapId_, MomentsDescriptor(r));
        cmd->GetTemporaryRT(tempId_, MomentsDescriptor(r));
        // Casters go into the temp target because the blur reads from there and writes the map.
        // Depth serves only the depth test during these draws, so its content is not stored.
        cmd->SetRenderTarget(
            tempId_, engine::RenderBufferLoadAction::DontCare, engine::RenderBufferStoreAction::Store,
            depthRT, engine::RenderBufferLoadAction::DontCare, engine::RenderBufferStoreAction::DontCare);
        // Recorded before RenderShadowTexture sets its scissor, so the 4-texel border that casters
        // cannot reach is cleared too.
        cmd->ClearRenderTarget(true, true, glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));

        engine::DrawingSettings drawing("QVShadowCaster", engine::SortingCriteria::CommonOpaque);
        engine::FilteringSettings filtering;
        filtering.renderQueueRange = engine::RenderQueueRange::All();
        filtering.layerMask =
            camera->isRealTimeDebug ? engine::LayerMask::GetMask("Actor", "Scene") : vsmSettings.LayerMask;
        filtering.renderingLayerMask = camera->renderingLayerMask;

        const glm::vec4 bias = GetShadowBias(m_projectionMatrix, r, camera->depthBias2, camera->normalBias2);
        SetupShadowCasterConstantBuffer(*cmd, bias);
        // Executes and empties cmd on the way, so the blur recorded next runs after the casters
        // are drawn.
        RenderShadowTexture(context, *cmd, data, drawing, filtering, true);

        RenderBlur(*cmd, iterations);
        SetupMainLightShadowReceiverConstants(*cmd);
    }
    context.ExecuteCommandBuffer(*cmd);
    engine::CommandBufferPool::Release(cmd);
}

void VSMShadowMapPass::RenderBlur(engine::CommandBuffer& cmd, int iterations) {
    engine::Material* blur = vsmSettings.shadowBlur.Get();
    if (iterations == 0) {
        cmd.Blit(tempId_, mapId_, blur, 1);
    } else if (iterations >= 2 && m_virtualCamera->softnessShadow) {
        RenderSoftnessShadow(cmd, iterations);
    } else if (iterations >= 2) {
        // The two targets take turns as source and destination, and the result must end in the
        // map. With 4 iterations the loop makes three blits and the third lands in the map; with 3
        // it makes two, ending in temp, and the extra blit after the loop brings it over.
        bool intoMap = true;
        for (int i = 0; i < iterations - 1; ++i, intoMap = !intoMap) {
            if (intoMap)
                cmd.Blit(tempId_, mapId_, blur, 0);
            else
                cmd.Blit(mapId_, tempId_, blur, 0);
        }
        if (intoMap) cmd.Blit(tempId_, mapId_, blur, 0);  // the last step wrote into temp
    } else {
        // 1 or below 0, also with softnessShadow: one step, so the map always holds the moments.
        cmd.Blit(tempId_, mapId_, blur, 0);
    }
}

void VSMShadowMapPass::RenderSoftnessShadow(engine::CommandBuffer& cmd, int iterations) {
    engine::Material* blur = vsmSettings.shadowBlur.Get();
    // Execute reads blurIterations afresh, so it can differ from the count Setup built names for.
    // The smaller one wins: 5 iterations with 3 names run as 3, and fewer than 2 fall back to a
    // single blit.
    const int n = std::min(iterations, static_cast<int>(downSampleTargetHandles.size()));
    if (n < 2) {
        cmd.Blit(tempId_, mapId_, blur, 0);
        return;
    }
    cmd.SetGlobalFloat(offsetId_, m_virtualCamera->blurRadius);
    const int r = shadowResolution;
    for (int i = 0; i < n; ++i) {
        // For a 1024 map and n = 3 the down targets are 512, 256 and 128 wide, and the up targets
        // 256, 512 and 1024.
        cmd.GetTemporaryRT(downSampleTargetHandles[static_cast<size_t>(i)], MomentsDescriptor(r >> (i + 1)));
        cmd.GetTemporaryRT(upSampleTargetHandles[static_cast<size_t>(i)],
                           MomentsDescriptor(r >> (n - 1 - i)));
    }
    const auto down = [this](int i) {
        return engine::RenderTargetIdentifier(downSampleTargetHandles[static_cast<size_t>(i)]);
    };
    const auto up = [this](int i) {
        return engine::RenderTargetIdentifier(upSampleTargetHandles[static_cast<size_t>(i)]);
    };
    // With n = 3 the image goes from temp through 512, 256 and 128, then up through 256 and 512,
    // and the last blit brings it to the map's full 1024. With n = 2 the second loop does nothing,
    // and up(0) feeds the map directly.
    cmd.Blit(tempId_, down(0), blur, 2);
    for (int i = 1; i < n; ++i) cmd.Blit(down(i - 1), down(i), blur, 2);
    cmd.Blit(down(n - 1), up(0), blur, 2);
    for (int i = 1; i <= n - 2; ++i) cmd.Blit(up(i - 1), up(i), blur, 2);
    cmd.Blit(up(n - 2), mapId_, blur, 4);
    for (int i = 0; i < n; ++i) {
        cmd.ReleaseTemporaryRT(downSampleTargetHandles[static_cast<size_t>(i)]);
        cmd.ReleaseTemporaryRT(upSampleTargetHandles[static_cast<size_t>(i)]);
    }
}

void VSMShadowMapPass::SetupMainLightShadowReceiverConstants(engine::CommandBuffer& cmd) {
    const ShadowMapVirtualCamera& camera = *m_virtualCamera;
    cmd.SetGlobalMatrix(worldToShadowId_, m_MainLightWorldToShadowMatrix);
    cmd.SetGlobalColor(shadowColorId_, engine::ToLinear(camera.shadowColor));
    cmd.SetGlobalVector(
        vsmParamsId_, {camera.shadowStrength, camera.Softness, camera.lightVirtualSize, camera.vsmExpansion});
    // A negative first value is sent as 0, while the other two go out as they are.
    cmd.SetGlobalVector(mixedLightId_,
                        {std::max(camera.shadowForMixedLight, 0.0f), camera.shadowForMixedLightCheck,
                         camera.shadowForMixedLightFactor, 0.0f});
    cmd.SetGlobalColor(iblDiffuseId_, engine::ToLinear(camera.iblDiffuseColor));
    cmd.DisableShaderKeyword("_OPTIMIZE_SHADOW_SIMPLE");
}

void VSMShadowMapPass::OnCameraCleanup(engine::CommandBuffer* cmd) {
    // Thrown before anything is released, so after a null argument depthRT is still held and a
    // later call can return it.
    if (cmd == nullptr) throw ArgumentNullException("cmd");
    if (depthRT != nullptr) engine::RenderTexture::ReleaseTemporary(depthRT);
    // Execute may not have run, or may have left early, hence the null test; resetting the pointer
    // keeps a second cleanup from returning the same texture twice.
    depthRT = nullptr;
    cmd->ReleaseTemporaryRT(mapId_);
    cmd->ReleaseTemporaryRT(tempId_);
}

}  // namespace QV::NR
