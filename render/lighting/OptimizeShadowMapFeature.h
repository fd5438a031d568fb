#pragma once
// The plain depth shadow map of the main light, for devices that cannot render two-channel float targets.
// The soft-shadow feature's pass shares its shape (depth map taken in configuration, receiver constants).

#include <memory>

#include "engine/render/Texture.h"
#include "render/lighting/ShadowPassBase.h"

namespace QV::NR {

class OptimizeShadowMapPass;

class OptimizeShadowMapFeature : public engine::ScriptableRendererFeature {
  public:
    using TextureSize = NR::TextureSize;
    struct OptimizeShadowMapSettings {
        int LayerMask = 0;
        TextureSize resolution = TextureSize::Size_1024;
        float depthBias = 0.0f;   // texels
        float normalBias = 0.0f;  // texels
        bool supportsSoftShadows = false;
    };

    OptimizeShadowMapFeature();
    ~OptimizeShadowMapFeature() override;

    OptimizeShadowMapSettings settings;
    std::unique_ptr<OptimizeShadowMapPass> shadowMapPass;

    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) override;
    // "layers", "resolution", "depthBias", "normalBias", "supportsSoftShadows".
    bool LoadSettings(const engine::SettingsObject& settings, std::string* error) override;
    static bool ReadSettings(const engine::SettingsObject& from, OptimizeShadowMapSettings& into,
                             std::string* error);
};

// A depth shadow map taken in configuration and given back in the clean-up; the base of the plain and the
// soft-shadow passes.
class DepthShadowPassBase : public ShadowPassBase {
  public:
    bool supportsBoxFilterForShadows = false;
    // The frame's shadow texture; null outside a camera's frame.
    engine::RenderTexture* mainLightShadowMapTexture = nullptr;

    void Configure(engine::CommandBuffer& cmd, const engine::RenderTextureDescriptor& cameraTarget) override;
    void OnCameraCleanup(engine::CommandBuffer* cmd) override;
    void Clear();

  protected:
    using ShadowPassBase::ShadowPassBase;
    // Bias (times 2.5 with soft shadows), caster constants and the casters drawn with the shader pass tag,
    // sorted by queue, from every queue of the settings' layers.
    void DrawCasters(engine::ScriptableRenderContext& context, engine::CommandBuffer& cmd,
                     engine::RenderingData& data, std::string_view casterTag,
                     const OptimizeShadowMapFeature::OptimizeShadowMapSettings& settings) const;
    // Soft-shadow constants: the box-filter offsets (when box filtering) and the map size.
    void SetupSoftShadowConstants(engine::CommandBuffer& cmd) const;
};

class OptimizeShadowMapPass : public DepthShadowPassBase {
  public:
    explicit OptimizeShadowMapPass(const OptimizeShadowMapFeature::OptimizeShadowMapSettings& settings);

    OptimizeShadowMapFeature::OptimizeShadowMapSettings settings;
    const int mainLightShadowMap;  // "_QV_MainLightShadowmapTexture"
    std::string_view shadowCasterTag = "QVShadowCaster_Simple";

    bool Setup(engine::RenderingData& data);
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) override;
    int GetShadowMapResolution() const { return ResolutionOf(settings.resolution); }
};

}  // namespace QV::NR
