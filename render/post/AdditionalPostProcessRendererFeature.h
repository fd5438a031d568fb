#pragma once
// The additional post stack: each feature instance runs one effect per camera through its pass, which reads
// the effect's parameters from the camera's volume stack and folds the instance's extra functions (vignette,
// radial blur) into the effect's last draw. The stack also holds the SMAA step and the plain final copy.
// Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/ScriptableRenderer.h"
#include "render/post/APPBloom.h"
#include "render/post/APPDepthOfField.h"
#include "render/post/APPGaussianBlur.h"
#include "render/post/AdditionalMaterialLibrary.h"
#include "render/post/AdditionalPostProcessData.h"
#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {

class AdditionalPostProcessPass;

class AdditionalPostProcessRendererFeature : public engine::ScriptableRendererFeature {
  public:
    enum class Type {
        None = 0,
        Bloom = 1,
        DOF = 2,
        GaussianBlur = 3,
        DepthHeightFog = 4,
        SSAO = 5,
        FinalBlit = 6,
        SMAA = 7,
        SMAA_OFF = 8
    };
    enum class UberFuncType { None = 0, Vignette = 1, RadialBlur = 2 };
    static std::string_view TypeName(Type type);

    AdditionalPostProcessRendererFeature();
    ~AdditionalPostProcessRendererFeature() override;

    engine::RenderPassEvent Event = engine::RenderPassEvent::AfterRenderingTransparents;
    std::shared_ptr<AdditionalPostProcessData> postData;
    Type type = Type::None;
    std::vector<UberFuncType> uberFuncType;
    std::unique_ptr<AdditionalPostProcessPass> postPass;

    // Replaces the pass, destroying the old one's materials; without data no pass is built.
    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData& data) override;
    // Destroys the last pass's materials.
    void Dispose() override;
    // "type" and "uberFuncType" by name, "event", and "shaders": the data's shader names by slot (a slot
    // left out has no shader); without "shaders" the instance has no data.
    bool LoadSettings(const engine::SettingsObject& settings, std::string* error) override;
};

class AdditionalPostProcessPass : public engine::ScriptableRenderPass {
  public:
    using Type = AdditionalPostProcessRendererFeature::Type;
    using UberFuncType = AdditionalPostProcessRendererFeature::UberFuncType;
    static constexpr std::string_view renderPostProcessingTag = "Render AdditionalPostProcessing Effects";

    struct ShaderConstants {
        int _FullscreenProjMat;
        static const ShaderConstants& Get();
    };

    explicit AdditionalPostProcessPass(std::shared_ptr<AdditionalPostProcessData> data);

    void Setup(const engine::RenderTextureDescriptor& baseDescriptor, engine::RenderPassEvent event,
               const engine::RenderTargetIdentifier& cameraColorTarget,
               const engine::RenderTargetIdentifier& cameraDepth, Type type,
               const std::vector<UberFuncType>& uberFuncTypes);
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData& data) override;
    void OnCameraCleanup(engine::CommandBuffer* cmd) override;
    std::string_view PassName() const override { return profilingSampler; }

    void Cleanup() { additionalMaterials.Cleanup(); }
    engine::RenderTextureDescriptor GetStereoCompatibleDescriptor(int width, int height,
                                                                  engine::RenderTextureFormat format,
                                                                  int depthBufferBits = 0) const;
    static void BlitDstDiscardContent(engine::CommandBuffer& cmd,
                                      const engine::RenderTargetIdentifier& target);
    void SetupVignette(engine::Material& material);
    void SetupRadialBlur(engine::Material& material);

    engine::RenderTextureFormat m_SMAAEdgeFormat = engine::RenderTextureFormat::ARGB32;
    engine::RenderTextureDescriptor cameraRTDescriptor;
    engine::RenderTargetIdentifier cameraColorAttachment;
    engine::RenderTargetIdentifier cameraDepthAttachment;
    AdditionalMaterialLibrary additionalMaterials;
    std::shared_ptr<AdditionalPostProcessData> additionalData;
    Type appType = Type::None;
    const std::vector<UberFuncType>* UberFuncTypes = nullptr;  // the feature's list, shared
    bool UseRGBM = false;
    engine::RenderTextureFormat DefaultHDRFormat = engine::RenderTextureFormat::DefaultHDR;
    bool isStereo = false;
    std::string profilingSampler;
    APPBloom appBloom{this};
    APPGaussianBlur appGaussianBlur;
    APPDepthOfField appDepthOfField{this};

  private:
    void Render(engine::CommandBuffer& cmd, engine::RenderingData& data);
    void DoSubpixelMorphologicalAntialiasing(const engine::CameraData& camera, engine::CommandBuffer& cmd);
    void SetupUber(engine::Material* material, engine::RenderingData& data, engine::CommandBuffer& cmd,
                   bool standalone);
    void InitSMAA();
    // The effect's material, or none with one warning per pass when its shader gave none.
    engine::Material* Require(engine::Material* material, std::string_view slot);
    bool warnedMissing_ = false;
    bool blurTempHeld_ = false;  // toFrameBuffer: released at the frame clean-up
};

}  // namespace QV::NR
