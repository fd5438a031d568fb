/*
 * Turns the scene's light camera into what a shadow pass needs for drawing and sampling a map. A
 * derived pass calls TakeLightCamera first, because the matrix, bias and constant steps all read
 * the camera it stores. ComputeMatrices then fills the view, projection and world-to-shadow
 * members, which the drawing step and the derived pass read later in the frame. The free functions
 * read feature settings and turn a size choice into texels.
 */
#include "render/lighting/ShadowPassBase.h"

#include <string>
#include <vector>

#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Physics.h"

namespace QV::NR {

int ResolutionOf(TextureSize size) {
    switch (size) {
        case TextureSize::Size_512:
            return 512;
        case TextureSize::Size_1024:
            return 1024;
        case TextureSize::Size_2048:
            return 2048;
        case TextureSize::Size_4096:
            return 4096;
    }
    // Reached when a settings file supplied a number outside the enum, since ReadTextureSize casts
    // without a range check.
    return 1024;
}

bool ReadLayers(const engine::SettingsObject& settings, std::string_view key, int& mask, std::string* error) {
    if (!settings.Has(key)) return true;
    std::vector<std::string> names;
    if (!settings.ReadStringList(key, names, error)) return false;
    // Cleared only after the list was read, so a failed read keeps the old mask. A present key
    // replaces the mask rather than adding to it, and an empty list gives 0.
    mask = 0;
    for (const std::string& name : names) mask |= engine::LayerMask::GetMask(name);
    return true;
}

bool ReadFloat(const engine::SettingsObject& settings, std::string_view key, float& out, std::string* error) {
    if (!settings.Has(key)) return true;
    double value = 0.0;
    if (!settings.ReadNumber(key, value, error)) return false;
    out = static_cast<float>(value);
    return true;
}

bool ReadTextureSize(const engine::SettingsObject& settings, std::string_view key, TextureSize& out,
                     std::string* error) {
    if (!settings.Has(key)) return true;
    int value = 1;
    if (!settings.ReadInt(key, value, error)) return false;
    // The setting is the enum's index, not a size in texels: 2 selects 2048, while 2048 itself
    // matches no case in ResolutionOf and ends as 1024.
    out = static_cast<TextureSize>(value);
    return true;
}

ArgumentNullException::ArgumentNullException(std::string_view paramName)
    : std::invalid_argument("Value cannot be null. (Parameter '" + std::string(paramName) + "')"),
      paramName_(paramName) {}

// The sampler name is interned because profilingSampler is only a view, and PassName hands that
// view out for as long as the pass lives.
ShadowPassBase::ShadowPassBase(std::string_view sampler)
    : profilingSampler(engine::InternName(sampler)),
      shadowBiasId_(engine::Shader::PropertyToID("_QV_ShadowBias")),
      lightDirectionId_(engine::Shader::PropertyToID("_QV_LightDirection")),
      worldToShadowId_(engine::Shader::PropertyToID("_QV_MainLightWorldToShadow")),
      shadowColorId_(engine::Shader::PropertyToID("_QV_ShadowColor")),
      mixedLightId_(engine::Shader::PropertyToID("_QV_ShadowForMixedLight")),
      shadowParamsId_(engine::Shader::PropertyToID("_QV_MainLightShadowParams")),
      shadowmapSizeId_(engine::Shader::PropertyToID("_QV_MainLightShadowmapSize")),
      shadowOffsetIds_{engine::Shader::PropertyToID("_QV_MainLightShadowOffset0"),
                       engine::Shader::PropertyToID("_QV_MainLightShadowOffset1"),
                       engine::Shader::PropertyToID("_QV_MainLightShadowOffset2"),
                       engine::Shader::PropertyToID("_QV_MainLightShadowOffset3")} {
    renderPassEvent = engine::RenderPassEvent::AfterRenderingShadows;
}

glm::mat4 ShadowPassBase::GetShadowTransform(const glm::mat4& proj, const glm::mat4& view) {
    // Scales by 0.5 and then adds 0.5, so clip -1 becomes 0, 0 becomes 0.5 and 1 becomes 1. The
    // fourth column is set whole because the constructor also put 0.5 into w, which has to be 1.
    glm::mat4 toTexture(0.5f);
    toTexture[3] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    return toTexture * proj * view;
}

glm::vec4 ShadowPassBase::GetShadowBias(const glm::mat4& proj, int resolution, float depthBias,
                                        float normalBias) const {
    const ShadowMapVirtualCamera* camera = m_virtualCamera.Get();
    const engine::Light* light = camera != nullptr ? camera->directionLight.Get() : nullptr;
    float frustumSize = 0.0f;
    if (light != nullptr && light->type == engine::LightType::Directional)
        frustumSize = 2.0f / proj[0][0];
    else
        engine::Log::Warning("Only directional shadow casters are supported in QV universal pipeline");
    // With a half width of 5, proj[0][0] is 0.2 and the frustum is 10 wide; at 1024 texels one
    // texel covers about 0.0098 units, so a depth bias of 1 gives about -0.0098.
    const float texelSize = frustumSize / static_cast<float>(resolution);
    return {-texelSize * depthBias, -texelSize * normalBias, 0.0f, 0.0f};
}

bool ShadowPassBase::TakeLightCamera(bool needUseVSM) {
    // Stored before the checks, so after a false return the member may be null or hold a camera
    // that was turned down.
    m_virtualCamera = ShadowMapVirtualCamera::CurrentInstance();
    const ShadowMapVirtualCamera* camera = m_virtualCamera.Get();
    if (camera == nullptr || (needUseVSM && !camera->useVSM)) return false;
    const engine::Light* light = camera->directionLight.Get();
    if (light == nullptr) return false;
    // Only a warning: the pass still runs, and GetShadowBias then yields a zero bias for this
    // light.
    if (light->type != engine::LightType::Directional)
        engine::Log::Warning("Only directional lights are supported as main light.");
    return true;
}

void ShadowPassBase::ComputeMatrices(bool reversedDepthRule) {
    const ShadowMapVirtualCamera& camera = *m_virtualCamera;
    m_viewMatrix = camera.GetViewMatrix();
    m_projectionMatrix = camera.GetProjectionMatrix();
    // The flip goes into a copy, because m_projectionMatrix is also what the casters are drawn
    // with and must keep its own depth direction. Negating row 2 turns a texture-space depth d
    // into 1 - d.
    glm::mat4 proj = m_projectionMatrix;
    if (reversedDepthRule && engine::SystemInfo::Current().usesReversedZBuffer)
        for (int c = 0; c < 4; ++c) proj[c][2] = -proj[c][2];
    m_MainLightWorldToShadowMatrix = GetShadowTransform(proj, m_viewMatrix);
}

void ShadowPassBase::SetupShadowCasterConstantBuffer(engine::CommandBuffer& cmd, glm::vec4 bias) const {
    cmd.SetGlobalVector(shadowBiasId_, bias);
    // The third column is the light camera's local z axis in world space. The camera looks along
    // it, so its negative points back towards the light.
    const glm::vec3 z = glm::vec3(m_virtualCamera->LocalToWorldMatrix()[2]);
    cmd.SetGlobalVector(lightDirectionId_, glm::vec4(-z, 0.0f));
}

void ShadowPassBase::RenderShadowTexture(engine::ScriptableRenderContext& context, engine::CommandBuffer& cmd,
                                         engine::RenderingData& data, const engine::DrawingSettings& drawing,
                                         const engine::FilteringSettings& filtering,
                                         bool restoreCamera) const {
    const float r = static_cast<float>(shadowResolution);
    cmd.SetViewport(engine::Rect{0.0f, 0.0f, r, r});
    // For a 1024 map this leaves texels 4 to 1019 drawable on both axes.
    cmd.EnableScissorRect(engine::Rect{4.0f, 4.0f, r - 8.0f, r - 8.0f});
    cmd.SetViewProjectionMatrices(m_viewMatrix, m_projectionMatrix);
    // Sends whatever the caller recorded before, such as target, clear and bias, together with the
    // state above, ahead of the draws that go straight to the context. The Clear after it keeps
    // those commands from running again with the second execute.
    context.ExecuteCommandBuffer(cmd);
    cmd.Clear();
    context.DrawRenderers(data.cullResults, drawing, filtering);
    if (restoreCamera) cmd.SetViewport(data.cameraData.pixelRect);
    cmd.DisableScissorRect();
    if (restoreCamera)
        cmd.SetViewProjectionMatrices(data.cameraData.viewMatrix, data.cameraData.projectionMatrix);
    context.ExecuteCommandBuffer(cmd);
    cmd.Clear();
}

}  // namespace QV::NR
