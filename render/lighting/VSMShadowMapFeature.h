#pragma once
// The variance shadow map of the main light (depth moments in two 32-bit float channels), blurred by a
// ping-pong chain or a down- and up-sampling chain, on devices that can render into such targets.

#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "render/lighting/ShadowPassBase.h"

namespace QV::NR {

class VSMShadowMapPass;

class VSMShadowMapFeature : public engine::ScriptableRendererFeature {
  public:
    struct VSMShadowMapSettings {
        int LayerMask = 0;
        TextureSize resolution = TextureSize::Size_1024;
        engine::FilterMode filterMode = engine::FilterMode::Bilinear;
        engine::Ref<engine::Material> shadowBlur;
    };

    VSMShadowMapFeature();
    ~VSMShadowMapFeature() override;

    engine::Ref<engine::Object> shadowBlurCS;  // not used
    VSMShadowMapSettings vsmSettings;
    std::unique_ptr<VSMShadowMapPass> vsmShadowMapPass;

    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) override;
    // "layers", "resolution", "filterMode" and "shadowBlur" (a material resource's name).
    bool LoadSettings(const engine::SettingsObject& settings, std::string* error) override;
};

class VSMShadowMapPass : public ShadowPassBase {
  public:
    explicit VSMShadowMapPass(const VSMShadowMapFeature::VSMShadowMapSettings& settings);

    VSMShadowMapFeature::VSMShadowMapSettings vsmSettings;
    engine::RenderTextureFormat shadowMapFormat = engine::RenderTextureFormat::RGFloat;
    engine::RenderTexture* depthRT = nullptr;
    std::vector<int> downSampleTargetHandles;
    std::vector<int> upSampleTargetHandles;

    bool Setup(engine::RenderingData& data);
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) override;
    void OnCameraCleanup(engine::CommandBuffer* cmd) override;

    int GetShadowMapResolution() const { return ResolutionOf(vsmSettings.resolution); }
    void Clear();

  private:
    void RenderSoftnessShadow(engine::CommandBuffer& cmd, int iterations);
    void RenderBlur(engine::CommandBuffer& cmd, int iterations);
    void SetupMainLightShadowReceiverConstants(engine::CommandBuffer& cmd);
    engine::RenderTextureDescriptor MomentsDescriptor(int size) const;

    const int mapId_;
    const int tempId_;
    const int vsmParamsId_;
    const int offsetId_;
    const int iblDiffuseId_;
    int chainSize_ = -1;
};

}  // namespace QV::NR
