/*
 * Blurs the screen in pairs of blits between two reduced temporaries, the first blit of a pair in
 * one direction and the second in the other. The first pair reads the colour target and later
 * pairs read the previous result. The return value passes ownership of the second temporary to the
 * caller when the global texture still names it.
 */
#include "render/post/APPGaussianBlur.h"

namespace QV::NR {

bool APPGaussianBlur::Render(engine::CommandBuffer& cmd, engine::RenderingData& data,
                             engine::Material& material, const AdditionalGaussianBlur& blur,
                             const engine::RenderTextureDescriptor& /*descriptor*/,
                             const engine::RenderTargetIdentifier& color) {
    static const int blurTexture = engine::Shader::PropertyToID("_ScreenGrabBlurTexture");
    static const int blurTemp = engine::Shader::PropertyToID("_ScreenGrabBlurTextureTemp");
    static const int blurInfo = engine::Shader::PropertyToID("_BlurInfo");
    const int downSample = blur.Parameter("downSample").IntValue();
    engine::RenderTextureDescriptor desc = data.cameraData.cameraTargetDescriptor;
    // Each step halves the size, so downSample 2 turns 1920 x 1080 into 480 x 270.
    desc.width >>= downSample;
    desc.height >>= downSample;
    desc.depthBufferBits = 0;
    desc.filterMode = static_cast<engine::FilterMode>(blur.Parameter("filterMode").IntValue());
    cmd.GetTemporaryRT(blurTexture, desc);
    cmd.GetTemporaryRT(blurTemp, desc);
    if (blur.Parameter("dofCoc").BoolValue())
        cmd.EnableShaderKeyword("_DOF_COC");
    else
        cmd.DisableShaderKeyword("_DOF_COC");

    const int iterations = blur.Parameter("iteration").IntValue();
    const bool toFrameBuffer = blur.Parameter("toFrameBuffer").BoolValue();
    const float w = static_cast<float>(desc.width);
    const float h = static_cast<float>(desc.height);
    for (int i = 0; i < iterations; ++i) {
        cmd.SetGlobalVector(blurInfo, glm::vec4(0.0f, blur.blurRadius(), w, h));
        cmd.Blit(i == 0 ? color : engine::RenderTargetIdentifier(blurTexture), blurTemp, &material, -1);
        cmd.SetGlobalVector(blurInfo, glm::vec4(blur.blurRadius(), 0.0f, w, h));
        const bool last = i == iterations - 1;
        // The final blit goes to the colour target, so with a single iteration blurTexture was
        // never written; the global name is therefore pointed at the temporary.
        if (last && toFrameBuffer) {
            cmd.Blit(blurTemp, color, &material, -1);
            cmd.SetGlobalTexture(blurTexture, blurTemp);
        } else {
            cmd.Blit(blurTemp, blurTexture, &material, -1);
            if (last) cmd.SetGlobalTexture(blurTexture, blurTexture);
        }
    }
    // Bound as the blur texture, the temporary must outlive this step.
    if (toFrameBuffer && iterations > 0) return true;
    // Also reached with 0 iterations, when nothing was drawn.
    cmd.ReleaseTemporaryRT(blurTemp);
    return false;
}

}  // namespace QV::NR
