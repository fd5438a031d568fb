#pragma once
// The layered bloom of the additional post stack: a prefiltered level 0, down and up samples of at most four
// levels, and the composite onto the camera's final target, which also applies the user colour-grading LUT.
// Main thread only.

#include <array>

#include "engine/render/CommandBuffer.h"
#include "engine/render/ScriptableRenderer.h"
#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {

class AdditionalPostProcessPass;

class APPBloom {
  public:
    static constexpr int maxPyramidSize = 4;
    struct ShaderConstants {
        int _MainTexLowMip;
        std::array<int, maxPyramidSize> BloomMipUp, BloomMipDown;
        static const ShaderConstants& Get();
    };

    explicit APPBloom(AdditionalPostProcessPass* app) : app_(app) {}
    void Render(engine::CommandBuffer& cmd, engine::RenderingData& data, engine::Material& material,
                const AdditionalBloomLayered& bloom, const engine::RenderTextureDescriptor& descriptor,
                const engine::RenderTargetIdentifier& color);
    // Levels for a scaled size: clamp(floor(log4(max) - 1), 1, 4).
    static int MipCount(int width, int height);

  private:
    AdditionalPostProcessPass* app_;
};

}  // namespace QV::NR
