/*
 * Records drawing work as a flat list of commands and lends out the buffers that hold it. Each
 * recording method takes a slot from Add and fills in the fields its kind uses; Commands then
 * exposes the slots in call order. Names are interned first, because a command keeps only a view
 * of its text. Pooled buffers go from Get to Release and back, keeping their grown slots, so
 * repeated recording settles into reusing memory.
 */
#include "engine/render/CommandBuffer.h"

#include <algorithm>
#include <string>

namespace engine {

std::string_view InternName(std::string_view name) {
    // NameId already caches by address, and the name table's texts never move; no name stays unnamed.
    if (name.empty()) return {};
    // The trip from text to id and back swaps the caller's view, which may point into a temporary,
    // for the name table's lasting one.
    return Shader::PropertyName(detail::NameId(name));
}

// Hands out the next slot, growing the list only when all slots are in use: after Clear on a
// buffer with five slots, the next five calls add none. The reference is good until the next Add,
// since growth can move the slots.
RenderCommand& CommandBuffer::Add(CommandKind kind) {
    if (count_ == commands_.size()) commands_.emplace_back();
    RenderCommand& c = commands_[count_++];
    c.kind = kind;
    // Only these fields are reset. A reused slot keeps its old vector, matrices, floats,
    // descriptor, load and store actions and clear flags, so a recording method must set each of
    // those its kind uses, and a reader must go by kind.
    c.name = {};
    c.id = 0;
    c.source = {};
    c.target = {};
    c.depth = {};
    c.material = nullptr;
    c.mesh = nullptr;
    c.pass = -1;
    c.submesh = 0;
    return c;
}

void CommandBuffer::SetGlobalFloat(int id, float value) {
    RenderCommand& c = Add(CommandKind::SetGlobalFloat);
    c.id = id;
    c.name = Shader::PropertyName(id);
    c.vector = glm::vec4(value, 0.0f, 0.0f, 0.0f);
}

void CommandBuffer::SetGlobalVector(int id, glm::vec4 value) {
    RenderCommand& c = Add(CommandKind::SetGlobalVector);
    c.id = id;
    c.name = Shader::PropertyName(id);
    c.vector = value;
}

void CommandBuffer::SetGlobalMatrix(int id, const glm::mat4& value) {
    RenderCommand& c = Add(CommandKind::SetGlobalMatrix);
    c.id = id;
    c.name = Shader::PropertyName(id);
    c.matrix = value;
}

void CommandBuffer::SetGlobalTexture(int id, const RenderTargetIdentifier& texture) {
    RenderCommand& c = Add(CommandKind::SetGlobalTexture);
    c.id = id;
    c.name = Shader::PropertyName(id);
    c.target = texture;
}

void CommandBuffer::SetGlobalFloatArray(int id, std::span<const float> values) {
    RenderCommand& c = Add(CommandKind::SetGlobalFloatArray);
    c.id = id;
    c.name = Shader::PropertyName(id);
    // The values are copied, so the caller's array may go away before the buffer is executed;
    // assign reuses the room the slot already has.
    c.floats.assign(values.begin(), values.end());
}

void CommandBuffer::EnableShaderKeyword(std::string_view keyword) {
    RenderCommand& c = Add(CommandKind::EnableKeyword);
    // Keywords draw their ids from the same name table as shader properties, so PropertyName can
    // turn one back into text.
    c.id = detail::NameId(keyword);
    c.name = Shader::PropertyName(c.id);
}

void CommandBuffer::DisableShaderKeyword(std::string_view keyword) {
    RenderCommand& c = Add(CommandKind::DisableKeyword);
    c.id = detail::NameId(keyword);
    c.name = Shader::PropertyName(c.id);
}

void CommandBuffer::GetTemporaryRT(int id, const RenderTextureDescriptor& descriptor) {
    RenderCommand& c = Add(CommandKind::GetTemporary);
    c.id = id;
    c.name = Shader::PropertyName(id);
    // Naming the target by the same id lets later commands reach it with a plain
    // RenderTargetIdentifier(id).
    c.target = RenderTargetIdentifier(id);
    c.descriptor = descriptor;
}

void CommandBuffer::GetTemporaryRT(int id, int width, int height, int depthBits, FilterMode filter,
                                   RenderTextureFormat format) {
    // Descriptor fields not set below keep their defaults.
    RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    d.depthBufferBits = depthBits;
    d.filterMode = filter;
    d.colorFormat = format;
    GetTemporaryRT(id, d);
}

void CommandBuffer::ReleaseTemporaryRT(int id) {
    RenderCommand& c = Add(CommandKind::ReleaseTemporary);
    c.id = id;
    c.name = Shader::PropertyName(id);
    c.target = RenderTargetIdentifier(id);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, RenderBufferLoadAction colorLoad,
                                    RenderBufferStoreAction colorStore) {
    // The empty identifier has kind None, meaning no separate depth target, so there is no depth
    // content to load or store.
    SetRenderTarget(color, colorLoad, colorStore, {}, RenderBufferLoadAction::DontCare,
                    RenderBufferStoreAction::DontCare);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, RenderBufferLoadAction colorLoad,
                                    RenderBufferStoreAction colorStore, const RenderTargetIdentifier& depth,
                                    RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore) {
    RenderCommand& c = Add(CommandKind::SetRenderTarget);
    c.target = color;
    c.depth = depth;
    c.colorLoad = colorLoad;
    c.colorStore = colorStore;
    c.depthLoad = depthLoad;
    c.depthStore = depthStore;
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, glm::vec4 colour) {
    RenderCommand& c = Add(CommandKind::ClearRenderTarget);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.vector = colour;
}

void CommandBuffer::SetViewport(Rect rect) {
    Add(CommandKind::SetViewport).vector = glm::vec4(rect.x, rect.y, rect.width, rect.height);
}

void CommandBuffer::EnableScissorRect(Rect rect) {
    Add(CommandKind::EnableScissor).vector = glm::vec4(rect.x, rect.y, rect.width, rect.height);
}

void CommandBuffer::DisableScissorRect() {
    Add(CommandKind::DisableScissor);
}

void CommandBuffer::SetViewProjectionMatrices(const glm::mat4& view, const glm::mat4& projection) {
    RenderCommand& c = Add(CommandKind::SetViewProjection);
    c.matrix = view;
    c.projection = projection;
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& target,
                         Material* material, int pass) {
    RenderCommand& c = Add(CommandKind::Blit);
    c.source = source;
    c.target = target;
    c.material = material;
    c.pass = pass;
}

void CommandBuffer::DrawMesh(Mesh* mesh, const glm::mat4& matrix, Material* material, int submesh, int pass) {
    RenderCommand& c = Add(CommandKind::DrawMesh);
    c.mesh = mesh;
    c.matrix = matrix;
    c.material = material;
    c.submesh = submesh;
    c.pass = pass;
}

void CommandBuffer::BeginSample(std::string_view name) {
    Add(CommandKind::BeginSample).name = InternName(name);
}

void CommandBuffer::EndSample(std::string_view name) {
    Add(CommandKind::EndSample).name = InternName(name);
}

namespace {
// all owns the buffers and free points at the idle ones among them. outstanding equals all.size()
// minus free.size(): with three made and one idle, it is 2.
struct BufferPool {
    std::vector<std::unique_ptr<CommandBuffer>> all;
    std::vector<CommandBuffer*> free;
    int outstanding = 0;
};
BufferPool& Buffers() {
    static auto* pool = new BufferPool();
    return *pool;
}
}  // namespace

CommandBuffer* CommandBufferPool::Get(std::string_view name) {
    BufferPool& pool = Buffers();
    CommandBuffer* buffer = nullptr;
    if (pool.free.empty()) {
        pool.all.push_back(std::make_unique<CommandBuffer>());
        // Makes room for every buffer to be idle at once, so the push_back in Release never has to
        // allocate.
        pool.free.reserve(pool.all.size());
        buffer = pool.all.back().get();
    } else {
        // The buffer returned last goes out first.
        buffer = pool.free.back();
        pool.free.pop_back();
    }
    // Release cleared it too, but a holder of an old pointer may have recorded since; the new
    // borrower must start empty.
    buffer->Clear();
    buffer->SetName(name);
    ++pool.outstanding;
    return buffer;
}

void CommandBufferPool::Release(CommandBuffer* buffer) {
    BufferPool& pool = Buffers();
    // A second release must stop here: listed twice in free, one buffer would be lent to two
    // borrowers at once, and outstanding would drop too far.
    if (buffer == nullptr || std::find(pool.free.begin(), pool.free.end(), buffer) != pool.free.end()) return;
    // Compares addresses only, so a pointer from elsewhere is never dereferenced.
    const bool ours =
        std::any_of(pool.all.begin(), pool.all.end(),
                    [buffer](const std::unique_ptr<CommandBuffer>& b) { return b.get() == buffer; });
    if (!ours) return;
    buffer->Clear();
    pool.free.push_back(buffer);
    --pool.outstanding;
}

int CommandBufferPool::Outstanding() {
    return Buffers().outstanding;
}

// Keeps an interned name so the end sample matches the begin sample even if the caller's string is
// gone by then. The buffer must outlive the scope, and the scope must close before the buffer is
// executed or released, or the end sample is recorded too late. A null buffer records nothing.
ProfilingScope::ProfilingScope(CommandBuffer* buffer, std::string_view sampleName)
    : buffer_(buffer), name_(InternName(sampleName)) {
    if (buffer_ != nullptr) buffer_->BeginSample(name_);
}

ProfilingScope::~ProfilingScope() {
    if (buffer_ != nullptr) buffer_->EndSample(name_);
}

}  // namespace engine
