/*
 * Records two kinds of depth of field into the caller's command buffer. The Gaussian path draws
 * once, from colour and depth into a half-size target that stays bound for later shaders until the
 * owning pass cleans up. The bokeh path works out the lens values on the CPU, refreshes the sample
 * kernel when needed, runs material passes 0 to 4 in strict order, later ones reading targets that
 * earlier ones filled, and releases its targets before it returns.
 */
#include "render/post/APPDepthOfField.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "render/post/AdditionalPostProcessRendererFeature.h"

namespace QV::NR {

namespace {

struct Ids {
    int fullCoC = engine::Shader::PropertyToID("_FullCoCTexture");
    int dofTexture = engine::Shader::PropertyToID("_DofTexture");
    int cocParams = engine::Shader::PropertyToID("_CoCParams");
    int bokehKernel = engine::Shader::PropertyToID("_BokehKernel");
    int pong = engine::Shader::PropertyToID("_PongTexture");
    int ping = engine::Shader::PropertyToID("_PingTexture");
    int source = engine::Shader::PropertyToID("_Source_Texture");
    int cameraDepth = engine::Shader::PropertyToID("_CameraDepthTexture");
};

const Ids& DofIds() {
    static const Ids ids;
    return ids;
}

// Changes with any of the component's values.
size_t HashOf(const engine::VolumeComponent& component) {
    // The order of the parameters counts, and each one adds all five floats, so a change that the
    // kernel does not depend on, such as a new focus distance, also causes a rebuild.
    size_t h = 0;
    for (const auto& entry : component.Parameters()) {
        const engine::VolumeParameter& p = entry.second;
        for (float v : {p.floatValue, p.vectorValue.x, p.vectorValue.y, p.vectorValue.z, p.vectorValue.w})
            h = h * 1000003u ^ std::hash<float>()(v);
    }
    return h;
}

engine::RenderTextureDescriptor Bilinear(engine::RenderTextureDescriptor d) {
    d.filterMode = engine::FilterMode::Bilinear;
    return d;
}

}  // namespace

// The result is a fraction of the height, worth 14 pixels and capped at 0.05. At height 1080 it is
// about 0.013; at 280 or less the cap applies.
float APPDepthOfField::GetMaxBokehRadiusInPixels(float height) {
    return std::min(0.05f, 14.0f / height);
}

void APPDepthOfField::GaussianRender(engine::CommandBuffer& cmd, engine::RenderingData& /*data*/,
                                     engine::Material& material, const AdditionalDepthOfField& dof,
                                     const engine::RenderTextureDescriptor& descriptor,
                                     const engine::RenderTargetIdentifier& color,
                                     const engine::RenderTargetIdentifier& depth) {
    const Ids& ids = DofIds();
    const float start = dof.Parameter("gaussianStart").floatValue;
    const float end = std::max(start, dof.Parameter("gaussianEnd").floatValue);
    if (dof.Parameter("highQualitySampling").BoolValue())
        material.EnableKeyword("_HIGH_QUALITY_SAMPLING");
    else
        material.DisableKeyword("_HIGH_QUALITY_SAMPLING");
    material.SetVector("_CoCParams", glm::vec4(start, end, 0.0f, 0.0f));
    // Sizes halve as integers, so 1921 becomes 960. The target is not released here because later
    // shaders sample it; OnCameraCleanup does that.
    cmd.GetTemporaryRT(ids.fullCoC, Bilinear(app_->GetStereoCompatibleDescriptor(
                                        descriptor.width / 2, descriptor.height / 2, gaussianCoCFormat, 0)));
    cmd.SetGlobalTexture(ids.cameraDepth, depth);
    cmd.Blit(color, ids.fullCoC, &material, 0);
    if (app_->UberFuncTypes != nullptr && !app_->UberFuncTypes->empty()) material.EnableKeyword("_UBER_FUNC");
    cmd.SetGlobalTexture(ids.fullCoC, ids.fullCoC);
}

// Three rings of 7, 14 and 21 points fill the 42 entries exactly, so a change of ring or point
// count must go with the array size. The ring radii come out as 8/22, 15/22 and 1. bladeCount is a
// divisor below and must not be 0.
void APPDepthOfField::PrepareBokehKernel(const AdditionalDepthOfField& dof) {
    constexpr float kPi = 3.14159265358979f;
    const int n = dof.Parameter("bladeCount").IntValue();
    // Used as an exponent: bladeCurvature 1 gives 0 and a true circle, bladeCurvature 0 gives 1
    // and straight sides.
    const float curvature = 1.0f - dof.Parameter("bladeCurvature").floatValue;
    const float rotation = dof.Parameter("bladeRotation").floatValue * kPi / 180.0f;
    size_t k = 0;
    for (int ring = 1; ring <= 3; ++ring) {
        const float radius = (static_cast<float>(ring) + 1.0f / 7.0f) / (3.0f + 1.0f / 7.0f);
        const int points = 7 * ring;
        for (int j = 0; j < points; ++j) {
            const float phi = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(points);
            const float nt = std::cos(kPi / static_cast<float>(n));
            // Measures the angle to the nearest multiple of 2 pi / n, which bends the circle into
            // a polygon. With n = 5 and exponent 1, phi = 0 gives r = 0.81 radius, the middle of a
            // side, and phi = 36 degrees gives the full radius, a corner.
            const float dt =
                std::cos(phi - (2.0f * kPi / static_cast<float>(n)) *
                                   std::floor((static_cast<float>(n) * phi + kPi) / (2.0f * kPi)));
            const float r = radius * std::pow(nt / dt, curvature);
            bokehKernel[k++] =
                glm::vec4(r * std::cos(phi - rotation), r * std::sin(phi - rotation), 0.0f, 0.0f);
        }
    }
    ++kernelBuilds;
}

void APPDepthOfField::BokehRender(engine::CommandBuffer& cmd, engine::RenderingData& /*data*/,
                                  engine::Material& material, const AdditionalDepthOfField& dof,
                                  const engine::RenderTextureDescriptor& descriptor,
                                  const engine::RenderTargetIdentifier& color) {
    const Ids& ids = DofIds();
    const int wh =
        static_cast<int>(dof.Parameter("textureScale").floatValue * static_cast<float>(descriptor.width));
    const int hh =
        static_cast<int>(dof.Parameter("textureScale").floatValue * static_cast<float>(descriptor.height));
    const float f = dof.Parameter("focalLength").floatValue / 1000.0f;
    const float a = dof.Parameter("focalLength").floatValue / dof.Parameter("aperture").floatValue;
    // At or inside the focal length the circle of confusion would be infinite or negative.
    const float p = std::max(dof.Parameter("focusDistance").floatValue, f + 1e-4f);
    // Example: focal length 50, aperture 5 and focus distance 10.05 give f = 0.05, a = 10 and
    // maxCoC = 10 * 0.05 / 10 = 0.05.
    const float maxCoC = a * f / (p - f);
    const float maxRadius = GetMaxBokehRadiusInPixels(static_cast<float>(descriptor.height));
    const float rcpAspect =
        hh > 0 && wh > 0 ? 1.0f / (static_cast<float>(wh) / static_cast<float>(hh)) : 1.0f;
    cmd.SetGlobalVector(ids.cocParams, glm::vec4(p, maxCoC, maxRadius, rcpAspect));
    const size_t hash = HashOf(dof.Component());
    // bokehHash starts at 0, a value a real hash may also take, so the build count is what forces
    // the first build.
    if (hash != bokehHash || kernelBuilds == 0) {
        bokehHash = hash;
        PrepareBokehKernel(dof);
    }
    cmd.SetGlobalFloatArray(ids.bokehKernel,
                            std::span<const float>(&bokehKernel[0].x, bokehKernel.size() * 4));

    engine::RenderTextureDescriptor coc = descriptor;
    coc.colorFormat = engine::RenderTextureFormat::R8;
    coc.depthBufferBits = 0;
    cmd.GetTemporaryRT(ids.fullCoC, Bilinear(coc));
    const engine::RenderTextureDescriptor half =
        Bilinear(app_->GetStereoCompatibleDescriptor(wh, hh, engine::RenderTextureFormat::ARGBHalf, 0));
    cmd.GetTemporaryRT(ids.ping, half);
    cmd.GetTemporaryRT(ids.pong, half);
    cmd.Blit(color, ids.fullCoC, &material, 0);
    cmd.SetGlobalTexture(ids.fullCoC, ids.fullCoC);
    cmd.Blit(color, ids.ping, &material, 1);
    cmd.Blit(ids.ping, ids.pong, &material, 2);
    AdditionalPostProcessPass::BlitDstDiscardContent(cmd, ids.ping);
    cmd.Blit(ids.pong, ids.ping, &material, 3);
    cmd.SetGlobalTexture(ids.dofTexture, ids.ping);
    engine::RenderTextureDescriptor source = descriptor;
    source.depthBufferBits = 0;
    cmd.GetTemporaryRT(ids.source, Bilinear(source));
    cmd.Blit(color, ids.source);
    // The colour target may be discarded only now that its picture is in the source copy, which
    // pass 4 reads while it writes the colour target.
    AdditionalPostProcessPass::BlitDstDiscardContent(cmd, color);
    cmd.Blit(ids.source, color, &material, 4);
    for (int id : {ids.fullCoC, ids.ping, ids.pong, ids.source}) cmd.ReleaseTemporaryRT(id);
}

}  // namespace QV::NR
