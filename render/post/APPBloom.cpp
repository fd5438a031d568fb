/*
 * Builds a bloom pyramid from the camera colour and composites it, with an optional user LUT, onto
 * the camera target. Render extracts the bright part into level 0, blurs it down level by level,
 * then combines the levels back upwards until the final blit. The ids of the level targets are
 * shared by all calls, while sizes and material values are set anew each time. When bloom is off
 * but a LUT applies, a single blit replaces the whole pyramid.
 */
#include "render/post/APPBloom.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/GpuMath.h"
#include "render/post/AdditionalPostProcessRendererFeature.h"

namespace QV::NR {

namespace {

// The user LUT onto the material; reset also zeroes the bloom itself (the LUT-only path).
void ApplyUserLut(engine::Material& material, const AdditionalBloomLayered& bloom, bool reset) {
    // The LUT's validity is tested before its texture is used below, since the size reads need a
    // texture to be there.
    if (bloom.contribution() > 0.0f && bloom.ValidateLUT()) {
        engine::BaseTexture* lut = bloom.Parameter("lutTexture").textureValue.Get();
        material.SetTexture("_UserLut", dynamic_cast<engine::Texture*>(lut));
        const float w = static_cast<float>(lut->Width());
        const float h = static_cast<float>(lut->Height());
        // A 1024 by 32 LUT gives 1/1024, 1/32 and 31, followed by the contribution.
        material.SetVector("_UserLut_Params", glm::vec4(1.0f / w, 1.0f / h, h - 1.0f, bloom.contribution()));
        if (reset) material.SetVector("_Bloom_Params", glm::vec4(0.0f));
        material.EnableKeyword("_UBER_FUNC");
        material.EnableKeyword("_USE_USER_LUT");
    } else {
        // The material keeps its state between frames, so a LUT applied earlier has to be switched
        // off explicitly.
        material.SetVector("_UserLut_Params", glm::vec4(0.0f));
        material.DisableKeyword("_USE_USER_LUT");
    }
}

}  // namespace

const APPBloom::ShaderConstants& APPBloom::ShaderConstants::Get() {
    // Built on the first call and kept, so the numbered names are put together and looked up once.
    static const ShaderConstants constants = [] {
        ShaderConstants c{};
        c._MainTexLowMip = engine::Shader::PropertyToID("_MainTexLowMip");
        for (int i = 0; i < maxPyramidSize; ++i) {
            c.BloomMipUp[static_cast<size_t>(i)] =
                engine::Shader::PropertyToID("_BloomMipUp" + std::to_string(i));
            c.BloomMipDown[static_cast<size_t>(i)] =
                engine::Shader::PropertyToID("_BloomMipDown" + std::to_string(i));
        }
        return c;
    }();
    return constants;
}

int APPBloom::MipCount(int width, int height) {
    const int size = std::max(width, height);
    // This is log4 of the longer side, less one, rounded down: 1920 gives 5.45 - 1 and so 4, 960
    // gives 3. Small sizes fall to 0 or below and are raised to 1; size 0 skips the logarithm.
    const float levels =
        size > 0 ? std::floor(std::log(static_cast<float>(size)) / std::log(4.0f) - 1.0f) : 1.0f;
    return std::clamp(static_cast<int>(levels), 1, maxPyramidSize);
}

void APPBloom::Render(engine::CommandBuffer& cmd, engine::RenderingData& /*data*/, engine::Material& material,
                      const AdditionalBloomLayered& bloom, const engine::RenderTextureDescriptor& descriptor,
                      const engine::RenderTargetIdentifier& color) {
    const ShaderConstants& ids = ShaderConstants::Get();
    const engine::RenderTargetIdentifier finalTarget = engine::RenderTargetIdentifier::CameraTarget();
    if (bloom.intensity() <= 0.0f && bloom.contribution() > 0.0f && bloom.ValidateLUT()) {
        // The reset matters because the same final pass is used as with bloom, and the material
        // may still hold an earlier frame's intensity.
        ApplyUserLut(material, bloom, true);
        cmd.Blit(color, finalTarget, &material, 3);
        return;
    }
    int tw = static_cast<int>(bloom.textureScale() * static_cast<float>(descriptor.width));
    int th = static_cast<int>(bloom.textureScale() * static_cast<float>(descriptor.height));
    const int mipCount = MipCount(tw, th);

    const float threshold = engine::Mathf::GammaToLinearSpace(bloom.threshold());
    // Maps 0..1 onto 0.05..0.95, so 0 becomes 0.05, 0.5 stays 0.5 and 1 becomes 0.95.
    const float scatter = 0.05f + (0.95f - 0.05f) * bloom.scatter();
    material.SetVector("_Params", glm::vec4(scatter, bloom.clamp(), threshold, threshold * 0.5f));
    if (app_->UseRGBM)
        material.EnableKeyword("_USE_RGBM");
    else
        material.DisableKeyword("_USE_RGBM");

    // Captures tw and th by reference, so each target gets the size current at the call; the loop
    // must halve them before taking a level.
    const auto take = [&](int id) {
        engine::RenderTextureDescriptor d =
            app_->GetStereoCompatibleDescriptor(tw, th, app_->DefaultHDRFormat, 0);
        d.filterMode = engine::FilterMode::Bilinear;
        cmd.GetTemporaryRT(id, d);
    };
    take(ids.BloomMipDown[0]);
    cmd.Blit(color, ids.BloomMipDown[0], &material, 0);
    for (int i = 1; i < mipCount; ++i) {
        tw = std::max(1, tw >> 1);
        th = std::max(1, th >> 1);
        const size_t k = static_cast<size_t>(i);
        take(ids.BloomMipDown[k]);
        take(ids.BloomMipUp[k]);
        // The level's up target serves as scratch between the two blits, and the finished level
        // ends in its down target. With three levels the order is down 0, up 1, down 1, up 2, down
        // 2.
        cmd.Blit(ids.BloomMipDown[k - 1], ids.BloomMipUp[k], &material, i == 1 ? 5 : 1);
        cmd.Blit(ids.BloomMipUp[k], ids.BloomMipDown[k], &material, 2);
    }
    // With one level the loop below would skip the composite: level 0 is composited on its own.
    for (int i = std::max(0, mipCount - 2); i >= 0; --i) {
        const size_t k = static_cast<size_t>(i);
        // The smallest level was never combined, so its image is in the down target; the others
        // come from the up target just written. With three levels, i = 1 reads down 2 and writes
        // up 1, then i = 0 reads up 1.
        if (mipCount > 1)
            cmd.SetGlobalTexture(ids._MainTexLowMip,
                                 i == mipCount - 2 ? ids.BloomMipDown[k + 1] : ids.BloomMipUp[k + 1]);
        if (i > 0) {
            AdditionalPostProcessPass::BlitDstDiscardContent(cmd, ids.BloomMipUp[k]);
            cmd.Blit(ids.BloomMipDown[k], ids.BloomMipUp[k], &material, 4);
            continue;
        }
        glm::vec4 tint = engine::ToLinear(bloom.Parameter("tint").vectorValue);
        const float luminance = tint.r * 0.2126f + tint.g * 0.7152f + tint.b * 0.0722f;
        // Dividing by luminance leaves only the hue: a linear grey of 0.5 becomes 1, 1, 1. Black
        // has no hue and would divide by zero, so it counts as white.
        tint = luminance > 0.0f ? tint / luminance : glm::vec4(1.0f);
        material.SetVector("_Bloom_Params", glm::vec4(bloom.intensity(), tint.r, tint.g, tint.b));
        material.SetFloat("_Bloom_RGBM", app_->UseRGBM ? 1.0f : 0.0f);
        if (app_->UberFuncTypes != nullptr && !app_->UberFuncTypes->empty())
            material.EnableKeyword("_UBER_FUNC");
        // No reset here, as that would wipe the bloom parameters set just above.
        ApplyUserLut(material, bloom, false);
        cmd.Blit(ids.BloomMipDown[0], finalTarget, &material, 3);
    }
    for (int i = 0; i < mipCount; ++i) {
        cmd.ReleaseTemporaryRT(ids.BloomMipDown[static_cast<size_t>(i)]);
        // Level 0 never took an up target, so there is none to release.
        if (i > 0) cmd.ReleaseTemporaryRT(ids.BloomMipUp[static_cast<size_t>(i)]);
    }
}

}  // namespace QV::NR
