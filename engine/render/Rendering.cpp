/*
 * Stands in for a renderer without drawing: cameras compute matrices and rays, and camera renders,
 * blits and screen reads become RenderCall entries in one process-wide list. Shared state sits in
 * function-local statics: the active texture, the temporary pool, the call list, global shader
 * slots, the shader table and the property name ids. A global shader value set by name goes
 * through NameId to an integer id, which indexes the slot vector; reads use FindNameId and
 * FindSlot, so they add neither a name nor a slot. Renderer hands out per-renderer material copies
 * made on demand.
 */
#include "engine/render/Rendering.h"

#include <cmath>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
Ref<RenderTexture>& ActiveTexture() {
    static Ref<RenderTexture> active;
    return active;
}
// Global values by property id: a frame that sets the same names again finds them without comparing text.
struct GlobalSlot {
    // The flags tell a value that was set from one never set, so a getter can fall back to its
    // default. The kinds under one id are independent: after only a float is set, the vector still
    // reads as zero. Keyword and texture need no flag, as off and null already mean unset.
    bool hasFloat = false;
    bool hasVector = false;
    bool hasMatrix = false;
    bool keyword = false;
    float f = 0.0f;
    glm::vec4 v{0.0f};
    glm::mat4 m{1.0f};
    Ref<BaseTexture> texture;
};
std::vector<GlobalSlot>& Globals() {
    static std::vector<GlobalSlot> slots;
    return slots;
}
// Grows the vector to reach the id: with 4 slots, id 9 resizes it to 10. The id must not be
// negative, and the returned reference holds only until the next growth or ResetGlobals.
GlobalSlot& SlotOf(int id) {
    auto& slots = Globals();
    if (static_cast<size_t>(id) >= slots.size()) slots.resize(static_cast<size_t>(id) + 1);
    return slots[static_cast<size_t>(id)];
}
// Never grows the vector. Id 0, which FindNameId gives for an unknown name, yields null here, and
// so does an id whose slot was never reached by a setter.
const GlobalSlot* FindSlot(int id) {
    const auto& slots = Globals();
    return id > 0 && static_cast<size_t>(id) < slots.size() ? &slots[static_cast<size_t>(id)] : nullptr;
}

// Temporary render textures: those taken and those free for reuse. Never freed before the process ends;
// they hold no pixels.
struct TemporaryPool {
    // Held by pointer so that a texture handed to a caller keeps its address when the vector grows
    // or entries are erased.
    std::vector<std::unique_ptr<RenderTexture>> textures;
    int inUse = 0;
};
TemporaryPool& Pool() {
    static TemporaryPool pool;
    return pool;
}

std::vector<RenderCall>& Calls() {
    static std::vector<RenderCall> calls;
    return calls;
}

// An own copy of shared, kept in instances; reused while the reader has not destroyed it.
Material* InstanceOf(Material* shared, Material*& instance,
                     std::vector<std::unique_ptr<Material>>& instances) {
    // With no shared material there is nothing to copy; the slot is left as it was.
    if (shared == nullptr) return nullptr;
    if (instance != nullptr) {
        if (!instance->IsDestroyed()) return instance;
        // The reader destroyed this copy: its memory goes now. Only this one, as other slots still point at
        // theirs.
        std::erase_if(instances,
                      [instance](const std::unique_ptr<Material>& m) { return m.get() == instance; });
    }
    // The slots keep raw pointers into this list. They survive its growth because each copy has
    // its own allocation.
    instances.push_back(std::make_unique<Material>(*shared));
    instance = instances.back().get();
    return instance;
}
}  // namespace

std::vector<Material*> Renderer::Materials() {
    // New slots start as null, which makes InstanceOf create the copy on this read. Slots cut off
    // by a shorter material list lose their pointer, but the copies stay in instances_.
    instanceSlots_.resize(sharedMaterials_.size(), nullptr);
    std::vector<Material*> out;
    out.reserve(sharedMaterials_.size());
    // Null entries are skipped, so the result can be shorter than the shared list: A, null, B
    // gives two copies, and the copy of B is at index 1. SharedMaterials keeps the gaps instead.
    for (std::size_t i = 0; i < sharedMaterials_.size(); ++i)
        if (Material* own = InstanceOf(sharedMaterials_[i].Get(), instanceSlots_[i], instances_))
            out.push_back(own);
    return out;
}

