#pragma once
// The headless render pipeline: per camera, by depth, it runs the begin-camera handlers, culls, lets the
// features of the camera's renderer queue their passes, runs them by event, cleans up, releases the
// temporaries left over (naming them), and runs the end-camera handlers. The render context executes
// command buffers into the frame record and applies their effects then; nothing is drawn. Main thread only.

#include <functional>
#include <iosfwd>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/CommandBuffer.h"
#include "engine/render/ScriptableRenderer.h"

namespace engine {

class World;

// One executed command as the frame record keeps it.
struct FrameOp {
    CommandKind kind = CommandKind::SetGlobalFloat;
    std::string_view buffer;  // the buffer it came from ("" for the context's own draws)
    std::string_view name;
    glm::vec4 vector{0.0f};
    glm::mat4 matrix{1.0f};
    glm::mat4 projection{1.0f};
    std::string_view source;  // names of the targets involved: a property name, a texture's, "CameraTarget"
    std::string_view target;
    std::string_view depth;
    int width = 0;  // of the target
    int height = 0;
    RenderTextureFormat format = RenderTextureFormat::Default;
    RenderBufferLoadAction colorLoad = RenderBufferLoadAction::Load;
    RenderBufferStoreAction colorStore = RenderBufferStoreAction::Store;
    bool clearDepth = false;
    bool clearColor = false;
    Ref<Material> material;
    // The material's state when the command ran.
    std::set<std::string, std::less<>> keywords;
    int pass = -1;
    int rendererCount = 0;
    std::vector<Ref<Renderer>> renderers;  // draw renderers only
};

struct PassRecord {
    int event = 0;
    std::string_view passName;
    size_t firstOp = 0;
    size_t opCount = 0;
};

struct CameraRecord {
    Ref<Camera> camera;
    std::string cameraName;
    float depth = 0.0f;
    size_t firstPass = 0;
    size_t passCount = 0;
    // Temporaries still held when the camera's frame ended, released by the pipeline.
    std::vector<std::string_view> leaked;
};

// What the pipeline ran in the frame: cameras, their passes, and each pass's commands. Room is kept from
// frame to frame, so a steady frame records without allocating.
class FrameRecord {
  public:
    std::span<const CameraRecord> Cameras() const { return {cameras_.data(), cameraCount_}; }
    std::span<const PassRecord> PassesOf(const CameraRecord& camera) const {
        return {passes_.data() + camera.firstPass, camera.passCount};
    }
    std::span<const FrameOp> OpsOf(const PassRecord& pass) const {
        return {ops_.data() + pass.firstOp, pass.opCount};
    }
    // The record of that camera; null when it did not render in the frame.
    const CameraRecord* Find(const Camera* camera) const;

    // The text form of docs/formats.md.
    void Write(std::ostream& out) const;

    void Clear();
    CameraRecord& BeginCamera(Camera& camera);
    PassRecord& BeginPass(int event, std::string_view passName);
    FrameOp& AddOp(CommandKind kind, std::string_view buffer);

  private:
    std::vector<CameraRecord> cameras_;
    size_t cameraCount_ = 0;
    std::vector<PassRecord> passes_;
    size_t passCount_ = 0;
    std::vector<FrameOp> ops_;
    size_t opCount_ = 0;
};

class ScriptableRenderContext {
  public:
    // Applies the buffer's commands now and records them under the current pass. The buffer keeps them.
    void ExecuteCommandBuffer(CommandBuffer& buffer);
    // Draws the culled renderers that pass the filter, each with the first of its material's passes whose
    // light mode is listed; recorded with the renderer count and the first material's state.
    void DrawRenderers(const CullingResults& culling, const DrawingSettings& drawing,
                       const FilteringSettings& filtering);
    // The renderers the last DrawRenderers drew, in culling order.
    const std::vector<Renderer*>& LastDrawn() const { return lastDrawn_; }
    void Submit() { ++submitCount_; }
    int SubmitCount() const { return submitCount_; }

    // The texture taken under a name and not released; null when none is.
    RenderTexture* Temporary(int id) const;

    // The pipeline's: the camera being rendered and where its commands are recorded (null: nowhere); at
    // the end, what is still held is released and named in the camera's record.
    void BeginCamera(FrameRecord* record, Camera* camera) {
        record_ = record;
        camera_ = camera;
    }
    void EndCamera(CameraRecord& record);

  private:
    struct Held {
        int id;
        RenderTexture* texture;
    };
    void Resolve(const RenderTargetIdentifier& id, std::string_view& name, int& width, int& height,
                 RenderTextureFormat& format) const;
    BaseTexture* TextureOf(const RenderTargetIdentifier& id) const;
    void ReleaseHeld(size_t index);

    FrameRecord* record_ = nullptr;
    Camera* camera_ = nullptr;
    std::vector<Held> held_;
    std::vector<Renderer*> lastDrawn_;
    int submitCount_ = 0;
};

class PipelineHost {
  public:
    using CameraHandler = std::function<void(ScriptableRenderContext&, Camera&)>;
    // Handlers run in the order added; the id removes one.
    static int AddBeginCameraRendering(CameraHandler handler);
    static int AddEndCameraRendering(CameraHandler handler);
    static void RemoveCameraHandler(int id);

    // Renders the cameras by depth (equal depths keep their order) through the current pipeline asset;
    // nothing without one. The frame record starts afresh.
    static void RenderCameras(std::span<Camera* const> cameras);
    // Every enabled camera on an active node of the world.
    static void RenderFrame(World& world);
    // One camera (Camera::Render), added to the frame record.
    static void RenderCamera(Camera& camera);

    static const FrameRecord& LastFrame();
    // Routes Camera::Render through the pipeline; Reset undoes it and forgets handlers and the record.
    static void Install();
    static void Reset();
};

}  // namespace engine
