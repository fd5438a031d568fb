#pragma once
// Recorded drawing work. A command buffer has a name and records global shader values, keywords, temporary
// targets, target changes, clears, viewport and scissor, matrices, blits, mesh draws and profiling samples;
// nothing takes effect until a render context executes it. A pool lends buffers out and counts those not
// given back. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Object.h"
#include "engine/render/Mesh.h"
#include "engine/render/Rendering.h"

namespace engine {

// A stable view of name, kept for the life of the process; known names cost a lookup, no allocation.
std::string_view InternName(std::string_view name);

enum class RenderBufferLoadAction { Load = 0, Clear = 1, DontCare = 2 };
enum class RenderBufferStoreAction { Store = 0, Resolve = 1, DontCare = 3 };

// Where a draw goes or a blit reads: a target taken by name (a property id), a texture, or the camera's own.
struct RenderTargetIdentifier {
    enum class Kind : uint8_t { None, Name, Texture, CameraTarget };
    Kind kind = Kind::None;
    int nameId = 0;
    Ref<BaseTexture> texture;

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(int propertyId) : kind(Kind::Name), nameId(propertyId) {}  // NOLINT: implicit
    RenderTargetIdentifier(BaseTexture* t) : kind(Kind::Texture), texture(t) {}       // NOLINT: implicit
    static RenderTargetIdentifier CameraTarget() {
        RenderTargetIdentifier id;
        id.kind = Kind::CameraTarget;
        return id;
    }
    bool operator==(const RenderTargetIdentifier& other) const {
        return kind == other.kind && nameId == other.nameId && texture.Get() == other.texture.Get();
    }
};

enum class CommandKind {
    SetGlobalFloat,
    SetGlobalVector,
    SetGlobalMatrix,
    SetGlobalTexture,
    SetGlobalFloatArray,
    EnableKeyword,
    DisableKeyword,
    GetTemporary,
    ReleaseTemporary,
    SetRenderTarget,
    ClearRenderTarget,
    SetViewport,
    EnableScissor,
    DisableScissor,
    SetViewProjection,
    Blit,
    DrawMesh,
    BeginSample,
    EndSample,
    DrawRenderers,  // not recorded in buffers: the context draws renderers itself
};

// One recorded command; which fields mean something depends on the kind.
struct RenderCommand {
    CommandKind kind = CommandKind::SetGlobalFloat;
    std::string_view name;   // property, keyword or sample name (interned)
    int id = 0;              // the property or keyword name's id
    glm::vec4 vector{0.0f};  // float values in x; viewport and scissor as (x, y, width, height); clear colour
    glm::mat4 matrix{1.0f};  // global matrix, the view, or a mesh's placement
    glm::mat4 projection{1.0f};
    std::vector<float> floats;  // float arrays
    RenderTargetIdentifier source;
    RenderTargetIdentifier target;  // also the texture a global names
    RenderTargetIdentifier depth;
    RenderTextureDescriptor descriptor;
    RenderBufferLoadAction colorLoad = RenderBufferLoadAction::Load;
    RenderBufferStoreAction colorStore = RenderBufferStoreAction::Store;
    RenderBufferLoadAction depthLoad = RenderBufferLoadAction::Load;
    RenderBufferStoreAction depthStore = RenderBufferStoreAction::Store;
    bool clearDepth = false;
    bool clearColor = false;
    Ref<Material> material;
    Ref<Mesh> mesh;
    int pass = -1;
    int submesh = 0;
};

class CommandBuffer {
  public:
    explicit CommandBuffer(std::string_view name = {}) : name_(InternName(name)) {}

    std::string_view Name() const { return name_; }
    void SetName(std::string_view name) { name_ = InternName(name); }
    // Forgets the commands; the room stays, so a reused buffer records without allocating.
    void Clear() { count_ = 0; }
    std::span<const RenderCommand> Commands() const { return {commands_.data(), count_}; }

    void SetGlobalFloat(int id, float value);
    void SetGlobalInt(int id, int value) { SetGlobalFloat(id, static_cast<float>(value)); }
    void SetGlobalVector(int id, glm::vec4 value);
    void SetGlobalColor(int id, glm::vec4 value) { SetGlobalVector(id, value); }
    void SetGlobalMatrix(int id, const glm::mat4& value);
    void SetGlobalTexture(int id, const RenderTargetIdentifier& texture);
    void SetGlobalFloatArray(int id, std::span<const float> values);
    void EnableShaderKeyword(std::string_view keyword);
    void DisableShaderKeyword(std::string_view keyword);

    // A temporary target under a name: until released it is also the global texture of that name.
    void GetTemporaryRT(int id, const RenderTextureDescriptor& descriptor);
    void GetTemporaryRT(int id, int width, int height, int depthBits = 0,
                        FilterMode filter = FilterMode::Point,
                        RenderTextureFormat format = RenderTextureFormat::Default);
    void ReleaseTemporaryRT(int id);

    void SetRenderTarget(const RenderTargetIdentifier& color,
                         RenderBufferLoadAction colorLoad = RenderBufferLoadAction::Load,
                         RenderBufferStoreAction colorStore = RenderBufferStoreAction::Store);
    void SetRenderTarget(const RenderTargetIdentifier& color, RenderBufferLoadAction colorLoad,
                         RenderBufferStoreAction colorStore, const RenderTargetIdentifier& depth,
                         RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore);
    void ClearRenderTarget(bool clearDepth, bool clearColor, glm::vec4 colour);
    void SetViewport(Rect rect);
    void EnableScissorRect(Rect rect);
    void DisableScissorRect();
    void SetViewProjectionMatrices(const glm::mat4& view, const glm::mat4& projection);
    // Copies source to target through material's pass (-1: every pass; no material: a plain copy); the
    // material sees the source as "_MainTex".
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& target,
              Material* material = nullptr, int pass = -1);
    void DrawMesh(Mesh* mesh, const glm::mat4& matrix, Material* material, int submesh = 0, int pass = -1);
    void BeginSample(std::string_view name);
    void EndSample(std::string_view name);

  private:
    RenderCommand& Add(CommandKind kind);

    std::string_view name_;
    std::vector<RenderCommand> commands_;  // the first count_ are recorded
    size_t count_ = 0;
};

// Buffers lent out and taken back; the pool owns them all.
class CommandBufferPool {
  public:
    static CommandBuffer* Get(std::string_view name = {});
    // Anything not lent out (null, a buffer of no pool, one given back already) is ignored.
    static void Release(CommandBuffer* buffer);
    static int Outstanding();
};

// A profiling sample over a scope: begun in the buffer when made, ended when it goes.
class ProfilingScope {
  public:
    ProfilingScope(CommandBuffer* buffer, std::string_view sampleName);
    ~ProfilingScope();
    ProfilingScope(const ProfilingScope&) = delete;
    ProfilingScope& operator=(const ProfilingScope&) = delete;

  private:
    CommandBuffer* buffer_;
    std::string_view name_;
};

}  // namespace engine