// Uses the same slot 0 as Materials, so both return the same copy.
Material* Renderer::GetMaterial() {
    if (sharedMaterials_.empty()) return nullptr;
    instanceSlots_.resize(sharedMaterials_.size(), nullptr);
    return InstanceOf(sharedMaterials_[0].Get(), instanceSlots_[0], instances_);
}

// The trail copy has its own slot pointer but its memory lives in instances_ beside the sub-mesh
// copies.
Material* Renderer::TrailMaterial() {
    return InstanceOf(sharedTrail_.Get(), trailInstance_, instances_);
}

// Descriptor fields without a parameter keep their defaults, such as one sample and bilinear
// filtering.
RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format,
                             std::string name)
    : BaseTexture(width, height, std::move(name)) {
    descriptor_.width = width;
    descriptor_.height = height;
    descriptor_.depthBufferBits = depthBits;
    descriptor_.colorFormat = format;
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor, std::string name)
    : BaseTexture(descriptor.width, descriptor.height, std::move(name)), descriptor_(descriptor) {}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBits, RenderTextureFormat format) {
    RenderTextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.depthBufferBits = depthBits;
    descriptor.colorFormat = format;
    return GetTemporary(descriptor);
}

RenderTexture* RenderTexture::GetTemporary(const RenderTextureDescriptor& descriptor) {
    TemporaryPool& pool = Pool();
    // Drops destroyed textures nobody holds. One destroyed while taken stays until
    // ReleaseTemporary clears its flag, so that call still has an object to work on and the count
    // stays right.
    std::erase_if(pool.textures, [](const std::unique_ptr<RenderTexture>& t) {
        return t->IsDestroyed() && !t->temporaryInUse_;
    });
    RenderTextureDescriptor wanted = descriptor;
    for (const auto& t : pool.textures) {
        // Takes over the candidate's filtering before the comparison, so the whole-descriptor
        // equality ignores that one field. A request for Point thus matches a free Bilinear
        // texture of otherwise equal make.
        wanted.filterMode = t->descriptor_.filterMode;
        if (t->temporaryInUse_ || t->IsDestroyed() || t->descriptor_ != wanted) continue;
        // The reused texture still has the filtering of its last user; it must get the one asked
        // for now.
        t->descriptor_.filterMode = descriptor.filterMode;
        t->temporaryInUse_ = true;
        ++pool.inUse;
        return t.get();
    }
    pool.textures.push_back(std::make_unique<RenderTexture>(descriptor, "TempBuffer"));
    pool.textures.back()->temporaryInUse_ = true;
    ++pool.inUse;
    return pool.textures.back().get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    // The flag makes a second release of the same texture do nothing, so the count drops once for
    // each time it was taken.
    if (texture == nullptr || !texture->temporaryInUse_) return;
    texture->temporaryInUse_ = false;
    --Pool().inUse;
}

int RenderTexture::TemporaryInUseCount() {
    return Pool().inUse;
}

RenderTexture* RenderTexture::Active() {
    return ActiveTexture().Get();
}
void Renderer::SetVisible(bool visible) {
    // Setting the same state again raises no moment.
    if (visible == visible_) return;
    // Stored before the handlers run, so a handler that asks IsVisible gets the new state. It is
    // also kept when there is no node and nobody is told.
    visible_ = visible;
    Node* node = GetNode();
    if (node == nullptr) return;
    // The handlers first: one may add or destroy components.
    std::vector<Ref<Component>> handlers;
    // Collects weak references first, since calling handlers inside this loop could change the
    // list being walked. A component added by a handler is not told of this change.
    for (const auto& c : node->Components())
        if (c->IsActiveAndEnabled() && dynamic_cast<IBecameVisibleHandler*>(c.get()) != nullptr)
            handlers.emplace_back(c.get());
    for (const Ref<Component>& ref : handlers) {
        Component* c = ref.Get();
        // Checked again because an earlier handler may have destroyed or disabled this one.
        if (c == nullptr || !c->IsActiveAndEnabled()) continue;
        auto* handler = dynamic_cast<IBecameVisibleHandler*>(c);
        // Chooses by the parameter, not by visible_, so a handler that calls SetVisible does not
        // change which moment the remaining handlers get from this call.
        detail::GuardMoment(c, [&] { visible ? handler->OnBecameVisible() : handler->OnBecameInvisible(); });
    }
}

