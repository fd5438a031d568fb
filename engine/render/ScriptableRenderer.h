#pragma once
// The pieces of the render pipeline that features of the client plug into: passes queued at an event, the
// features that make and queue them, renderer assets holding ordered features, and the pipeline asset of a
// quality level. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/render/CommandBuffer.h"
#include "engine/render/Rendering.h"

namespace engine {

class ScriptableRenderContext;
class ScriptableRenderer;
class SettingsObject;

// Where a pass runs in a camera's frame; passes of one event keep the order they were queued in.
enum class RenderPassEvent : int {
    BeforeRendering = 0,
    BeforeRenderingShadows = 50,
    AfterRenderingShadows = 100,
    BeforeRenderingPrePasses = 150,
    AfterRenderingPrePasses = 200,
    BeforeRenderingOpaques = 250,
    AfterRenderingOpaques = 300,
    BeforeRenderingSkybox = 350,
    AfterRenderingSkybox = 400,
    BeforeRenderingTransparents = 450,
    AfterRenderingTransparents = 500,
    BeforeRenderingPostProcessing = 550,
    AfterRenderingPostProcessing = 600,
    AfterRendering = 1000,
};

// The renderers a camera's culling kept: enabled renderers on active nodes whose layer is in its mask. Valid
// while the camera renders.
struct CullingResults {
    std::vector<Renderer*> visibleRenderers;
};

enum class SortingCriteria { None, CommonOpaque, RenderQueue, CommonTransparent };

// Which shader pass of each renderer's material draws: the first whose light-mode tag is listed.
struct DrawingSettings {
    static constexpr int kMaxPassNames = 8;
    DrawingSettings() = default;
    DrawingSettings(std::string_view lightMode, SortingCriteria criteria) : sorting(criteria) {
        SetShaderPassName(0, lightMode);
    }
    void SetShaderPassName(int index, std::string_view lightMode);
    std::array<std::string_view, kMaxPassNames> passNames{};
    int passNameCount = 0;
    SortingCriteria sorting = SortingCriteria::None;
};

struct RenderQueueRange {
    int lowerBound = 0;
    int upperBound = 5000;
    static RenderQueueRange Opaque() { return {0, 2500}; }
    static RenderQueueRange Transparent() { return {2501, 5000}; }
    static RenderQueueRange All() { return {0, 5000}; }
};

struct FilteringSettings {
    RenderQueueRange renderQueueRange = RenderQueueRange::All();
    int layerMask = -1;
    uint32_t renderingLayerMask = 0xFFFFFFFFu;
};

// What a camera renders with this frame.
struct CameraData {
    Camera* camera = nullptr;
    CameraType cameraType = CameraType::Game;
    bool isSceneViewCamera = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool isHdrEnabled = false;
    bool stereoEnabled = false;
    int msaaSamples = 1;
    RenderTextureDescriptor cameraTargetDescriptor;
    glm::mat4 viewMatrix{1.0f};
    glm::mat4 projectionMatrix{1.0f};
    Rect pixelRect;
};

struct RenderingData {
    CameraData cameraData;
    CullingResults cullResults;
};

class ScriptableRenderPass {
  public:
    virtual ~ScriptableRenderPass() = default;

    RenderPassEvent renderPassEvent = RenderPassEvent::AfterRenderingOpaques;

    // In the camera's frame, in this order: setup of every queued pass, then per pass its configuration
    // and execution, then the clean-up of every pass. The pipeline hands each a buffer that it executes
    // right after.
    virtual void OnCameraSetup(CommandBuffer& /*cmd*/, RenderingData& /*data*/) {}
    virtual void Configure(CommandBuffer& /*cmd*/, const RenderTextureDescriptor& /*cameraTarget*/) {}
    virtual void Execute(ScriptableRenderContext& context, RenderingData& data) = 0;
    // The pipeline always gives a buffer; a pass may refuse a null one.
    virtual void OnCameraCleanup(CommandBuffer* /*cmd*/) {}
    // Shown in the frame log.
    virtual std::string_view PassName() const { return "ScriptableRenderPass"; }

    // The target the pass draws into (none: the camera's) and what is cleared before it executes.
    void ConfigureTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth = {}) {
        colorTarget_ = color;
        depthTarget_ = depth;
    }
    void ConfigureClear(bool clearDepth, bool clearColor, glm::vec4 colour) {
        clearDepth_ = clearDepth;
        clearColor_ = clearColor;
        clearColour_ = colour;
    }
    // Called by the pipeline before setup: no target, no clear.
    void ResetTarget();
    const RenderTargetIdentifier& ColorTarget() const { return colorTarget_; }
    const RenderTargetIdentifier& DepthTarget() const { return depthTarget_; }
    bool ClearsDepth() const { return clearDepth_; }
    bool ClearsColor() const { return clearColor_; }
    glm::vec4 ClearColour() const { return clearColour_; }

