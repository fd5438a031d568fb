/*
 * Fills the engine's component registry with one table of named parameters per effect type, and
 * decides whether bloom and depth of field should run. The table names are the keys by which the
 * typed views and the scripts look values up, so a renamed entry must change there too. The two
 * activity checks combine the stored values with the current pipeline asset or the device's
 * abilities, so their answer can change while the parameters stay the same.
 */
#include "render/post/AdditionalVolumeComponents.h"

#include <limits>

#include "engine/native/SystemInfo.h"
#include "engine/render/Rendering.h"
#include "engine/render/ScriptableRenderer.h"

namespace QV::NR {

namespace {

using engine::VolumeParameter;
const glm::vec4 kWhite{1.0f};
// Spelled out because a single value fills all four components: vec4{0.0f} would make the alpha 0
// as well.
const glm::vec4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Default of the shared "sceneView" entry: true, so an effect also runs for the scene-view camera
// until a volume turns it off.
VolumeParameter Scene() {
    return VolumeParameter::Bool(true);
}

}  // namespace

// The lookup texture is examined only when intensity is 0. Contribution defaults to 1, so
// assigning a valid texture is enough to activate the component even with no glow.
bool AdditionalBloomLayered::IsActive() const {
    return intensity() > 0.0f || (contribution() > 0.0f && ValidateLUT());
}

// Checks against the asset current at the time of the call, so a texture that passed can fail once
// the asset's size setting changes. Without an asset or a texture the answer is false.
bool AdditionalBloomLayered::ValidateLUT() const {
    const engine::PipelineAsset* asset = engine::PipelineAsset::Current();
    const engine::BaseTexture* lut = Parameter("lutTexture").textureValue.Get();
    if (asset == nullptr || lut == nullptr) return false;
    const int n = asset->colorGradingLutSize;
    // The texture is a cube of N slices laid side by side: for N = 32 it must be 32 high and 32 *
    // 32 = 1024 wide.
    if (lut->Height() != n || lut->Width() != n * n || lut->IsSRGB()) return false;
    // A render texture is accepted as well as an ordinary one, so the table can be drawn at run
    // time; other texture classes fail even with the right size.
    return (dynamic_cast<const engine::RenderTexture*>(lut) != nullptr ||
            dynamic_cast<const engine::Texture*>(lut) != nullptr) &&
           lut->Dimension() == engine::TextureDimension::Tex2D;
}

// The device is asked on each call. A stored mode therefore stays as set on hardware that can't
// run it, and the effect is just skipped.
bool AdditionalDepthOfField::IsActive() const {
    const engine::SystemFacts facts = engine::SystemInfo::Current();
    const DepthOfFieldMode m = mode();
    if (m == DepthOfFieldMode::Off || facts.graphicsShaderLevel < 35) return false;
    // With a single render target Gaussian is refused but Bokeh still passes; with two or more
    // both do.
    return m != DepthOfFieldMode::Gaussian || facts.supportedRenderTargetCount > 1;
}

// In each entry the default comes first, then the minimum and maximum where given. Defaults matter
// for activity: bloom, depth of field, Gaussian blur, vignette and radial blur start at values
// their views treat as off.
void RegisterAdditionalVolumeComponents() {
    using P = VolumeParameter;
    using engine::VolumeComponent;
    // Intensity has a minimum but no maximum, while scatter, textureScale and contribution are
    // bounded on both sides.
    VolumeComponent::RegisterType(std::string(AdditionalBloomLayered::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"threshold", P::Float(0.9f, 0.0f)},
                                   {"intensity", P::Float(0.0f, 0.0f)},
                                   {"scatter", P::Float(0.7f, 0.0f, 1.0f)},
                                   {"clamp", P::Float(65472.0f, 0.0f)},
                                   {"tint", P::Color(kWhite, false, false)},
                                   {"textureScale", P::Float(0.5f, 0.1f, 1.0f)},
                                   {"lutTexture", P::Texture()},
                                   {"contribution", P::Float(1.0f, 0.0f, 1.0f)}});
    // All three switches start off; any one of them makes the view active.
    VolumeComponent::RegisterType(std::string(AdditionalCameraEffect::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"sspr", P::Bool(false)},
                                   {"sceneGrab", P::Bool(false)},
                                   {"copyDepth", P::Bool(false)}});
    // The view stays inactive until noiseTex is set, whatever the densities are. Vectors are kept
    // in a vec4 whatever their size, so the three-part lightPosition leaves w at 0.
    VolumeComponent::RegisterType(std::string(AdditionalDepthHeightFog::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"fogColor", P::Color(kWhite, false, false)},
                                   {"globalFogDensity", P::Float(1.0f, 0.0f, 2.0f)},
                                   {"heightFalloff", P::Float(1.0f, 0.0f, 2.0f)},
                                   {"startDistance", P::Float(0.0f)},
                                   {"maxDistance", P::Float(2000.0f)},
                                   {"distanceFactor", P::Float(1.0f, 0.0f, 1.0f)},
                                   {"InscatteringExponent", P::Float(1.0f)},
                                   {"MaxFogFactor", P::Float(1.0f, 0.0f, 1.0f)},
                                   {"fogHeight", P::Float(0.0f)},
                                   {"lightPosition", P::Vector(3, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f))},
                                   {"lightColor", P::Color(kWhite, false, true)},
                                   {"isCircle", P::Bool(false)},
                                   {"ABPoint", P::Vector(4, glm::vec4(0.0f))},
                                   {"CDPoint", P::Vector(4, glm::vec4(0.0f))},
                                   {"noiseTex", P::Texture()},
                                   {"noiseSpeed", P::Vector(2, glm::vec4(1.0f, 1.0f, 0.0f, 0.0f))},
                                   {"noiseSampleScale", P::Float(0.01f, 0.0f, 0.1f)}});
    // The mode is stored as its number and cast back by mode(), so the enum's values must not be
    // reordered.
    VolumeComponent::RegisterType(std::string(AdditionalDepthOfField::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"debug", P::Bool(false)},
                                   {"mode", P::Enum(static_cast<int>(DepthOfFieldMode::Off))},
                                   {"gaussianStart", P::Float(10.0f, 0.0f)},
                                   {"gaussianEnd", P::Float(30.0f, 0.0f)},
                                   {"highQualitySampling", P::Bool(false)},
                                   {"focusDistance", P::Float(10.0f, 0.1f)},
                                   {"aperture", P::Float(5.6f, 1.0f, 32.0f)},
                                   {"focalLength", P::Float(50.0f, 1.0f, 300.0f)},
                                   {"bladeCount", P::Int(5, 3, 9)},
                                   {"bladeCurvature", P::Float(1.0f, 0.0f, 1.0f)},
                                   {"bladeRotation", P::Float(0.0f, -180.0f, 180.0f)},
                                   {"textureScale", P::Float(0.5f, 0.1f, 1.0f)}});
    // blurRadius alone decides activity: at its default of 0 the blur is off, whatever iteration
    // and downSample say.
    VolumeComponent::RegisterType(std::string(AdditionalGaussianBlur::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"toFrameBuffer", P::Bool(false)},
                                   {"dofCoc", P::Bool(false)},
                                   {"filterMode", P::Enum(static_cast<int>(engine::FilterMode::Bilinear))},
                                   {"iteration", P::Int(1, 1, 4)},
                                   {"blurRadius", P::Float(0.0f, 0.0f, 2.0f)},
                                   {"downSample", P::Int(1, 1, 4)}});
    VolumeComponent::RegisterType(std::string(AdditionalVignette::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"color", P::Color(kBlack, false, false)},
                                   {"center", P::Vector(2, glm::vec4(0.5f, 0.5f, 0.0f, 0.0f))},
                                   {"intensity", P::Float(0.0f, 0.0f, 1.0f)},
                                   {"smoothness", P::Float(0.2f, 0.01f, 1.0f)},
                                   {"roundness", P::Float(0.2f, 0.01f, 1.0f)},
                                   {"rounded", P::Bool(false)}});
    // One layer means no blur, since the view needs more than 1. The minimum of 1 turns a stored 0
    // into that same off state.
    VolumeComponent::RegisterType(std::string(AdditionalRadialBlur::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"layerCount", P::Int(1, 1, 8)},
                                   {"layerDist", P::Float(0.01f, 0.0f, 0.05f)},
                                   {"blurCenter", P::Vector(2, glm::vec4(0.5f, 0.5f, 0.0f, 0.0f))}});
    // The one table without "sceneView". SMAA is on by default and needs both this switch and the
    // component's active flag.
    VolumeComponent::RegisterType(std::string(AdditionalSMAA::kTypeName), {{"useSMAA", P::Bool(true)}});
    // No value here turns the effect off; its view looks at the component's active flag alone.
    VolumeComponent::RegisterType(std::string(AdditionalScreenSpaceAO::kTypeName),
                                  {{"sceneView", Scene()},
                                   {"sampleKernelCount", P::Int(10, 1, 64)},
                                   {"downSampleFactor", P::Int(0, 1, 8)},
                                   {"baseSampleRadius", P::Float(0.05f)},
                                   {"factorPI", P::Float(5.68f)},
                                   {"blurRadius", P::Int(1, 1, 5)},
                                   {"minAOValue", P::Float(0.0f, 0.0f, 1.0f)},
                                   {"maxAODistance", P::Float(30.0f)}});
}

}  // namespace QV::NR