void Renderer::SetSharedMaterial(Material* material) {
    if (sharedMaterials_.empty())
        sharedMaterials_.emplace_back(material);
    else
        sharedMaterials_[0] = material;
}

std::vector<Material*> Renderer::SharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(sharedMaterials_.size());
    // Null entries stay in place, so an index still means the same sub-mesh.
    for (const auto& material : sharedMaterials_) out.push_back(material.Get());
    return out;
}

void Renderer::SetSharedMaterials(const std::vector<Material*>& materials) {
    sharedMaterials_.assign(materials.begin(), materials.end());
}

void RenderTexture::SetActive(RenderTexture* texture) {
    ActiveTexture() = texture;
}

void RenderTexture::Release() {
    // Compared before the texture is marked destroyed, because a destroyed one reads as null
    // through Active and would no longer match. A temporary texture is not handed back by this;
    // that takes ReleaseTemporary.
    if (Active() == this) SetActive(nullptr);
    MarkDestroyed();
}

Ray Camera::ScreenPointToRay(const glm::vec3& screenPoint) const {
    const Transform& t = GetTransform();
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    // Point on the plane at distance 1, in camera space: x right, y up, z forward.
    const float halfHeight = std::tan(glm::radians(fieldOfView_) * 0.5f);
    // With a 90 degree field of view, halfHeight is 1; on a 200 by 100 screen halfWidth is then 2.
    // Pixel (200, 50) gives nx 1 and ny 0, so the local point is (2, 0, 1).
    const float halfWidth = halfHeight * width / height;
    const float nx = screenPoint.x / width * 2.0f - 1.0f;
    const float ny = screenPoint.y / height * 2.0f - 1.0f;
    const glm::vec3 local{nx * halfWidth, ny * halfHeight, 1.0f};
    Ray ray;
    ray.origin = t.Position();
    // Away from the screen centre the local point is farther than 1 from the camera, so it is
    // normalized to keep the direction at unit length.
    ray.direction = glm::normalize(t.Rotation() * local);
    return ray;
}

glm::mat4 Camera::WorldToCameraMatrix() const {
    // The engine's camera looks down +z; camera space looks down -z, so z flips.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    // Position and rotation only: a camera's view ignores the scale of its ancestors.
    const Transform& t = GetTransform();
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
    // The inverse takes world space into the camera's frame, and the flip comes last. For an
    // unrotated camera at the origin, a point at z 5 ends at z -5.
    return flip * glm::inverse(placement);
}

