#pragma once
// The separable screen blur of the additional post stack, at the size reduced by downSample, published as
// the global texture "_ScreenGrabBlurTexture" (or written back into the colour target). Main thread only.

#include "engine/render/CommandBuffer.h"
#include "engine/render/ScriptableRenderer.h"
#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {

class APPGaussianBlur {
  public:
    // Returns true when the temporary "_ScreenGrabBlurTextureTemp" stays held (it is then what
    // "_ScreenGrabBlurTexture" names) and must be released at the frame's clean-up.
    bool Render(engine::CommandBuffer& cmd, engine::RenderingData& data, engine::Material& material,
                const AdditionalGaussianBlur& blur, const engine::RenderTextureDescriptor& descriptor,
                const engine::RenderTargetIdentifier& color);
};

}  // namespace QV::NR
