#pragma once
// The depth of field of the additional post stack: the Gaussian one publishes a half-size circle of
// confusion for the shaders; the bokeh one filters a scaled copy with a 42-tap kernel (rebuilt only when the
// component's values change) and composites it into the colour target. Main thread only.

#include <array>
#include <cstddef>

#include <glm/vec4.hpp>

#include "engine/render/CommandBuffer.h"
#include "engine/render/ScriptableRenderer.h"
#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {

class AdditionalPostProcessPass;

class APPDepthOfField {
  public:
    explicit APPDepthOfField(AdditionalPostProcessPass* app) : app_(app) {}
    void GaussianRender(engine::CommandBuffer& cmd, engine::RenderingData& data, engine::Material& material,
                        const AdditionalDepthOfField& dof, const engine::RenderTextureDescriptor& descriptor,
                        const engine::RenderTargetIdentifier& color,
                        const engine::RenderTargetIdentifier& depth);
    void BokehRender(engine::CommandBuffer& cmd, engine::RenderingData& data, engine::Material& material,
                     const AdditionalDepthOfField& dof, const engine::RenderTextureDescriptor& descriptor,
                     const engine::RenderTargetIdentifier& color);
    static float GetMaxBokehRadiusInPixels(float height);

    engine::RenderTextureFormat gaussianCoCFormat = engine::RenderTextureFormat::RHalf;
    size_t bokehHash = 0;
    std::array<glm::vec4, 42> bokehKernel{};
    int kernelBuilds = 0;  // how often the kernel was made

  private:
    void PrepareBokehKernel(const AdditionalDepthOfField& dof);
    AdditionalPostProcessPass* app_;
};

}  // namespace QV::NR