glm::mat4 Camera::ProjectionMatrix() const {
    const float aspect = static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
    if (orthographic_) {
        const float h = orthographicSize_;
        // The size is half the view's height, so the half width is size times aspect: size 5 at
        // aspect 2 spans -10 to 10 across and -5 to 5 up.
        return glm::ortho(-h * aspect, h * aspect, -h, h, near_, far_);
    }
    return glm::perspective(glm::radians(fieldOfView_), aspect, near_, far_);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = ProjectionMatrix() * view;
    // Under perspective, w is 0 for a point in the camera's own plane; dividing by 1 instead
    // avoids a division by zero.
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    // Maps -1..1 to 0..width and 0..height, so 0 lands mid-screen. View z is negative in front,
    // hence the sign change. A negative result z means the point is behind the camera; under
    // perspective its x and y are then mirrored, so callers should look at z first.
    return {(clip.x / w * 0.5f + 0.5f) * width, (clip.y / w * 0.5f + 0.5f) * height, -view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    const float nx = screen.x / width * 2.0f - 1.0f;
    const float ny = screen.y / height * 2.0f - 1.0f;
    glm::vec3 view;
    if (orthographic_) {
        const float aspect = width / height;
        // Orthographic offsets do not depend on depth; z only moves the point along the view
        // direction.
        view = {nx * orthographicSize_ * aspect, ny * orthographicSize_, -screen.z};
    } else {
        const float halfHeight = std::tan(glm::radians(fieldOfView_) * 0.5f);
        // Perspective offsets grow with depth: at 90 degrees and z 10, the top edge (ny 1) is 10
        // units up. At z 0 every pixel gives the camera's position.
        view = {nx * halfHeight * width / height * screen.z, ny * halfHeight * screen.z, -screen.z};
    }
    return glm::vec3(glm::inverse(WorldToCameraMatrix()) * glm::vec4(view, 1.0f));
}

bool Canvas::IsRootCanvas() const {
    // The search starts at the parent, since this node holds a canvas itself. The canvas must be
    // on a node.
    const Node* parent = GetNode()->Parent();
    return parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr;
}

void Canvas::RefreshRootSize() {
    if (!IsRootCanvas() || renderMode_ == RenderMode::WorldSpace) return;
    RectTransform* rect = RectTransform::Of(GetNode());
    if (rect == nullptr) return;
    // Both anchors meet at the centre, so the size delta set next is the full size of the
    // rectangle.
    rect->SetAnchorMin(glm::vec2(0.5f));
    rect->SetAnchorMax(glm::vec2(0.5f));
    // A 1920 by 1080 screen with factor 2 gives 960 by 540 units. SetScaleFactor keeps the factor
    // above 0, so the division holds.
    rect->SetSizeDelta(glm::vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())) /
                       scaleFactor_);
    // In front of an orthographic camera the canvas fills its view: world units per canvas unit.
    const Camera* camera = worldCamera_.Get();
    // The view is twice the orthographic size high, and the canvas is screen height over factor
    // units high. With size 5, height 1000 and factor 2, the scale is 0.02, and 500 units times
    // 0.02 fill the 10 world units. In other cases the scale set earlier stays.
    if (renderMode_ == RenderMode::ScreenSpaceCamera && camera != nullptr && camera->Orthographic())
        rect->SetLocalScale(glm::vec3(2.0f * camera->OrthographicSize() * scaleFactor_ /
                                      static_cast<float>(Screen::Height())));
}

// The result is not kept, so each call searches the current world again; with several matches the
// order of FindAll decides.
Camera* Camera::Main() {
    for (Camera* camera : World::Current().FindAll<Camera>(false))
        if (camera->Enabled() && camera->GetNode()->Tag() == "MainCamera") return camera;
    return nullptr;
}

int Camera::PixelWidth() const {
    if (const RenderTexture* target = target_.Get()) return target->Width();
    // Width and height fall back separately: after SetPixelSize(800, 0) the width is 800 and the
    // height is the screen's.
    return pixelWidth_ > 0 ? pixelWidth_ : Screen::Width();
}

int Camera::PixelHeight() const {
    if (const RenderTexture* target = target_.Get()) return target->Height();
    return pixelHeight_ > 0 ? pixelHeight_ : Screen::Height();
}

namespace {
std::function<void(Camera&)>& PipelineRender() {
    static std::function<void(Camera&)> render;
    return render;
}
}  // namespace

void Camera::SetPipelineRender(std::function<void(Camera&)> render) {
    // An empty function is a valid argument and turns the pipeline step in Render off.
    PipelineRender() = std::move(render);
}

// Does not test whether the camera is enabled; the record carries that state instead. Enabled
// state, depth and matrices are stored by value, so later changes to the camera leave the entry as
// it was.
void Camera::Render() {
    ++renderCount_;
    RenderCall call;
    call.kind = RenderCall::Kind::CameraRender;
    call.camera = this;
    call.cameraEnabled = Enabled();
    call.cameraDepth = depth_;
    call.view = WorldToCameraMatrix();
    call.projection = ProjectionMatrix();
    call.target = target_;
    // Recorded before the pipeline runs, so calls the pipeline logs come after their camera's
    // entry.
    RenderLog::Record(std::move(call));
    if (const auto& render = PipelineRender()) render(*this);
}

const std::vector<RenderCall>& RenderLog::Calls() {
    // The qualified name reaches the free function; a bare Calls() here would find this method and
    // call itself forever.
    return engine::Calls();
}

void RenderLog::Clear() {
    engine::Calls().clear();
}

void RenderLog::Record(RenderCall call) {
    engine::Calls().push_back(std::move(call));
}

void RenderLog::RecordScreenRead(RenderTexture* from, Texture* into, Rect rect, int destX, int destY) {
    RenderCall call;
    call.kind = RenderCall::Kind::ScreenRead;
    call.target = from;
    call.into = into;
    call.rect = rect;
    call.destX = destX;
    call.destY = destY;
    Record(std::move(call));
}

