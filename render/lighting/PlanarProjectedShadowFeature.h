#pragma once
// Draws the renderers of chosen layers a second time with a pass that flattens them onto a ground plane along
// the light camera's direction, for every camera, while the light camera asks for planar shadows.

#include <memory>

#include "engine/render/PipelineHost.h"

namespace QV::NR {

class PlanarProjectedShadowPass;

class PlanarProjectedShadowFeature : public engine::ScriptableRendererFeature {
  public:
    PlanarProjectedShadowFeature();
    ~PlanarProjectedShadowFeature() override;

    engine::RenderPassEvent passEvent = engine::RenderPassEvent::AfterRenderingOpaques;
    int renderLayerMask = 0;
    std::unique_ptr<PlanarProjectedShadowPass> renderPass;

    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) override;
    // "passEvent" (a number) and "layers".
    bool LoadSettings(const engine::SettingsObject& settings, std::string* error) override;
};

class PlanarProjectedShadowPass : public engine::ScriptableRenderPass {
  public:
    PlanarProjectedShadowPass(engine::RenderPassEvent event, int renderLayerMask);

    std::string_view profilingSampler = "Planar Projected Shadow";
    int renderLayerMask = 0;

    // Whether the current light camera is active, enabled and asks for planar shadows.
    bool SetUp();
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) override;
    std::string_view PassName() const override { return profilingSampler; }

  private:
    static int PlanarParamId();
    const int shadowColorId_;
    const int fadeId_;
    const int iblDiffuseId_;
};

}  // namespace QV::NR
