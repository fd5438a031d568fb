#pragma once
// A depth shadow map for percentage-closer soft shadows, drawn only for the main camera and the scene view;
// the receivers get the map, a noise texture and the sample counts.

#include <memory>

#include "engine/render/Texture.h"
#include "render/lighting/OptimizeShadowMapFeature.h"

namespace QV::NR {

class PCSSShadowMapPass;

class PCSSShadowMapFeature : public engine::ScriptableRendererFeature {
  public:
    using TextureSize = NR::TextureSize;
    // The plain feature's settings first, in the same order.
    struct OptimizeShadowMapSettings : OptimizeShadowMapFeature::OptimizeShadowMapSettings {
        int32_t Blocker_SampleCount = 16;
        int32_t PCF_SampleCount = 16;
        engine::Ref<engine::Texture> noiseTexture;
        float Softness = 1.0f;  // handed over divided by 64
    };

    PCSSShadowMapFeature();
    ~PCSSShadowMapFeature() override;

    OptimizeShadowMapSettings settings;
    std::unique_ptr<PCSSShadowMapPass> shadowMapPass;

    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) override;
    // Those of the plain feature, and "Blocker_SampleCount", "PCF_SampleCount", "Softness".
    bool LoadSettings(const engine::SettingsObject& settings, std::string* error) override;
};

class PCSSShadowMapPass : public DepthShadowPassBase {
  public:
    explicit PCSSShadowMapPass(const PCSSShadowMapFeature::OptimizeShadowMapSettings& settings);

    PCSSShadowMapFeature::OptimizeShadowMapSettings settings;
    const int mainLightShadowMap;  // "_QV_PCSS_MainLightShadowmapTexture"

    bool Setup(engine::RenderingData& data);
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) override;
    int GetShadowMapResolution() const { return ResolutionOf(settings.resolution); }

  private:
    const int noiseId_;
    const int softnessId_;
    const int blockerId_;
    const int pcfId_;
};

}  // namespace QV::NR
