/*
 * Redraws chosen layers with a flattening shader pass that takes the light direction and ground
 * height from the current light camera. The feature copies its event and layer mask into the pass,
 * and enqueues it only while that camera is active and asks for planar shadows. Camera values are
 * read afresh in Execute, so changes to them show up without rebuilding the pass, unlike changes
 * to the event or mask.
 */
#include "render/lighting/PlanarProjectedShadowFeature.h"

#include "engine/content/PackageSettings.h"
#include "engine/render/GpuMath.h"
#include "render/lighting/ShadowMapVirtualCamera.h"
#include "render/lighting/ShadowPassBase.h"

namespace QV::NR {

// Kept out of the header because deleting the pass through the unique_ptr needs its full type.
PlanarProjectedShadowFeature::PlanarProjectedShadowFeature() = default;
PlanarProjectedShadowFeature::~PlanarProjectedShadowFeature() = default;

void PlanarProjectedShadowFeature::Create() {
    renderPass = std::make_unique<PlanarProjectedShadowPass>(passEvent, renderLayerMask);
}

void PlanarProjectedShadowFeature::AddRenderPasses(engine::ScriptableRenderer& renderer,
                                                   engine::RenderingData& /*data*/) {
    if (renderPass && renderPass->SetUp()) renderer.EnqueuePass(renderPass.get());
}

bool PlanarProjectedShadowFeature::LoadSettings(const engine::SettingsObject& settings, std::string* error) {
    // Read into a temporary integer, so a failed read leaves passEvent as it was and a missing key
    // writes the same value back. The number is cast without a range check.
    int event = static_cast<int>(passEvent);
    if (settings.Has("passEvent") && !settings.ReadInt("passEvent", event, error)) return false;
    passEvent = static_cast<engine::RenderPassEvent>(event);
    return ReadLayers(settings, "layers", renderLayerMask, error);
}

PlanarProjectedShadowPass::PlanarProjectedShadowPass(engine::RenderPassEvent event, int mask)
    : renderLayerMask(mask),
      shadowColorId_(engine::Shader::PropertyToID("_QV_ShadowColor")),
      fadeId_(engine::Shader::PropertyToID("_ShadowFade")),
      iblDiffuseId_(engine::Shader::PropertyToID("_IBLDiffuseColor")) {
    // Set in the body because the member belongs to the base class and cannot appear in the
    // initialiser list.
    renderPassEvent = event;
}

int PlanarProjectedShadowPass::PlanarParamId() {
    // Looked up on the first call and reused by all instances afterwards.
    static const int id = engine::Shader::PropertyToID("_PlanarProjectedShadowParam");
    return id;
}

bool PlanarProjectedShadowPass::SetUp() {
    const ShadowMapVirtualCamera* camera = ShadowMapVirtualCamera::CurrentInstance();
    return camera != nullptr && camera->IsActiveAndEnabled() && camera->usePlanarShadow;
}

void PlanarProjectedShadowPass::Execute(engine::ScriptableRenderContext& context,
                                        engine::RenderingData& data) {
    const ShadowMapVirtualCamera* camera = ShadowMapVirtualCamera::CurrentInstance();
    // SetUp made the full check earlier; here only a camera that has since gone away stops the
    // draw.
    if (camera == nullptr) return;
    engine::CommandBuffer* cmd = engine::CommandBufferPool::Get(profilingSampler);
    {
        engine::ProfilingScope scope(cmd, profilingSampler);
        engine::DrawingSettings drawing("QVPlanarProjectedShadow", engine::SortingCriteria::RenderQueue);
        engine::FilteringSettings filtering;
        filtering.layerMask = renderLayerMask;
        // Packs the light direction into xyz and the ground height into w.
        cmd->SetGlobalVector(PlanarParamId(), glm::vec4(camera->LightDir(), camera->groundHeight));
        cmd->SetGlobalColor(shadowColorId_, engine::ToLinear(camera->shadowColor));
        cmd->SetGlobalFloat(fadeId_, camera->planarShadowFade);
        // The draw below goes straight to the context and not through this buffer, so the globals
        // must be submitted first or the draw would not see them.
        context.ExecuteCommandBuffer(*cmd);
        // Without this, the submission at the end would run the first group of commands a second
        // time.
        cmd->Clear();
        context.DrawRenderers(data.cullResults, drawing, filtering);
        // Set after the draw, as the shaders were made for: that draw used the value set before it.
        cmd->SetGlobalColor(iblDiffuseId_, engine::ToLinear(camera->iblDiffuseColor));
    }
    // Submits the colour set after the draw, once the profiling scope has closed.
    context.ExecuteCommandBuffer(*cmd);
    engine::CommandBufferPool::Release(cmd);
}

}  // namespace QV::NR