  private:
    RenderTargetIdentifier colorTarget_;
    RenderTargetIdentifier depthTarget_;
    bool clearDepth_ = false;
    bool clearColor_ = false;
    glm::vec4 clearColour_{0.0f};
};

class ScriptableRendererFeature {
  public:
    virtual ~ScriptableRendererFeature() = default;
    std::string name;
    bool isActive = true;

    // Makes the feature's passes: when its renderer asset is loaded and again after SetDirty.
    virtual void Create() = 0;
    // Per camera, in the asset's order of features.
    virtual void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) = 0;
    // When the renderer asset lets the feature go, and before each re-creation.
    virtual void Dispose() {}
    // The feature's "settings" object of a pipeline file; false with error naming the key when refused.
    virtual bool LoadSettings(const SettingsObject& /*settings*/, std::string* /*error*/) { return true; }
};

// The passes queued for the camera being rendered.
class ScriptableRenderer {
  public:
    // The camera's current colour and depth targets, as passes are set up with them.
    RenderTargetIdentifier cameraColorTarget = RenderTargetIdentifier::CameraTarget();
    RenderTargetIdentifier cameraDepthTarget = RenderTargetIdentifier::CameraTarget();
    void EnqueuePass(ScriptableRenderPass* pass) { activePasses_.push_back(pass); }
    const std::vector<ScriptableRenderPass*>& ActivePasses() const { return activePasses_; }
    // The pipeline's: clears the queue and sorts it by event, keeping queue order within an event.
    void ClearPasses() { activePasses_.clear(); }
    void SortPasses();

  private:
    std::vector<ScriptableRenderPass*> activePasses_;
};

// A renderer asset: its features in order. Features are created on first use and after SetDirty, and
// disposed when the asset goes.
class ScriptableRendererData {
  public:
    ScriptableRendererData() = default;
    ~ScriptableRendererData();
    ScriptableRendererData(const ScriptableRendererData&) = delete;
    ScriptableRendererData& operator=(const ScriptableRendererData&) = delete;

    std::vector<std::unique_ptr<ScriptableRendererFeature>>& Features() { return features_; }
    void AddFeature(std::unique_ptr<ScriptableRendererFeature> feature);
    void SetDirty() { dirty_ = true; }
    // Creates (or re-creates after SetDirty) every feature; the pipeline calls it before each camera.
    void EnsureCreated();
    ScriptableRenderer& Renderer() { return renderer_; }

  private:
    std::vector<std::unique_ptr<ScriptableRendererFeature>> features_;
    bool dirty_ = true;
    bool created_ = false;
    ScriptableRenderer renderer_;
};

// Feature types by name, so assets can list them.
class RendererFeatureRegistry {
  public:
    using Factory = std::function<std::unique_ptr<ScriptableRendererFeature>()>;
    static void Register(std::string_view typeName, Factory factory);
    template <typename T>
    static void Register(std::string_view typeName) {
        Register(typeName, [] { return std::make_unique<T>(); });
    }
    // Null for a name never registered.
    static std::unique_ptr<ScriptableRendererFeature> Make(std::string_view typeName);
    static bool IsRegistered(std::string_view typeName);
};

// The pipeline asset of one quality level.
class PipelineAsset {
  public:
    static constexpr int kRendererCount = 4;
    PipelineAsset();

    // Renderer i of the list (kRendererCount or more); never null for 0..count-1.
    ScriptableRendererData* GetRenderer(int index) const;
    int RendererCount() const { return static_cast<int>(renderers_.size()); }
    // The renderer a camera uses: its own index when it names one, else the main one.
    ScriptableRendererData* RendererFor(int cameraIndex) const;
    // The main camera's renderer, 0..3; anything else reads as 0.
    int MainCameraRendererIndex() const { return mainRenderer_; }
    void SetMainCameraRendererIndex(int index) {
        mainRenderer_ = index >= 0 && index < kRendererCount ? index : 0;
    }
    int colorGradingLutSize = 32;
    bool supportsCameraOpaqueTexture = false;

    // The asset of each quality level; a level without one uses level 0's. Null: none in use.
    static void SetForQualityLevel(int level, std::shared_ptr<PipelineAsset> asset);
    static PipelineAsset* Current();
    static void ClearAll();
    // A pipeline file (docs/formats.md): an asset per listed quality level, features made by type name.
    // False, with error naming the place and nothing installed, when it does not fit.
    static bool LoadLevels(std::string_view json, std::string* error);

  private:
    std::vector<std::unique_ptr<ScriptableRendererData>> renderers_;
    int mainRenderer_ = 0;
};

}  // namespace engine
