/*
 * Runs one step of the additional post stack per feature instance. LoadSettings fills the options
 * and the shader data, Create builds the pass from that data, and AddRenderPasses hands the pass
 * its frame values and queues it. Execute then records the effect chosen by the type, and
 * SetupUber adds vignette and radial blur to that effect's material or draws them on their own.
 * Temporaries still held after recording are found again by shared property ids in
 * OnCameraCleanup, so that call has to follow Execute.
 */
#include "render/post/AdditionalPostProcessRendererFeature.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/CameraData.h"
#include "engine/render/GpuMath.h"
#include "engine/render/Mesh.h"
#include "engine/render/PipelineHost.h"
#include "engine/render/Quality.h"
#include "engine/render/VolumeStack.h"

namespace QV::NR {

namespace {

using engine::RenderTargetIdentifier;

// Several names also appear in the blur and depth-of-field code. Equal names give equal ids, which
// is how the clean-up here releases targets taken there.
struct Ids {
    int copyCameraColor = engine::Shader::PropertyToID("_CopyCameraColorTexture");
    int edgeTexture = engine::Shader::PropertyToID("_EdgeTexture");
    int blendTexture = engine::Shader::PropertyToID("_BlendTexture");
    int colorTexture = engine::Shader::PropertyToID("_ColorTexture");
    int cameraColor = engine::Shader::PropertyToID("_CameraColorTexture");
    int screenGrabBlur = engine::Shader::PropertyToID("_ScreenGrabBlurTexture");
    int screenGrabBlurTemp = engine::Shader::PropertyToID("_ScreenGrabBlurTextureTemp");
    int fullCoC = engine::Shader::PropertyToID("_FullCoCTexture");
    int fogSource = engine::Shader::PropertyToID("_Fog_Source_Texture");
};

const Ids& PassIds() {
    static const Ids ids;
    return ids;
}

// Returns the pooled buffer however recording ends.
struct PooledBuffer {
    engine::CommandBuffer* cmd =
        engine::CommandBufferPool::Get(AdditionalPostProcessPass::renderPostProcessingTag);
    ~PooledBuffer() { engine::CommandBufferPool::Release(cmd); }
};

// Takes the first keyword again and again instead of iterating, because each disable changes the
// set being walked. Null is accepted, so the result of Require can be passed in unchecked.
void ClearKeywords(engine::Material* material) {
    if (material == nullptr) return;
    while (!material->Keywords().empty()) material->DisableKeyword(*material->Keywords().begin());
}

engine::Mesh* FullscreenMesh() {
    static auto* mesh = new engine::Mesh("FullscreenMesh");
    return mesh;
}

const engine::CameraRenderData* ExtraOf(const engine::CameraData& camera) {
    return camera.camera != nullptr && camera.camera->GetNode() != nullptr
               ? camera.camera->GetNode()->GetComponent<engine::CameraRenderData>()
               : nullptr;
}

}  // namespace

// LoadSettings matches the "type" setting against these names by walking the values from 0 to
// SMAA_OFF. A new type therefore needs a case here and a value inside that range, or it cannot be
// chosen by name.
std::string_view AdditionalPostProcessRendererFeature::TypeName(Type type) {
    switch (type) {
        case Type::None:
            return "None";
        case Type::Bloom:
            return "Bloom";
        case Type::DOF:
            return "DOF";
        case Type::GaussianBlur:
            return "GaussianBlur";
        case Type::DepthHeightFog:
            return "DepthHeightFog";
        case Type::SSAO:
            return "SSAO";
        case Type::FinalBlit:
            return "FinalBlit";
        case Type::SMAA:
            return "SMAA";
        case Type::SMAA_OFF:
            return "SMAA_OFF";
    }
    return "None";
}

AdditionalPostProcessRendererFeature::AdditionalPostProcessRendererFeature() = default;
AdditionalPostProcessRendererFeature::~AdditionalPostProcessRendererFeature() = default;

// The old pass gives up its materials before a new one makes its own. Call this again after
// LoadSettings has brought new shader data, since an existing pass keeps the data it was built
// with. Without data there is no pass and AddRenderPasses does nothing.
void AdditionalPostProcessRendererFeature::Create() {
    if (postPass) postPass->Cleanup();
    postPass.reset();
    if (postData) postPass = std::make_unique<AdditionalPostProcessPass>(postData);
}

// The pass itself stays. If it runs again, its materials read null and the draws that need them
// are skipped.
void AdditionalPostProcessRendererFeature::Dispose() {
    if (postPass) postPass->Cleanup();
}

// Settings that are absent keep their present value, except uberFuncType, which becomes empty.
// Values are applied as they are read, so a late failure can leave an earlier type or event
// already changed; the shader data alone is swapped in whole at the end.
bool AdditionalPostProcessRendererFeature::LoadSettings(const engine::SettingsObject& settings,
                                                        std::string* error) {
    const auto fail = [error](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    std::string name;
    if (settings.Has("type")) {
        if (!settings.ReadString("type", name, error)) return false;
        bool known = false;
        for (int t = 0; t <= static_cast<int>(Type::SMAA_OFF) && !known; ++t)
            if (TypeName(static_cast<Type>(t)) == name) {
                type = static_cast<Type>(t);
                known = true;
            }
        if (!known) return fail("type: unknown post effect \"" + name + "\"");
    }
    int event = static_cast<int>(Event);
    if (settings.Has("event") && !settings.ReadInt("event", event, 0, 1000, error)) return false;
    Event = static_cast<engine::RenderPassEvent>(event);
    std::vector<std::string> functions;
    if (settings.Has("uberFuncType") && !settings.ReadStringList("uberFuncType", functions, error))
        return false;
    uberFuncType.clear();
    for (const std::string& f : functions) {
        if (f == "Vignette")
            uberFuncType.push_back(UberFuncType::Vignette);
        else if (f == "RadialBlur")
            uberFuncType.push_back(UberFuncType::RadialBlur);
        else
            return fail("uberFuncType: unknown function \"" + f + "\"");
    }
    if (!settings.Has("shaders")) return true;
    engine::SettingsObject shaders;
    if (!settings.ReadObject("shaders", shaders, error)) return false;
    auto data = std::make_shared<AdditionalPostProcessData>();
    AdditionalPostProcessData::ShaderResources& s = data->shaders;
    const std::pair<const char*, engine::Shader**> slots[] = {
        {"gaussianBlur", &s.gaussianBlur},
        {"bloomLayered", &s.bloomLayered},
        {"gaussianDepthOfField", &s.gaussianDepthOfField},
        {"bokehDepthOfField", &s.bokehDepthOfField},
        {"uber", &s.uber},
        {"depthHeightFog", &s.depthHeightFog},
        {"screenSpaceAO", &s.screenSpaceAO},
        {"qvCopyDepth", &s.qvCopyDepth},
        {"subpixelMorphologicalAntialiasingPS", &s.subpixelMorphologicalAntialiasingPS}};
    for (const auto& slot : slots) {
        if (!shaders.Has(slot.first)) continue;
        std::string shader;
        if (!shaders.ReadString(slot.first, shader, error)) return false;
        *slot.second = engine::Shader::Define(shader);
    }
    postData = std::move(data);
    return true;
}

void AdditionalPostProcessRendererFeature::AddRenderPasses(engine::ScriptableRenderer& renderer,
                                                           engine::RenderingData& data) {
    if (!postData || !postPass || type == Type::None) return;
    const engine::Camera* camera = data.cameraData.camera;
    if (camera != nullptr && camera->GetNode() != nullptr) {
        const std::string tag = camera->GetNode()->Tag();
        // Cameras with either of these tags get no post step. A camera without a node has no tag
        // to test and is let through.
        if (tag == "UICamera" || tag == "GuideCamera") return;
    }
    // uberFuncType is handed over by reference and the pass keeps its address, so this feature
    // must outlive the use of the pass, and changes to the list take effect without another Setup.
    postPass->Setup(data.cameraData.cameraTargetDescriptor, Event, renderer.cameraColorTarget,
                    renderer.cameraDepthTarget, type, uberFuncType);
    renderer.EnqueuePass(postPass.get());
}

const AdditionalPostProcessPass::ShaderConstants& AdditionalPostProcessPass::ShaderConstants::Get() {
    static const ShaderConstants constants{engine::Shader::PropertyToID("_FullscreenProjMat")};
    return constants;
}

// Members are initialised in the order of their declaration, so additionalMaterials has to be
// declared before additionalData: *data must be read while the pointer has not yet been moved
// away.
AdditionalPostProcessPass::AdditionalPostProcessPass(std::shared_ptr<AdditionalPostProcessData> data)
    : additionalMaterials(*data), additionalData(std::move(data)) {
    InitSMAA();
}

void AdditionalPostProcessPass::InitSMAA() {
    const engine::SystemFacts facts = engine::SystemInfo::Current();
    std::string vendor = facts.graphicsDeviceVendor;
    std::transform(vendor.begin(), vendor.end(), vendor.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The two-channel format needs both the device support and the vendor match, which ignores
    // case thanks to the lower-casing above; in every other case the edges use ARGB32.
    m_SMAAEdgeFormat = facts.SupportsRenderTextureFormat(engine::RenderTextureFormat::RG16) &&
                               vendor.find("arm") != std::string::npos
                           ? engine::RenderTextureFormat::RG16
                           : engine::RenderTextureFormat::ARGB32;
}

void AdditionalPostProcessPass::Setup(const engine::RenderTextureDescriptor& baseDescriptor,
                                      engine::RenderPassEvent event,
                                      const RenderTargetIdentifier& cameraColorTarget,
                                      const RenderTargetIdentifier& cameraDepth, Type type,
                                      const std::vector<UberFuncType>& uberFuncTypes) {
    cameraRTDescriptor = baseDescriptor;
    renderPassEvent = event;
    cameraColorAttachment = cameraColorTarget;
    cameraDepthAttachment = cameraDepth;
    appType = type;
    UberFuncTypes = &uberFuncTypes;
    // Built on the first Setup and then kept, so a pass that is later given another type still
    // shows the first name in the profiler.
    if (profilingSampler.empty())
        profilingSampler =
            "AdditionalPostProcessPass: " + std::string(AdditionalPostProcessRendererFeature::TypeName(type));
    DefaultHDRFormat = baseDescriptor.colorFormat;
    UseRGBM = false;
}

// Starts from the camera's descriptor so that the fields not set here carry over. The sample count
// is forced to 1, whatever the camera uses.
engine::RenderTextureDescriptor AdditionalPostProcessPass::GetStereoCompatibleDescriptor(
    int width, int height, engine::RenderTextureFormat format, int depthBufferBits) const {
    engine::RenderTextureDescriptor d = cameraRTDescriptor;
    d.width = width;
    d.height = height;
    d.colorFormat = format;
    d.depthBufferBits = depthBufferBits;
    d.msaaSamples = 1;
    return d;
}

// The old contents of the target are dropped, so the next draw must cover every pixel. Call it
// only when nothing still needs those contents.
void AdditionalPostProcessPass::BlitDstDiscardContent(engine::CommandBuffer& cmd,
                                                      const RenderTargetIdentifier& target) {
    cmd.SetRenderTarget(target, engine::RenderBufferLoadAction::DontCare,
                        engine::RenderBufferStoreAction::Store, target,
                        engine::RenderBufferLoadAction::DontCare, engine::RenderBufferStoreAction::DontCare);
}

void AdditionalPostProcessPass::Execute(engine::ScriptableRenderContext& context,
                                        engine::RenderingData& data) {
    PooledBuffer pooled;
    {
        // The inner block ends the profiling scope before the buffer is executed, so that the end
        // of the scope is part of what runs. The buffer goes back to the pool only after that.
        engine::ProfilingScope scope(pooled.cmd, profilingSampler);
        Render(*pooled.cmd, data);
    }
    context.ExecuteCommandBuffer(*pooled.cmd);
}

// Warns once in the life of the pass, for the first slot found empty; later gaps are silent. Null
// is passed through, and callers must test for it.
engine::Material* AdditionalPostProcessPass::Require(engine::Material* material, std::string_view slot) {
    if (material == nullptr && !warnedMissing_) {
        warnedMissing_ = true;
        engine::Log::Warning("[AdditionalPostProcessPass] no " + std::string(slot) +
                             " material: the effect's draws are skipped");
    }
    return material;
}

// effect stays null for the SMAA, FinalBlit and None types, and when a component is inactive or
// skipped or its material is missing. That single value then decides how SetupUber works: on the
// effect's material, or alone with the uber material.
void AdditionalPostProcessPass::Render(engine::CommandBuffer& cmd, engine::RenderingData& data) {
    const engine::CameraData& camera = data.cameraData;
    engine::VolumeStack& stack = engine::VolumeManager::CurrentStack();
    const auto skip = [&camera](const AdditionalVolumeView& view) {
        return camera.isSceneViewCamera && !view.sceneView();
    };
    isStereo = camera.stereoEnabled;
    cmd.SetGlobalMatrix(ShaderConstants::Get()._FullscreenProjMat,
                        engine::GL::GetGPUProjectionMatrix(glm::mat4(1.0f), true));

    engine::Material* effect = nullptr;
    switch (appType) {
        case Type::SMAA:
        case Type::SMAA_OFF:
            DoSubpixelMorphologicalAntialiasing(camera, cmd);
            break;
        case Type::GaussianBlur: {
            const AdditionalGaussianBlur blur(stack.Get(AdditionalGaussianBlur::kTypeName));
            if (skip(blur)) break;
            if (blur.blurRadius() > 0.0f) {
                effect = Require(additionalMaterials.gaussianBlur(), "gaussianBlur");
                ClearKeywords(effect);
                // The call stands left of the || so that it runs even when a temporary is already
                // held; the other way round, the blur would be skipped. The old flag is kept so
                // that OnCameraCleanup still releases a temporary held from an earlier run.
                if (effect != nullptr)
                    blurTempHeld_ = appGaussianBlur.Render(cmd, data, *effect, blur, cameraRTDescriptor,
                                                           cameraColorAttachment) ||
                                    blurTempHeld_;
                cmd.EnableShaderKeyword("_USE_UI_BLUR");
            } else {
                cmd.DisableShaderKeyword("_USE_UI_BLUR");
            }
            break;
        }
        case Type::Bloom: {
            const AdditionalBloomLayered bloom(stack.Get(AdditionalBloomLayered::kTypeName));
            if (skip(bloom) || !bloom.IsActive()) break;
            effect = Require(additionalMaterials.bloomLayered(), "bloomLayered");
            ClearKeywords(effect);
            if (effect != nullptr)
                appBloom.Render(cmd, data, *effect, bloom, cameraRTDescriptor, cameraColorAttachment);
            break;
        }
        case Type::DOF: {
            const AdditionalDepthOfField dof(stack.Get(AdditionalDepthOfField::kTypeName));
            if (!dof.IsActive()) {
                cmd.DisableShaderKeyword("_DOF");
                break;
            }
            // Set before the scene view test, so the keyword tells whether the component is active
            // and not whether this camera drew anything.
            cmd.EnableShaderKeyword("_DOF");
            if (skip(dof)) break;
            if (dof.mode() == DepthOfFieldMode::Gaussian) {
                effect = Require(additionalMaterials.gaussianDepthOfField(), "gaussianDepthOfField");
                ClearKeywords(effect);
                if (effect != nullptr)
                    appDepthOfField.GaussianRender(cmd, data, *effect, dof, cameraRTDescriptor,
                                                   cameraColorAttachment, cameraDepthAttachment);
            } else if (dof.mode() == DepthOfFieldMode::Bokeh) {
                effect = Require(additionalMaterials.bokehDepthOfField(), "bokehDepthOfField");
                ClearKeywords(effect);
                if (effect != nullptr)
                    appDepthOfField.BokehRender(cmd, data, *effect, dof, cameraRTDescriptor,
                                                cameraColorAttachment);
            }
            break;
        }
        case Type::DepthHeightFog: {
            const AdditionalDepthHeightFog fog(stack.Get(AdditionalDepthHeightFog::kTypeName));
            if (!fog.IsActive()) {
                cmd.DisableShaderKeyword("_HEIGHT_FOG");
                break;
            }
            cmd.EnableShaderKeyword("_HEIGHT_FOG");
            if (skip(fog)) break;
            // No draw is recorded for the fog here. The keyword is set above, and a material that
            // exists keeps SetupUber from making its own blit.
            effect = Require(additionalMaterials.depthHeightFog(), "depthHeightFog");
            ClearKeywords(effect);
            break;
        }
        case Type::SSAO: {
            const AdditionalScreenSpaceAO ao(stack.Get(AdditionalScreenSpaceAO::kTypeName));
            if (!ao.IsActive()) break;
            effect = Require(additionalMaterials.screenSpaceAO(), "screenSpaceAO");
            ClearKeywords(effect);
            break;
        }
        case Type::FinalBlit:
            cmd.Blit(cameraColorAttachment, RenderTargetIdentifier::CameraTarget());
            break;
        case Type::None:
            break;
    }
    // Keywords stay on a material between frames, so they are cleared before the active functions
    // are set again.
    engine::Material* uber = additionalMaterials.uber();
    ClearKeywords(uber);
    SetupUber(effect != nullptr ? effect : uber, data, cmd, effect == nullptr);
}

// Sets up each listed function that is active, and blits only when standalone. With an effect's
// material the function keywords and values are merely added to it and no draw follows here.
void AdditionalPostProcessPass::SetupUber(engine::Material* material, engine::RenderingData& data,
                                          engine::CommandBuffer& cmd, bool standalone) {
    engine::VolumeStack& stack = engine::VolumeManager::CurrentStack();
    const bool sceneViewCamera = data.cameraData.isSceneViewCamera;
    bool applied = false;
    if (UberFuncTypes != nullptr) {
        for (UberFuncType f : *UberFuncTypes) {
            if (f == UberFuncType::RadialBlur) {
                const AdditionalRadialBlur radial(stack.Get(AdditionalRadialBlur::kTypeName));
                if (radial.layerCount() < 2 || (sceneViewCamera && !radial.sceneView())) continue;
                if (material != nullptr) SetupRadialBlur(*material);
                // Set even without a material, so that Require below gets to warn about the
                // missing one.
                applied = true;
            } else if (f == UberFuncType::Vignette) {
                const AdditionalVignette vignette(stack.Get(AdditionalVignette::kTypeName));
                if (vignette.intensity() <= 0.0f || (sceneViewCamera && !vignette.sceneView())) continue;
                if (material != nullptr) SetupVignette(*material);
                applied = true;
            }
        }
    }
    // Bloom blits even with no function active: if its component is off, this draw is what carries
    // the camera colour to the camera target. Require comes last in the condition, so no warning
    // appears when nothing had to be drawn.
    if (standalone && (applied || appType == Type::Bloom) && Require(material, "uber") != nullptr)
        cmd.Blit(PassIds().cameraColor, RenderTargetIdentifier::CameraTarget(), material, -1);
}

void AdditionalPostProcessPass::SetupVignette(engine::Material& material) {
    const AdditionalVignette v(engine::VolumeManager::CurrentStack().Get(AdditionalVignette::kTypeName));
    material.EnableKeyword("_UBER_FUNC_VIGNETTE");
    float aspect = cameraRTDescriptor.height > 0 ? static_cast<float>(cameraRTDescriptor.width) /
                                                       static_cast<float>(cameraRTDescriptor.height)
                                                 : 1.0f;
    // In stereo the width covers both eyes, so one eye has half the ratio: 3840 x 1080 gives 3.56,
    // then 1.78.
    if (isStereo) aspect *= 0.5f;
    const glm::vec4 color = v.Parameter("color").vectorValue;
    const glm::vec4 center = v.Parameter("center").vectorValue;
    const float roundness = v.Parameter("roundness").floatValue;
    material.SetVector("_Vignette_Params1", glm::vec4(color.r, color.g, color.b,
                                                      v.Parameter("rounded").BoolValue() ? aspect : 1.0f));
    material.SetVector("_Vignette_Params2", glm::vec4(center.x, center.y, v.intensity() * 3.0f,
                                                      v.Parameter("smoothness").floatValue * 5.0f));
    // Blends from 6 at roundness 0 to 1 at roundness 1; 0.5 gives 3.5.
    material.SetFloat("_Vignette_Params3", (1.0f - roundness) * 6.0f + roundness);
}

void AdditionalPostProcessPass::SetupRadialBlur(engine::Material& material) {
    const AdditionalRadialBlur r(engine::VolumeManager::CurrentStack().Get(AdditionalRadialBlur::kTypeName));
    material.EnableKeyword("_UBER_FUNC_RADIAL_BLUR");
    material.SetFloat("_LayerCount", static_cast<float>(r.layerCount()));
    material.SetFloat("_LayerDist", r.Parameter("layerDist").floatValue);
    const glm::vec4 center = r.Parameter("blurCenter").vectorValue;
    material.SetVector("_BlurCenter", glm::vec4(center.x, center.y, 0.0f, 0.0f));
}

// Three draws do the work: material pass 0 writes edges, pass 1 turns them into blend weights, and
// pass 2 mixes the camera colour by those weights into a copy, which is blitted back. Early
// returns can leave targets taken; OnCameraCleanup releases them.
void AdditionalPostProcessPass::DoSubpixelMorphologicalAntialiasing(const engine::CameraData& camera,
                                                                    engine::CommandBuffer& cmd) {
    const Ids& ids = PassIds();
    using Load = engine::RenderBufferLoadAction;
    using Store = engine::RenderBufferStoreAction;
    // Comes before the SMAA_OFF return, so at the lowest quality level the camera colour reaches
    // the camera target for both types.
    if (engine::QualitySettings::GetQualityLevel() <= 0)
        cmd.Blit(ids.cameraColor, RenderTargetIdentifier::CameraTarget());
    if (appType == Type::SMAA_OFF) return;
    engine::RenderTextureDescriptor copy = cameraRTDescriptor;
    copy.filterMode = engine::FilterMode::Point;
    cmd.GetTemporaryRT(ids.copyCameraColor, copy);

    const engine::CameraRenderData* extra = ExtraOf(camera);
    if (extra == nullptr ||
        extra->antialiasing != engine::AntialiasingMode::SubpixelMorphologicalAntiAliasing ||
        engine::SystemInfo::Current().graphicsDeviceType == "OpenGLES2")
        return;
    // Fills the copy with the unfiltered picture. It keeps that when the material is missing;
    // otherwise the third draw replaces it.
    cmd.Blit(cameraColorAttachment, ids.copyCameraColor);

    engine::Material* material =
        Require(additionalMaterials.subpixelMorphologicalAntialiasing(), "subpixelMorphologicalAntialiasing");
    const float w = static_cast<float>(cameraRTDescriptor.width);
    const float h = static_cast<float>(cameraRTDescriptor.height);
    if (material != nullptr) {
        material->SetVector("_Metrics", glm::vec4(1.0f / w, 1.0f / h, w, h));
        if (additionalData->textures.smaaAreaTex)
            material->SetTexture("_AreaTexture",
                                 dynamic_cast<engine::Texture*>(additionalData->textures.smaaAreaTex.Get()));
        if (additionalData->textures.smaaSearchTex)
            material->SetTexture("_SearchTexture", dynamic_cast<engine::Texture*>(
                                                       additionalData->textures.smaaSearchTex.Get()));
        material->SetFloat("_StencilRef", 64.0f);
        material->SetFloat("_StencilMask", 64.0f);
        // Removes the preset of the previous frame, so that just one quality keyword is set.
        ClearKeywords(material);
        switch (extra->antialiasingQuality) {
            case engine::AntialiasingQuality::Low:
                material->EnableKeyword("_SMAA_PRESET_LOW");
                break;
            case engine::AntialiasingQuality::Medium:
                material->EnableKeyword("_SMAA_PRESET_MEDIUM");
                break;
            case engine::AntialiasingQuality::High:
                material->EnableKeyword("_SMAA_PRESET_HIGH");
                break;
        }
    }
    // The camera depth serves as the stencil buffer only if it is a separate texture without
    // multisampling. Otherwise the edge texture gets 24 depth bits of its own and is attached as
    // the stencil in both of the first two draws.
    const bool ownDepth =
        cameraDepthAttachment == RenderTargetIdentifier::CameraTarget() || cameraRTDescriptor.msaaSamples > 1;
    const RenderTargetIdentifier stencil =
        ownDepth ? RenderTargetIdentifier(ids.edgeTexture) : cameraDepthAttachment;
    engine::RenderTextureDescriptor edge = cameraRTDescriptor;
    edge.colorFormat = m_SMAAEdgeFormat;
    edge.depthBufferBits = ownDepth ? 24 : 0;
    edge.filterMode = engine::FilterMode::Point;
    cmd.GetTemporaryRT(ids.edgeTexture, edge);
    engine::RenderTextureDescriptor blend = cameraRTDescriptor;
    blend.colorFormat = engine::RenderTextureFormat::ARGB32;
    blend.depthBufferBits = 0;
    blend.filterMode = engine::FilterMode::Point;
    cmd.GetTemporaryRT(ids.blendTexture, blend);
    if (material == nullptr) return;  // the targets are taken and released at clean-up as usual

    // Identity matrices let the quad's vertices reach clip space unchanged. They replace the
    // camera's matrices for what follows in the buffer, so the last line puts those back for
    // whatever is drawn next.
    cmd.SetViewProjectionMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    engine::Mesh* quad = FullscreenMesh();
    // The stencil is stored because the next draw loads it; after that draw nothing here needs it,
    // so it is dropped.
    cmd.SetRenderTarget(ids.edgeTexture, Load::DontCare, Store::Store, stencil, Load::DontCare, Store::Store);
    cmd.ClearRenderTarget(false, true, glm::vec4(0.0f));
    cmd.SetGlobalTexture(ids.colorTexture, cameraColorAttachment);
    cmd.DrawMesh(quad, glm::mat4(1.0f), material, 0, 0);
    cmd.SetRenderTarget(ids.blendTexture, Load::DontCare, Store::Store, stencil, Load::Load, Store::DontCare);
    cmd.ClearRenderTarget(false, true, glm::vec4(0.0f));
    cmd.SetGlobalTexture(ids.colorTexture, ids.edgeTexture);
    cmd.DrawMesh(quad, glm::mat4(1.0f), material, 0, 1);
    // The camera colour is read by this draw and so cannot be its target. The copy takes the
    // result and is then blitted back.
    cmd.SetRenderTarget(ids.copyCameraColor, Load::DontCare, Store::Store, ids.copyCameraColor,
                        Load::DontCare, Store::DontCare);
    cmd.SetGlobalTexture(ids.colorTexture, cameraColorAttachment);
    cmd.SetGlobalTexture(ids.blendTexture, ids.blendTexture);
    cmd.DrawMesh(quad, glm::mat4(1.0f), material, 0, 2);
    cmd.Blit(ids.copyCameraColor, cameraColorAttachment);
    cmd.SetViewProjectionMatrices(camera.viewMatrix, camera.projectionMatrix);
}

void AdditionalPostProcessPass::OnCameraCleanup(engine::CommandBuffer* cmd) {
    if (cmd == nullptr) return;
    const Ids& ids = PassIds();
    // These ids are released whether or not this frame's type took them.
    for (int id : {ids.screenGrabBlur, ids.fullCoC, ids.fogSource, ids.edgeTexture, ids.blendTexture,
                   ids.copyCameraColor})
        cmd->ReleaseTemporaryRT(id);
    // APPGaussianBlur releases this temporary itself unless it reported it as held, so the flag
    // prevents a second release.
    if (blurTempHeld_) cmd->ReleaseTemporaryRT(ids.screenGrabBlurTemp);
    blurTempHeld_ = false;
}

}  // namespace QV::NR
