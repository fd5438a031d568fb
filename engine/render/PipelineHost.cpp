/*
 * Each entry point works on one process-wide HostState, which holds the handlers, the cached walk
 * of the world, the render context and the frame record. RenderFrame narrows the cached cameras to
 * the active ones and hands them to RenderCameras, which sorts them and calls RenderOne for each;
 * RenderCamera goes to RenderOne directly. RenderOne fills the shared RenderingData, then feeds
 * each pass's commands through ScriptableRenderContext, which updates the Shader globals and
 * appends a FrameOp per command. Ops, passes and cameras sit in three flat arrays linked by start
 * index and count, so they must be begun in nesting order: camera, pass, op.
 */
#include "engine/render/PipelineHost.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/CameraData.h"
#include "engine/render/VolumeStack.h"

namespace engine {

namespace {

struct Handler {
    int id;
    // Begin and end handlers share one list; this flag tells RunHandlers which of the two rounds
    // an entry belongs to.
    bool begin;
    PipelineHost::CameraHandler fn;
};

// Everything that outlives a single call. The vectors are members so that their capacity is reused
// from frame to frame.
struct HostState {
    std::vector<Handler> handlers;
    // Never rewound, not even by Reset, so an id kept from before a Reset cannot remove a handler
    // added after it.
    int nextHandlerId = 1;
    FrameRecord record;
    ScriptableRenderContext context;
    // Reused for each camera in turn, so RenderOne has to refill it before any feature or pass
    // reads it.
    RenderingData data;
    // The world's renderers and cameras, walked again only when the tree changed.
    const World* walkedWorld = nullptr;
    uint64_t walkedVersion = ~uint64_t{0};
    std::vector<Renderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Volume*> volumes;
    std::vector<Camera*> sorted;
    // The active cameras of the current RenderFrame. It is separate from cameras because Cull may
    // rebuild that list while the frame is running.
    std::vector<Camera*> live;
    // True while cameras are being rendered; RenderCamera checks it and turns nested calls away.
    bool inFrame = false;
};

// Created on first use and never deleted, so it stays valid even for code that runs during static
// destruction.
HostState& State() {
    static auto* state = new HostState();
    return *state;
}

// Refreshes the three object lists. They hold raw pointers, so they are usable only as long as
// TreeVersion changes whenever an object joins or leaves the tree. Users still test for active and
// enabled themselves.
void WalkWorld(HostState& s, const World& world) {
    if (s.walkedWorld == &world && s.walkedVersion == world.TreeVersion()) return;
    s.walkedWorld = &world;
    s.walkedVersion = world.TreeVersion();
    s.renderers = world.FindAll<Renderer>(true);
    s.cameras = world.FindAll<Camera>(true);
    s.volumes = world.FindAll<Volume>(true);
}

// Returns an interned view rather than one into the texture's own name, because the frame record
// may be read after the texture is gone.
std::string_view TextureName(const BaseTexture* texture) {
    return texture == nullptr ? std::string_view("null") : InternName(texture->Name());
}

// These words are part of the text that Write produces, so changing one changes that format. The
// switch has no default, which lets a compiler warn when a new CommandKind is not handled.
const char* KindName(CommandKind kind) {
    switch (kind) {
        case CommandKind::SetGlobalFloat:
            return "float";
        case CommandKind::SetGlobalVector:
            return "vector";
        case CommandKind::SetGlobalMatrix:
            return "matrix";
        case CommandKind::SetGlobalTexture:
            return "texture";
        case CommandKind::SetGlobalFloatArray:
            return "floats";
        case CommandKind::EnableKeyword:
            return "keyword on";
        case CommandKind::DisableKeyword:
            return "keyword off";
        case CommandKind::GetTemporary:
            return "temporary";
        case CommandKind::ReleaseTemporary:
            return "release";
        case CommandKind::SetRenderTarget:
            return "target";
        case CommandKind::ClearRenderTarget:
            return "clear";
        case CommandKind::SetViewport:
            return "viewport";
        case CommandKind::EnableScissor:
            return "scissor";
        case CommandKind::DisableScissor:
            return "scissor off";
        case CommandKind::SetViewProjection:
            return "view projection";
        case CommandKind::Blit:
            return "blit";
        case CommandKind::DrawMesh:
            return "draw mesh";
        case CommandKind::BeginSample:
            return "sample";
        case CommandKind::EndSample:
            return "sample end";
        case CommandKind::DrawRenderers:
            return "draw renderers";
    }
    return "?";
}

}  // namespace

const CameraRecord* FrameRecord::Find(const Camera* camera) const {
    // The null test matters because a stored Ref can itself yield null, and a null argument would
    // then match that record. A camera rendered twice in the frame gives its first record.
    for (const CameraRecord& c : Cameras())
        if (c.camera.Get() == camera && camera != nullptr) return &c;
    return nullptr;
}

// Only the counts go back to zero. The elements stay, with the strings and vectors inside them,
// for the next frame to overwrite; spans taken earlier will then show the new frame's data.
void FrameRecord::Clear() {
    cameraCount_ = 0;
    passCount_ = 0;
    opCount_ = 0;
}

// Takes the next kept slot, or grows the array when none is left. Growth moves the elements, so
// the returned reference holds only until the next BeginCamera; RenderOne uses it up to EndCamera.
CameraRecord& FrameRecord::BeginCamera(Camera& camera) {
    if (cameraCount_ == cameras_.size()) cameras_.emplace_back();
    CameraRecord& c = cameras_[cameraCount_++];
    c.camera = &camera;
    const Node* node = camera.GetNode();
    // The node's name wins; the camera's own name serves only when it has no node.
    c.cameraName.assign(node != nullptr ? node->Name() : camera.Name());
    c.depth = camera.Depth();
    // Passes begun from now on belong to this camera until the next BeginCamera, which is what
    // makes its range contiguous.
    c.firstPass = passCount_;
    c.passCount = 0;
    c.leaked.clear();
    return c;
}

PassRecord& FrameRecord::BeginPass(int event, std::string_view passName) {
    if (passCount_ == passes_.size()) passes_.emplace_back();
    PassRecord& p = passes_[passCount_++];
    p.event = event;
    p.passName = InternName(passName);  // outlives the pass it names
    // The pass's ops start at the current end of the op array. With 10 ops recorded so far and 3
    // added before the next pass, this pass covers indices 10 to 12.
    p.firstOp = opCount_;
    p.opCount = 0;
    // Without a camera the pass is still stored but falls in no camera's range, so Write does not
    // print it.
    if (cameraCount_ > 0) ++cameras_[cameraCount_ - 1].passCount;
    return p;
}

// Returns a reused slot that is valid until the next AddOp, which may move the array. Vector,
// matrices, format, load and store actions, clear flags and keywords keep values from an earlier
// op, so read them only for the kinds that set them.
FrameOp& FrameRecord::AddOp(CommandKind kind, std::string_view buffer) {
    // Applies only while the frame has no pass at all, for example to a buffer executed by the
    // first camera's begin handler. Later commands join whichever pass was begun last.
    if (passCount_ == 0) BeginPass(-1, "(outside passes)");
    if (opCount_ == ops_.size()) ops_.emplace_back();
    FrameOp& op = ops_[opCount_++];
    op.kind = kind;
    op.buffer = buffer;
    op.name = {};
    op.source = {};
    op.target = {};
    op.depth = {};
    op.width = op.height = 0;
    op.material = nullptr;
    op.pass = -1;
    op.rendererCount = 0;
    op.renderers.clear();
    ++passes_[passCount_ - 1].opCount;
    return op;
}

void FrameRecord::Write(std::ostream& out) const {
    const auto vec = [&out](glm::vec4 v) {
        out << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
    };
    // The material's name is looked up now, so a material that is gone prints as "none", while the
    // keywords are those captured when the command ran.
    const auto material = [&out](const FrameOp& op) {
        const Material* m = op.material.Get();
        out << " material " << (m != nullptr ? m->Name() : std::string("none")) << " pass " << op.pass;
        if (!op.keywords.empty()) {
            out << " keywords";
            for (const std::string& k : op.keywords) out << ' ' << k;
        }
    };
    for (const CameraRecord& camera : Cameras()) {
        out << "camera " << camera.cameraName << " depth " << camera.depth << '\n';
        for (const PassRecord& pass : PassesOf(camera)) {
            out << "  pass " << pass.event << ' ' << pass.passName << '\n';
            std::string_view buffer;
            for (const FrameOp& op : OpsOf(pass)) {
                // A heading is printed only where the buffer name changes: ops from A, A, B, A
                // give three headings, A, B and A.
                if (op.buffer != buffer) {
                    buffer = op.buffer;
                    out << "    buffer " << (buffer.empty() ? std::string_view("(context)") : buffer) << '\n';
                }
                out << "      " << KindName(op.kind);
                switch (op.kind) {
                    case CommandKind::SetGlobalFloat:
                        out << ' ' << op.name << ' ' << op.vector.x;
                        break;
                    case CommandKind::SetGlobalVector:
                        out << ' ' << op.name << ' ';
                        vec(op.vector);
                        break;
                    case CommandKind::SetGlobalMatrix:
                        out << ' ' << op.name;
                        // Indexing a glm matrix yields columns, so the four groups printed are
                        // columns, not rows.
                        for (int c = 0; c < 4; ++c) {
                            out << ' ';
                            vec(op.matrix[c]);
                        }
                        break;
                    case CommandKind::SetGlobalTexture:
                        out << ' ' << op.name << ' ' << op.target;
                        break;
                    case CommandKind::SetGlobalFloatArray:
                        out << ' ' << op.name;
                        break;
                    case CommandKind::EnableKeyword:
                    case CommandKind::DisableKeyword:
                    case CommandKind::BeginSample:
                    case CommandKind::EndSample:
                        out << ' ' << op.name;
                        break;
                    case CommandKind::GetTemporary:
                        out << ' ' << op.name << ' ' << op.width << 'x' << op.height << " format "
                            << static_cast<int>(op.format);
                        break;
                    case CommandKind::ReleaseTemporary:
                        out << ' ' << op.name;
                        break;
                    case CommandKind::SetRenderTarget:
                        out << ' ' << op.target << ' ' << op.width << 'x' << op.height;
                        // AddOp empties depth, so it is non-empty only when the command named a
                        // depth target.
                        if (!op.depth.empty()) out << " depth " << op.depth;
                        out << " load " << static_cast<int>(op.colorLoad) << " store "
                            << static_cast<int>(op.colorStore);
                        break;
                    case CommandKind::ClearRenderTarget:
                        out << (op.clearDepth ? " depth" : "") << (op.clearColor ? " color " : "");
                        if (op.clearColor) vec(op.vector);
                        break;
                    case CommandKind::SetViewport:
                    case CommandKind::EnableScissor:
                        out << ' ';
                        vec(op.vector);
                        break;
                    case CommandKind::DisableScissor:
                    case CommandKind::SetViewProjection:
                        break;
                    case CommandKind::Blit:
                        out << ' ' << op.source << " -> " << op.target << ' ' << op.width << 'x' << op.height;
                        material(op);
                        break;
                    case CommandKind::DrawMesh:
                        material(op);
                        break;
                    case CommandKind::DrawRenderers:
                        material(op);
                        out << " renderers " << op.rendererCount;
                        break;
                }
                out << '\n';
            }
        }
        for (std::string_view leaked : camera.leaked) out << "  leaked " << leaked << '\n';
    }
}

// A linear search is enough: GetTemporary releases an earlier holder of the same id, so an id
// occurs at most once.
RenderTexture* ScriptableRenderContext::Temporary(int id) const {
    for (const Held& h : held_)
        if (h.id == id) return h.texture;
    return nullptr;
}

BaseTexture* ScriptableRenderContext::TextureOf(const RenderTargetIdentifier& id) const {
    switch (id.kind) {
        case RenderTargetIdentifier::Kind::Name:
            // A held temporary takes precedence over a global texture of the same name.
            if (RenderTexture* t = Temporary(id.nameId)) return t;
            return Shader::GetGlobalTexture(id.nameId);
        case RenderTargetIdentifier::Kind::Texture:
            return id.texture.Get();
        case RenderTargetIdentifier::Kind::CameraTarget:
            return camera_ != nullptr ? camera_->TargetTexture() : nullptr;
        case RenderTargetIdentifier::Kind::None:
            break;
    }
    return nullptr;
}

// Describes a target for the record without changing any state. The format is written only when
// the target is a RenderTexture; otherwise the caller's value stays.
void ScriptableRenderContext::Resolve(const RenderTargetIdentifier& id, std::string_view& name, int& width,
                                      int& height, RenderTextureFormat& format) const {
    // Cleared first, so a target with no texture behind it reports 0x0 rather than a size left
    // from an earlier call.
    width = height = 0;
    switch (id.kind) {
        case RenderTargetIdentifier::Kind::None:
            name = {};
            return;
        case RenderTargetIdentifier::Kind::CameraTarget:
            name = "CameraTarget";
            // The size comes from the camera rather than from a texture, so it is also known when
            // the camera has no target texture.
            if (camera_ != nullptr) {
                width = camera_->PixelWidth();
                height = camera_->PixelHeight();
            }
            return;
        case RenderTargetIdentifier::Kind::Name:
            name = Shader::PropertyName(id.nameId);
            break;
        case RenderTargetIdentifier::Kind::Texture:
            name = TextureName(id.texture.Get());
            break;
    }
    if (const BaseTexture* t = TextureOf(id)) {
        width = t->Width();
        height = t->Height();
        if (const auto* rt = dynamic_cast<const RenderTexture*>(t)) format = rt->Format();
    }
}

void ScriptableRenderContext::ReleaseHeld(size_t index) {
    // Copied, because the erase below would invalidate a reference into held_.
    const Held h = held_[index];
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    RenderTexture::ReleaseTemporary(h.texture);
    // The global is cleared only if it still points at the released texture; a name since bound to
    // something else keeps its binding. The pointer is compared here, not dereferenced.
    if (Shader::GetGlobalTexture(h.id) == h.texture) Shader::SetGlobalTexture(h.id, nullptr);
}

// Must follow the cleanup of the passes, or temporaries they were about to release would be
// reported as leaked. record_ stays set, so buffers executed by end-camera handlers are still
// recorded.
void ScriptableRenderContext::EndCamera(CameraRecord& record) {
    while (!held_.empty()) {
        // Read before ReleaseHeld, which removes the entry. Working from the back means no other
        // entry has to shift.
        const std::string_view name = Shader::PropertyName(held_.back().id);
        record.leaked.push_back(name);
        Log::Warning("[RenderPipeline] temporary target still held at the end of the camera: " +
                     std::string(name));
        ReleaseHeld(held_.size() - 1);
    }
    camera_ = nullptr;
}

void ScriptableRenderContext::ExecuteCommandBuffer(CommandBuffer& buffer) {
    for (const RenderCommand& c : buffer.Commands()) {
        // Without a record the command still takes effect, and its description goes into the
        // scratch op and is dropped.
        FrameOp* op = record_ != nullptr ? &record_->AddOp(c.kind, buffer.Name()) : nullptr;
        FrameOp scratch;
        FrameOp& o = op != nullptr ? *op : scratch;
        o.name = c.name;
        // Kept nodes are reused by the assignment below: a steady frame snapshots without allocating.
        if (c.kind != CommandKind::Blit && c.kind != CommandKind::DrawMesh) o.keywords.clear();
        switch (c.kind) {
            case CommandKind::SetGlobalFloat:
                Shader::SetGlobalFloat(c.id, c.vector.x);
                o.vector = c.vector;
                break;
            case CommandKind::SetGlobalVector:
                Shader::SetGlobalVector(c.id, c.vector);
                o.vector = c.vector;
                break;
            case CommandKind::SetGlobalMatrix:
                Shader::SetGlobalMatrix(c.id, c.matrix);
                o.matrix = c.matrix;
                break;
            case CommandKind::SetGlobalTexture:
                // The identifier is resolved when the command runs, so binding its name to another
                // texture later does not change this global.
                Shader::SetGlobalTexture(c.id, TextureOf(c.target));
                Resolve(c.target, o.target, o.width, o.height, o.format);
                break;
            case CommandKind::SetGlobalFloatArray:
                break;
            case CommandKind::EnableKeyword:
                Shader::SetKeyword(c.id, true);
                break;
            case CommandKind::DisableKeyword:
                Shader::SetKeyword(c.id, false);
                break;
            case CommandKind::GetTemporary: {
                const int id = c.target.nameId;
                // Any temporary held under this id is released first, which keeps ids unique in
                // held_. The loop must stop after ReleaseHeld because the erase shifts the
                // indices.
                for (size_t i = 0; i < held_.size(); ++i)
                    if (held_[i].id == id) {
                        ReleaseHeld(i);
                        break;
                    }
                RenderTexture* texture = RenderTexture::GetTemporary(c.descriptor);
                held_.push_back({id, texture});
                // Has to come after the release above, since ReleaseHeld may have set this same
                // global to null.
                Shader::SetGlobalTexture(id, texture);
                o.width = c.descriptor.width;
                o.height = c.descriptor.height;
                o.format = c.descriptor.colorFormat;
                break;
            }
            case CommandKind::ReleaseTemporary:
                // An id that is not held releases nothing; the command is still recorded.
                for (size_t i = 0; i < held_.size(); ++i)
                    if (held_[i].id == c.target.nameId) {
                        ReleaseHeld(i);
                        break;
                    }
                break;
            case CommandKind::SetRenderTarget:
                Resolve(c.target, o.target, o.width, o.height, o.format);
                if (c.depth.kind != RenderTargetIdentifier::Kind::None) {
                    // Only the depth target's name is wanted. Its size and format go into
                    // throwaway variables so that the op keeps those of the colour target.
                    int w = 0, h = 0;
                    RenderTextureFormat f = RenderTextureFormat::Depth;
                    Resolve(c.depth, o.depth, w, h, f);
                }
                o.colorLoad = c.colorLoad;
                o.colorStore = c.colorStore;
                break;
            case CommandKind::ClearRenderTarget:
                o.clearDepth = c.clearDepth;
                o.clearColor = c.clearColor;
                o.vector = c.vector;
                break;
            case CommandKind::SetViewport:
            case CommandKind::EnableScissor:
                o.vector = c.vector;
                break;
            case CommandKind::DisableScissor:
                break;
            case CommandKind::SetViewProjection:
                o.matrix = c.matrix;
                o.projection = c.projection;
                break;
            case CommandKind::Blit: {
                // Run for the source's name; the size it writes is replaced when the target is
                // resolved below, so the two calls must keep this order.
                Resolve(c.source, o.source, o.width, o.height, o.format);
                if (c.source.kind == RenderTargetIdentifier::Kind::None) o.source = "_MainTex";
                static const int mainTex = detail::NameId("_MainTex");
                // Binds the source as a global, and the binding remains after the blit.
                Shader::SetGlobalTexture(mainTex, TextureOf(c.source));
                Resolve(c.target, o.target, o.width, o.height, o.format);
                // A blit records its material, keywords and pass index just as a mesh draw does.
                [[fallthrough]];
            }
            case CommandKind::DrawMesh:
                o.material = c.material;
                if (const Material* m = c.material.Get())
                    o.keywords = m->Keywords();
                else
                    o.keywords.clear();
                o.pass = c.pass;
                break;
            case CommandKind::BeginSample:
            case CommandKind::EndSample:
            case CommandKind::DrawRenderers:
                break;
        }
    }
}

void ScriptableRenderContext::DrawRenderers(const CullingResults& culling, const DrawingSettings& drawing,
                                            const FilteringSettings& filtering) {
    // Emptied and refilled even when nothing is being recorded, so LastDrawn does not depend on a
    // record.
    lastDrawn_.clear();
    const Material* first = nullptr;
    int firstPass = -1;
    // Filters in culling order. The node is dereferenced without a test, so each culled renderer
    // must have one. Both masks are bit sets: layer 3 passes when bit 3, value 8, is set.
    for (Renderer* r : culling.visibleRenderers) {
        const Node* node = r->GetNode();
        if ((filtering.layerMask & (1 << node->Layer())) == 0) continue;
        if ((r->RenderingLayerMask() & filtering.renderingLayerMask) == 0) continue;
        Material* m = r->SharedMaterial();
        if (m == nullptr) continue;
        const int queue = m->RenderQueue();
        // Both bounds are inclusive.
        if (queue < filtering.renderQueueRange.lowerBound || queue > filtering.renderQueueRange.upperBound)
            continue;
        const Shader* shader = m->GetShader();
        if (shader == nullptr) continue;
        int pass = -1;
        // The order of drawing.passNames decides, not the order of passes in the shader. If the
        // first name is disabled on the material or absent from the shader, the second is tried,
        // and a renderer matching none is skipped.
        for (int n = 0; n < drawing.passNameCount && pass < 0; ++n) {
            const std::string_view lightMode = drawing.passNames[static_cast<size_t>(n)];
            if (lightMode.empty() || !m->GetShaderPassEnabled(lightMode)) continue;
            pass = shader->FindPassByLightMode(lightMode);
        }
        if (pass < 0) continue;
        if (first == nullptr) {
            first = m;
            firstPass = pass;
        }
        lastDrawn_.push_back(r);
    }
    if (record_ == nullptr) return;
    FrameOp& op = record_->AddOp(CommandKind::DrawRenderers, {});
    // The pointer came from a non-const SharedMaterial; the cast only restores what Ref<Material>
    // needs. It is null when nothing was drawn.
    op.material = const_cast<Material*>(first);
    if (first != nullptr)
        op.keywords = first->Keywords();
    else
        op.keywords.clear();
    op.pass = firstPass;
    op.rendererCount = static_cast<int>(lastDrawn_.size());
    for (Renderer* r : lastDrawn_) op.renderers.emplace_back(r);
}

// Both kinds of handler draw ids from the same counter, which is why RemoveCameraHandler needs
// only the id.
int PipelineHost::AddBeginCameraRendering(CameraHandler handler) {
    HostState& s = State();
    s.handlers.push_back({s.nextHandlerId, true, std::move(handler)});
    return s.nextHandlerId++;
}

int PipelineHost::AddEndCameraRendering(CameraHandler handler) {
    HostState& s = State();
    s.handlers.push_back({s.nextHandlerId, false, std::move(handler)});
    return s.nextHandlerId++;
}

void PipelineHost::RemoveCameraHandler(int id) {
    std::erase_if(State().handlers, [id](const Handler& h) { return h.id == id; });
}

namespace {

// The size is read again on each turn, so a handler added during the round runs in that same round
// if it is of the same kind.
void RunHandlers(HostState& s, bool begin, Camera& camera) {
    for (size_t i = 0; i < s.handlers.size(); ++i)  // by index: a handler may add another
        if (s.handlers[i].begin == begin) s.handlers[i].fn(s.context, camera);
}

void FillCameraData(CameraData& d, Camera& camera) {
    d.camera = &camera;
    d.cameraType = camera.GetCameraType();
    d.isSceneViewCamera = d.cameraType == CameraType::SceneView;
    d.pixelWidth = camera.PixelWidth();
    d.pixelHeight = camera.PixelHeight();
    d.isHdrEnabled = camera.AllowHDR();
    d.stereoEnabled = camera.StereoEnabled();
    d.msaaSamples = camera.MsaaSamples();
    // Reset to defaults before being filled, so changes a feature made to the descriptor for the
    // previous camera do not carry over.
    d.cameraTargetDescriptor = RenderTextureDescriptor{};
    d.cameraTargetDescriptor.width = d.pixelWidth;
    d.cameraTargetDescriptor.height = d.pixelHeight;
    d.cameraTargetDescriptor.colorFormat =
        d.isHdrEnabled ? RenderTextureFormat::DefaultHDR : RenderTextureFormat::Default;
    d.cameraTargetDescriptor.depthBufferBits = 32;
    d.cameraTargetDescriptor.msaaSamples = d.msaaSamples;
    d.viewMatrix = camera.WorldToCameraMatrix();
    d.projectionMatrix = camera.ProjectionMatrix();
    d.pixelRect = Rect{0.0f, 0.0f, static_cast<float>(d.pixelWidth), static_cast<float>(d.pixelHeight)};
}

// Selects by active state and layer only, with no test against the view volume. A camera without a
// node sees nothing. For example, a mask of 5 has bits 0 and 2 set and keeps layers 0 and 2.
void Cull(HostState& s, const Camera& camera, CullingResults& out) {
    out.visibleRenderers.clear();
    const Node* node = camera.GetNode();
    if (node == nullptr) return;
    // Needed here too, since RenderCamera and RenderCameras can be called without RenderFrame, and
    // begin handlers may have changed the tree. It costs two comparisons when nothing changed.
    WalkWorld(s, node->GetWorld());
    const int mask = camera.CullingMask();
    for (Renderer* r : s.renderers)
        if (r->IsActiveAndEnabled() && (mask & (1 << r->GetNode()->Layer())) != 0)
            out.visibleRenderers.push_back(r);
}

// Runs one camera from begin handlers to end handlers. The order of its steps matters, because
// each step reads what an earlier one left in the shared state.
void RenderOne(HostState& s, Camera& camera) {
    PipelineAsset* asset = PipelineAsset::Current();
    // Without an asset the camera gets no record and no handler runs.
    if (asset == nullptr) return;
    ScriptableRenderContext& context = s.context;
    context.BeginCamera(&s.record, &camera);
    CameraRecord& record = s.record.BeginCamera(camera);
    RunHandlers(s, true, camera);

    RenderingData& data = s.data;
    FillCameraData(data.cameraData, camera);
    // Also refreshes s.volumes, so it has to run before the volume stack is updated below.
    Cull(s, camera, data.cullResults);

    const CameraRenderData* extra =
        camera.GetNode() != nullptr ? camera.GetNode()->GetComponent<CameraRenderData>() : nullptr;
    // A camera without CameraRenderData uses mask 1, which is bit 0 alone, and passes -1 as the
    // renderer index.
    VolumeManager::CurrentStack().Update(extra != nullptr ? extra->volumeLayerMask : 1, s.volumes);
    ScriptableRendererData* rendererData = asset->RendererFor(extra != nullptr ? extra->rendererIndex : -1);
    rendererData->EnsureCreated();
    ScriptableRenderer& renderer = rendererData->Renderer();
    // The renderer is kept between cameras, so the passes queued for the last one must go before
    // features add theirs. Sorting comes after all features have added, since passes run in the
    // sorted order.
    renderer.ClearPasses();
    for (auto& feature : rendererData->Features())
        if (feature->isActive) feature->AddRenderPasses(renderer, data);
    renderer.SortPasses();

    CommandBuffer* cmd = CommandBufferPool::Get();
    // One buffer serves every step. Executing does not empty it, so without the Clear each step
    // would run the previous step's commands again.
    const auto run = [&](ScriptableRenderPass& pass, auto&& step) {
        cmd->Clear();
        step(pass);
        context.ExecuteCommandBuffer(*cmd);
    };
    const auto& passes = renderer.ActivePasses();
    // Targets are reset on all passes before any setup runs, so a pass object reused across
    // cameras does not keep its old target.
    for (ScriptableRenderPass* pass : passes) pass->ResetTarget();
    // All passes are set up before the first executes, so a temporary taken in one pass's setup is
    // available to all of them. Each pass is begun once in each of the three loops: passes A and B
    // leave six records, A B A B A B.
    for (ScriptableRenderPass* pass : passes) {
        s.record.BeginPass(static_cast<int>(pass->renderPassEvent), pass->PassName());
        run(*pass, [&](ScriptableRenderPass& p) { p.OnCameraSetup(*cmd, data); });
    }
    for (ScriptableRenderPass* pass : passes) {
        s.record.BeginPass(static_cast<int>(pass->renderPassEvent), pass->PassName());
        run(*pass, [&](ScriptableRenderPass& p) {
            p.Configure(*cmd, data.cameraData.cameraTargetDescriptor);
            // Read after Configure, which may choose the target. Target and clear are executed
            // before Execute, so the pass's own commands follow them; a pass with no colour target
            // gets neither.
            if (p.ColorTarget().kind != RenderTargetIdentifier::Kind::None) {
                cmd->SetRenderTarget(p.ColorTarget(), RenderBufferLoadAction::Load,
                                     RenderBufferStoreAction::Store, p.DepthTarget(),
                                     RenderBufferLoadAction::Load, RenderBufferStoreAction::Store);
                if (p.ClearsDepth() || p.ClearsColor())
                    cmd->ClearRenderTarget(p.ClearsDepth(), p.ClearsColor(), p.ClearColour());
            }
        });
        pass->Execute(context, data);
    }
    // Cleanup waits until the last pass has executed, so a temporary shared between passes can be
    // released here.
    for (ScriptableRenderPass* pass : passes) {
        s.record.BeginPass(static_cast<int>(pass->renderPassEvent), pass->PassName());
        run(*pass, [&](ScriptableRenderPass& p) { p.OnCameraCleanup(cmd); });
    }
    CommandBufferPool::Release(cmd);
    context.EndCamera(record);
    RunHandlers(s, false, camera);
}

}  // namespace

void PipelineHost::RenderCameras(std::span<Camera* const> cameras) {
    HostState& s = State();
    s.record.Clear();
    // Sorting a copy leaves the caller's order alone and keeps the loop below independent of lists
    // that may change while cameras render. The pointers must not be null.
    s.sorted.assign(cameras.begin(), cameras.end());
    // Insertion sort: stable, and unlike std::stable_sort it needs no buffer.
    for (size_t i = 1; i < s.sorted.size(); ++i)
        for (size_t j = i; j > 0 && s.sorted[j]->Depth() < s.sorted[j - 1]->Depth(); --j)
            std::swap(s.sorted[j], s.sorted[j - 1]);
    s.inFrame = true;
    for (Camera* camera : s.sorted) RenderOne(s, *camera);
    s.inFrame = false;
}

void PipelineHost::RenderFrame(World& world) {
    HostState& s = State();
    WalkWorld(s, world);
    s.live.clear();
    for (Camera* c : s.cameras)
        if (c->IsActiveAndEnabled()) s.live.push_back(c);
    RenderCameras(s.live);
}

// Does not clear the record, so cameras rendered this way add up until the next RenderCameras
// starts it afresh.
void PipelineHost::RenderCamera(Camera& camera) {
    HostState& s = State();
    if (s.inFrame) return;  // a camera rendering inside another's frame is out of this pipeline's reach
    s.inFrame = true;
    RenderOne(s, camera);
    s.inFrame = false;
}

// Returns the live record, not a copy; its contents change as soon as another camera renders.
const FrameRecord& PipelineHost::LastFrame() {
    return State().record;
}

// Sets two hooks: one for a single camera asked to render, and one for the player's render step,
// which renders the whole world.
void PipelineHost::Install() {
    Camera::SetPipelineRender([](Camera& camera) { RenderCamera(camera); });
    Player::SetRenderStep([](World& world) { RenderFrame(world); });
}

void PipelineHost::Reset() {
    Camera::SetPipelineRender(nullptr);
    Player::SetRenderStep(nullptr);
    HostState& s = State();
    s.handlers.clear();
    s.record.Clear();
    // Forgetting the world forces a fresh walk, even if a later World has the same address and
    // version. The lists are emptied as well so that no pointers into the old world remain.
    s.walkedWorld = nullptr;
    s.walkedVersion = ~uint64_t{0};
    s.renderers.clear();
    s.cameras.clear();
    s.volumes.clear();
}

}  // namespace engine