// Source, target and material are held as weak references, so an entry read after one of them was
// destroyed shows null for it.
void Graphics::Blit(BaseTexture* source, RenderTexture* target, Material* material, int pass) {
    RenderCall call;
    call.kind = RenderCall::Kind::Blit;
    call.source = source;
    call.target = target;
    call.material = material;
    call.pass = pass;
    RenderLog::Record(std::move(call));
}

void Shader::SetGlobalVector(std::string_view name, glm::vec4 value) {
    SetGlobalVector(detail::NameId(name), value);
}

void Shader::SetGlobalVector(int id, glm::vec4 value) {
    GlobalSlot& slot = SlotOf(id);
    slot.hasVector = true;
    slot.v = value;
}

void Shader::SetGlobalMatrix(std::string_view name, const glm::mat4& value) {
    SetGlobalMatrix(detail::NameId(name), value);
}

void Shader::SetGlobalMatrix(int id, const glm::mat4& value) {
    GlobalSlot& slot = SlotOf(id);
    slot.hasMatrix = true;
    slot.m = value;
}

glm::mat4 Shader::GetGlobalMatrix(std::string_view name) {
    // Looks the name up without registering it, so asking for an unknown matrix leaves both the id
    // table and the slots unchanged.
    const GlobalSlot* slot = FindSlot(detail::FindNameId(name));
    return slot != nullptr && slot->hasMatrix ? slot->m : glm::mat4(1.0f);
}

void Shader::ResetGlobals() {
    // Only the values go. Name ids stay, so ids cached by callers remain valid, and SlotOf grows
    // the vector again on the next set.
    Globals().clear();
}

glm::vec4 Shader::GetGlobalVector(std::string_view name) {
    const GlobalSlot* slot = FindSlot(detail::FindNameId(name));
    return slot != nullptr && slot->hasVector ? slot->v : glm::vec4(0.0f);
}

void Shader::SetGlobalTexture(std::string_view name, BaseTexture* texture) {
    // Setting null is the way to unset a texture, as null is also what an untouched slot returns.
    SlotOf(detail::NameId(name)).texture = texture;
}

void Shader::SetGlobalTexture(int id, BaseTexture* texture) {
    SlotOf(id).texture = texture;
}

BaseTexture* Shader::GetGlobalTexture(std::string_view name) {
    return GetGlobalTexture(detail::FindNameId(name));
}

BaseTexture* Shader::GetGlobalTexture(int id) {
    const GlobalSlot* slot = FindSlot(id);
    return slot != nullptr ? slot->texture.Get() : nullptr;
}

void Shader::EnableKeyword(std::string_view keyword) {
    SlotOf(detail::NameId(keyword)).keyword = true;
}

void Shader::DisableKeyword(std::string_view keyword) {
    const int id = detail::FindNameId(keyword);
    // A keyword without an id or slot is already off, so nothing is created for it. SetKeyword, by
    // contrast, makes the slot even when turning a keyword off.
    if (id > 0 && FindSlot(id) != nullptr) SlotOf(id).keyword = false;
}

void Shader::SetKeyword(int id, bool enabled) {
    SlotOf(id).keyword = enabled;
}

bool Shader::IsKeywordEnabled(std::string_view keyword) {
    const GlobalSlot* slot = FindSlot(detail::FindNameId(keyword));
    return slot != nullptr && slot->keyword;
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    SetGlobalFloat(detail::NameId(name), value);
}

void Shader::SetGlobalFloat(int id, float value) {
    GlobalSlot& slot = SlotOf(id);
    slot.hasFloat = true;
    slot.f = value;
}

float Shader::GetGlobalFloat(std::string_view name) {
    const GlobalSlot* slot = FindSlot(detail::FindNameId(name));
    return slot != nullptr && slot->hasFloat ? slot->f : 0.0f;
}

namespace {

// Two views of one table that must change together: names[id] is the text and byName[text] is the
// id. Entries are only added, which keeps ids and the views returned by PropertyName valid.
struct PropertyIds {
    std::map<std::string, int, std::less<>> byName;
    std::deque<std::string> names{std::string()};  // id 0 is no property; a deque keeps names in place
};

PropertyIds& Ids() {
    // Allocated and never deleted, so names can still be looked up while other static objects are
    // being destroyed at exit.
    static PropertyIds* ids = new PropertyIds();
    return *ids;
}

long& LookupCount() {
    static long count = 0;
    return count;
}

// Shaders are held by pointer, so the addresses Define and Find return stay the same as the table
// grows, until ResetTable.
std::map<std::string, std::unique_ptr<Shader>, std::less<>>& ShaderTable() {
    static std::map<std::string, std::unique_ptr<Shader>, std::less<>> table;
    return table;
}

}  // namespace

// A pass without the tag has an empty light mode, so an empty argument finds the first such pass.
int Shader::FindPassByLightMode(std::string_view lightMode) const {
    for (size_t i = 0; i < passes_.size(); ++i)
        if (passes_[i].LightMode() == lightMode) return static_cast<int>(i);
    return -1;
}

// The result points into the stored text and must not be kept past a SetTag for the same tag. A
// missing tag and an empty one look the same.
std::string_view Shader::Tag(std::string_view tag) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? std::string_view() : std::string_view(it->second);
}

Shader* Shader::Define(std::string_view name) {
    auto& table = ShaderTable();
    auto it = table.find(name);
    if (it == table.end())
        it = table.emplace(std::string(name), std::make_unique<Shader>(std::string(name))).first;
    return it->second.get();
}

Shader* Shader::Find(std::string_view name) {
    auto& table = ShaderTable();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.get();
}

void Shader::ResetTable() {
    // Destroys the shaders, so pointers from Define and Find end here. Property ids are not
    // affected.
    ShaderTable().clear();
}

long Shader::PropertyLookupCount() {
    return LookupCount();
}

int detail::FindNameId(std::string_view name) {
    const PropertyIds& ids = Ids();
    const auto it = ids.byName.find(name);
    return it == ids.byName.end() ? 0 : it->second;
}

int detail::NameId(std::string_view name) {
    // Callers pass the same few texts again and again (literals, interned names): a text seen at this address
    // with this length and the same bytes has the id found before, without a walk of the name table.
    struct Seen {
        const char* data = nullptr;
        size_t size = 0;
        int id = 0;
    };
    static Seen cache[256];
    // Drops the low 3 address bits and keeps the next 8 as the index. Texts 2048 bytes apart share
    // an entry and replace each other there, which costs a table walk but never gives a wrong id.
    Seen& seen = cache[(reinterpret_cast<uintptr_t>(name.data()) >> 3) & 255];
    // The text is compared as well because a buffer at the same address may hold another name by
    // now. The id test rejects an untouched entry, which would otherwise match an empty name with
    // null data.
    if (seen.data == name.data() && seen.size == name.size() && seen.id > 0 &&
        Shader::PropertyName(seen.id) == name)
        return seen.id;
    PropertyIds& ids = Ids();
    int id = 0;
    if (const auto it = ids.byName.find(name); it != ids.byName.end()) {
        id = it->second;
    } else {
        // The names start with one empty string at index 0, so the first name gets id 1 and the
        // size is always the next free id. It must be read before the name is added.
        id = static_cast<int>(ids.names.size());
        ids.names.emplace_back(name);
        ids.byName.emplace(std::string(name), id);
    }
    // The stored address is only compared, never read through, so the caller's text need not
    // outlive the call.
    seen = {name.data(), name.size(), id};
    return id;
}

int Shader::PropertyToID(std::string_view name) {
    // Counts known names too, and only here; NameId fills the same table without counting, so both
    // give equal ids for a name.
    ++LookupCount();
    PropertyIds& ids = Ids();
    if (const auto it = ids.byName.find(name); it != ids.byName.end()) return it->second;
    const int id = static_cast<int>(ids.names.size());
    ids.names.emplace_back(name);
    ids.byName.emplace(std::string(name), id);
    return id;
}

std::string_view Shader::PropertyName(int id) {
    const PropertyIds& ids = Ids();
    // Rejects 0, negative ids and ids not given out yet.
    if (id <= 0 || static_cast<size_t>(id) >= ids.names.size()) return {};
    return ids.names[static_cast<size_t>(id)];
}

}  // namespace engine
