#pragma once
// What the client sees of drawing in the headless player: sorting orders and materials of renderers,
// canvases, cameras with target textures and screen-point rays, render textures with a pool of temporary
// ones, blits, global shader values and a video player record. Nothing is drawn; camera renders, blits and
// screen reads are written to the render log so tests can see them. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
};

// Final: lookups by type compare the exact type (Component::As).
// Also the mesh renderer (MeshRenderer) and the particle renderer (ParticleSystemRenderer, which also draws a
// trail material): one shared material and a property block drawn over it.
// Told on the live components of a renderer's node when the renderer becomes visible to a camera, and when it
// stops being visible to every camera. Nothing is drawn here, so whoever decides visibility raises the
// moments through Renderer::SetVisible (tests, for now).
class IBecameVisibleHandler {
  public:
    virtual ~IBecameVisibleHandler() = default;
    virtual void OnBecameVisible() = 0;
    virtual void OnBecameInvisible() = 0;
};

class Renderer final : public Component {
  public:
    // Whether a camera sees the renderer; a renderer starts unseen. A change raises the visibility moments.
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);

    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    // Rendering layers a draw may filter on (bit 0 at start).
    uint32_t RenderingLayerMask() const { return renderingLayerMask_; }
    void SetRenderingLayerMask(uint32_t mask) { renderingLayerMask_ = mask; }

    // The first of the materials; null when there is none, none is set or it was destroyed. The renderer
    // owns none of them.
    Material* SharedMaterial() const {
        return sharedMaterials_.empty() ? nullptr : sharedMaterials_[0].Get();
    }
    // Replaces the first material (the only one of a renderer that had none).
    void SetSharedMaterial(Material* material);
    // One material per sub-mesh, in sub-mesh order; destroyed ones read as null.
    std::vector<Material*> SharedMaterials() const;
    void SetSharedMaterials(const std::vector<Material*>& materials);
    // The renderer's own copies of its shared materials, one per set one, each made on the first read (and
    // again after the reader destroyed it). The reader owns the copies: it ends them with DestroyAsset. The
    // renderer only keeps their memory; the shared materials stay the ones set.
    std::vector<Material*> Materials();
    // The own copy of the first material, or null.
    Material* GetMaterial();
    // A particle renderer's trail material, shared and as an own copy made on first read like Materials.
    Material* SharedTrailMaterial() const { return sharedTrail_.Get(); }
    void SetSharedTrailMaterial(Material* material) { sharedTrail_ = material; }
    Material* TrailMaterial();
    // Copies the renderer's block into block / the block into the renderer (an empty block clears it).
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = propertyBlock_; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { propertyBlock_ = block; }
    bool HasPropertyBlock() const { return !propertyBlock_.IsEmpty(); }

  private:
    QV_DESCRIBE_FRIEND(Renderer)
    int sortingOrder_ = 0;
    bool visible_ = false;
    uint32_t renderingLayerMask_ = 1;
    std::vector<Ref<Material>> sharedMaterials_;
    Ref<Material> sharedTrail_;
    // Own copies, memory only: their life is the reader's. instanceSlots_ holds the live copy of each
    // shared material by index.
    std::vector<std::unique_ptr<Material>> instances_;
    std::vector<Material*> instanceSlots_;
    Material* trailInstance_ = nullptr;
    MaterialPropertyBlock propertyBlock_;
};
using MeshRenderer = Renderer;
using ParticleSystemRenderer = Renderer;

// Templates write the order as "sortingOrder".
constexpr auto qvDescribeFields(Renderer*) {
    return std::make_tuple(MakeField("sortingOrder", &Renderer::sortingOrder_));
}
constexpr const char* qvDescribeName(Renderer*) {
    return "Renderer";
}

class Camera;

// How a canvas is placed: over the screen, in front of a camera, or in the world.
enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas final : public Component {
  public:
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    bool OverrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }

    RenderMode GetRenderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode mode) { renderMode_ = mode; }
    // Null when none is set or it was destroyed.
    Camera* WorldCamera() const { return worldCamera_.Get(); }
    void SetWorldCamera(Camera* camera) { worldCamera_ = camera; }
    float PlaneDistance() const { return planeDistance_; }
    void SetPlaneDistance(float distance) { planeDistance_ = distance; }
    bool PixelPerfect() const { return pixelPerfect_; }
    void SetPixelPerfect(bool value) { pixelPerfect_ = value; }
    // Set by a canvas scaler on the same node; 1 without one.
    float ScaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float factor) { scaleFactor_ = factor > 0.0f ? factor : 1.0f; }
    // A canvas with no canvas above it.
    bool IsRootCanvas() const;
    // A root canvas in a screen mode sizes its rectangle to the screen divided by its scale factor (and, in
    // front of an orthographic camera, scales itself to fill the view); others keep their own size. Called
    // by whoever changes the screen, the factor or the camera.
    void RefreshRootSize();

  private:
    QV_DESCRIBE_FRIEND(Canvas)
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera_;
    float planeDistance_ = 100.0f;
    bool pixelPerfect_ = false;
    float scaleFactor_ = 1.0f;
};

// Templates write "sortingOrder" and "overrideSorting".
constexpr auto qvDescribeFields(Canvas*) {
    return std::make_tuple(MakeField("sortingOrder", &Canvas::sortingOrder_),
                           MakeField("overrideSorting", &Canvas::overrideSorting_));
}
constexpr const char* qvDescribeName(Canvas*) {
    return "Canvas";
}

// Colour layouts of a render texture; the numbers are the engine's.
enum class RenderTextureFormat {
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    RGB565 = 4,
    Default = 7,
    DefaultHDR = 9,
    ARGBFloat = 11,
    RGFloat = 12,
    RHalf = 15,
    R8 = 16,
    RInt = 19,
    RG16 = 25,
    R16 = 28
};
constexpr int kRenderTextureFormatCount = 29;  // one past the largest number

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

// How a render texture is made: size, colour layout, depth bits, samples and colour space.
struct RenderTextureDescriptor {
    int width = 0;
    int height = 0;
    RenderTextureFormat colorFormat = RenderTextureFormat::Default;
    int depthBufferBits = 0;
    int msaaSamples = 1;
    bool sRGB = false;
    // Depth comparison for shadow-map sampling.
    bool shadowSampling = false;
    FilterMode filterMode = FilterMode::Bilinear;
    bool operator==(const RenderTextureDescriptor&) const = default;
};

class RenderTexture : public BaseTexture {
  public:
    RenderTexture(int width, int height, int depthBits,
                  RenderTextureFormat format = RenderTextureFormat::Default, std::string name = {});
    explicit RenderTexture(const RenderTextureDescriptor& descriptor, std::string name = {});

    int DepthBits() const { return descriptor_.depthBufferBits; }
    RenderTextureFormat Format() const { return descriptor_.colorFormat; }
    const RenderTextureDescriptor& Descriptor() const { return descriptor_; }
    bool IsSRGB() const override { return descriptor_.sRGB; }
    FilterMode GetFilterMode() const { return descriptor_.filterMode; }
    // A temporary one given back and taken again starts with the asker's filtering.
    void SetFilterMode(FilterMode mode) { descriptor_.filterMode = mode; }

    // A texture of the pool of temporary ones: a free one of the same size, depth and format when there is
    // one, else a new one. The pool keeps it; give it back with ReleaseTemporary.
    static RenderTexture* GetTemporary(int width, int height, int depthBits = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default);
    // The same for a descriptor: a free one matching everything but the filtering is reused.
    static RenderTexture* GetTemporary(const RenderTextureDescriptor& descriptor);
    // Hands a temporary texture back for reuse; anything else (null, one not taken) is ignored.
    static void ReleaseTemporary(RenderTexture* texture);
    // Taken from the pool and not given back.
    bool IsTemporaryInUse() const { return temporaryInUse_; }
    static int TemporaryInUseCount();

    // The texture pixel reads come from; null for the screen.
    static RenderTexture* Active();
    static void SetActive(RenderTexture* texture);

    // Marks it destroyed (and inactive when it was the active one); the holder frees it.
    void Release();

  private:
    RenderTextureDescriptor descriptor_;
    bool temporaryInUse_ = false;
};

// What a camera draws before anything else; the numbers are the engine's.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// What a camera is for; the numbers are the engine's.
enum class CameraType { Game = 1, SceneView = 2, Reflection = 16 };

class Camera : public Component {
  public:
    float FieldOfView() const { return fieldOfView_; }  // vertical, degrees
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    glm::vec4 BackgroundColor() const { return background_; }  // RGBA, 0..1
    void SetBackgroundColor(glm::vec4 colour) { background_ = colour; }
    bool Orthographic() const { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    float OrthographicSize() const { return orthographicSize_; }  // half the view's height, world units
    void SetOrthographicSize(float size) { orthographicSize_ = size; }
    // Width over height of the view; 0 (the default) follows the screen's.
    float Aspect() const { return aspect_; }
    void SetAspect(float aspect) { aspect_ = aspect; }
    int CullingMask() const { return cullingMask_; }
    void SetCullingMask(int mask) { cullingMask_ = mask; }
    float NearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance) { near_ = distance; }
    float FarClipPlane() const { return far_; }
    void SetFarClipPlane(float distance) { far_ = distance; }
    float Depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    CameraType GetCameraType() const { return cameraType_; }
    void SetCameraType(CameraType type) { cameraType_ = type; }
    // The size it draws at: its target's, else the one set, else the screen's.
    int PixelWidth() const;
    int PixelHeight() const;
    void SetPixelSize(int width, int height) {
        pixelWidth_ = width;
        pixelHeight_ = height;
    }
    bool AllowHDR() const { return allowHDR_; }
    void SetAllowHDR(bool value) { allowHDR_ = value; }
    bool StereoEnabled() const { return stereoEnabled_; }
    void SetStereoEnabled(bool value) { stereoEnabled_ = value; }
    // Samples per pixel of its colour target: 1, 2, 4 or 8.
    int MsaaSamples() const { return msaaSamples_; }
    void SetMsaaSamples(int samples) { msaaSamples_ = samples; }

    // World space to camera space: x right, y up, looking down -z (the renderer's convention).
    glm::mat4 WorldToCameraMatrix() const;
    // Camera space to clip space, with the screen's aspect.
    glm::mat4 ProjectionMatrix() const;
    // A world point as screen pixels (x, y from the bottom left) and z its distance in front of the camera.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // The inverse: a screen point in pixels with z the distance in front of the camera.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;

    // Null: the camera draws to the screen.
    RenderTexture* TargetTexture() const { return target_.Get(); }
    void SetTargetTexture(RenderTexture* texture) { target_ = texture; }

    // Draws one frame now: counted, written to the render log and, while a pipeline asset is in use, run
    // through the pipeline host alone.
    void Render();
    int RenderCount() const { return renderCount_; }
    // Installed by the pipeline host while a pipeline asset is in use; empty: nothing but the record.
    static void SetPipelineRender(std::function<void(Camera&)> render);

    // The ray from the camera through a screen point in pixels (z ignored), with the screen's size.
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const;

    // The first enabled camera on an active node tagged "MainCamera"; null when none.
    static Camera* Main();

  private:
    QV_DESCRIBE_FRIEND(Camera)
    float fieldOfView_ = 60.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    glm::vec4 background_{0.19f, 0.3f, 0.47f, 0.0f};
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float aspect_ = 0.0f;
    int cullingMask_ = -1;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    float depth_ = 0.0f;
    CameraType cameraType_ = CameraType::Game;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    bool allowHDR_ = false;
    bool stereoEnabled_ = false;
    int msaaSamples_ = 1;
    Ref<RenderTexture> target_;
    int renderCount_ = 0;
};

// Templates write "fieldOfView", "nearClipPlane", "farClipPlane" and "depth".
constexpr auto qvDescribeFields(Camera*) {
    return std::make_tuple(MakeField("fieldOfView", &Camera::fieldOfView_),
                           MakeField("nearClipPlane", &Camera::near_),
                           MakeField("farClipPlane", &Camera::far_), MakeField("depth", &Camera::depth_));
}
constexpr const char* qvDescribeName(Camera*) {
    return "Camera";
}

// One pass of a shader: its name and tags ("LightMode" chooses it for a draw).
struct ShaderPass {
    std::string name;
    std::map<std::string, std::string, std::less<>> tags;
    std::string_view LightMode() const {
        auto it = tags.find("LightMode");
        return it == tags.end() ? std::string_view() : std::string_view(it->second);
    }
};

// A shader: a name, whether the device can run it, its passes, property names, queue and tags; and the
// global shader values every draw sees. Shaders live in a table for the life of the process.
namespace detail {
// The id of a name as PropertyToID gives it, uncounted: the engine's own lookups of names its callers pass.
int NameId(std::string_view name);
// 0 when the name never had an id.
int FindNameId(std::string_view name);
}  // namespace detail

class Shader {
  public:
    explicit Shader(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    bool IsSupported() const { return supported_; }
    void SetSupported(bool supported) { supported_ = supported; }
    std::vector<ShaderPass>& Passes() { return passes_; }
    const std::vector<ShaderPass>& Passes() const { return passes_; }
    // Index of the first pass with that light mode; -1 when none has it.
    int FindPassByLightMode(std::string_view lightMode) const;
    std::vector<std::string>& Properties() { return properties_; }
    int RenderQueue() const { return renderQueue_; }
    void SetRenderQueue(int queue) { renderQueue_ = queue; }
    std::string_view Tag(std::string_view tag) const;
    void SetTag(std::string_view tag, std::string_view value) {
        tags_[std::string(tag)] = std::string(value);
    }

    // The shader of that name, made (supported, no passes) on first ask; never null.
    static Shader* Define(std::string_view name);
    // Null when none of that name was defined.
    static Shader* Find(std::string_view name);
    // Forgets every defined shader (tests); materials must not draw with them afterwards.
    static void ResetTable();

    // The id of a property name, the same for every caller for the life of the process; ids start at 1.
    // Each call is counted, so a frame that should use ids it cached can be checked.
    static int PropertyToID(std::string_view name);
    static long PropertyLookupCount();
    // The name of an id PropertyToID gave (valid for the life of the process); empty for any other.
    static std::string_view PropertyName(int id);
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalTexture(int id, BaseTexture* texture);
    static void SetGlobalVector(int id, glm::vec4 value);
    static void SetGlobalMatrix(int id, const glm::mat4& value);
    static BaseTexture* GetGlobalTexture(int id);
    // A keyword by the id of its name (detail::NameId).
    static void SetKeyword(int id, bool enabled);

    static void SetGlobalFloat(std::string_view name, float value);
    // 0 when never set.
    static float GetGlobalFloat(std::string_view name);
    static void SetGlobalVector(std::string_view name, glm::vec4 value);
    // Zero when never set.
    static glm::vec4 GetGlobalVector(std::string_view name);
    // Held weakly: null when never set or destroyed.
    static void SetGlobalTexture(std::string_view name, BaseTexture* texture);
    static BaseTexture* GetGlobalTexture(std::string_view name);
    static void SetGlobalMatrix(std::string_view name, const glm::mat4& value);
    // The identity when never set.
    static glm::mat4 GetGlobalMatrix(std::string_view name);
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    // Every global value and keyword back to unset (tests).
    static void ResetGlobals();

  private:
    std::string name_;
    bool supported_ = true;
    std::vector<ShaderPass> passes_;
    std::vector<std::string> properties_;
    int renderQueue_ = 2000;
    std::map<std::string, std::string, std::less<>> tags_;
};

// One drawing call as the headless player records it.
struct RenderCall {
    enum class Kind { CameraRender, Blit, ScreenRead };
    Kind kind = Kind::CameraRender;
    // CameraRender: the camera as it was when it rendered.
    Ref<Camera> camera;
    bool cameraEnabled = false;
    float cameraDepth = 0.0f;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    // CameraRender and Blit: where it drew (null: the screen). ScreenRead: the target read (null: the
    // screen).
    Ref<RenderTexture> target;
    // Blit: what was copied, through which material (null: a plain copy) and pass (-1: all).
    Ref<BaseTexture> source;
    Ref<Material> material;
    int pass = -1;
    // ScreenRead: the block read and where it went.
    Ref<Texture> into;
    Rect rect;
    int destX = 0;
    int destY = 0;
};

// The render log: every camera render, blit and screen read since the last Clear, in order.
class RenderLog {
  public:
    static const std::vector<RenderCall>& Calls();
    static void Clear();
    static void Record(RenderCall call);
    static void RecordScreenRead(RenderTexture* from, Texture* into, Rect rect, int destX, int destY);
};

class Graphics {
  public:
    // Copies source into target (null: the screen) through material's pass (-1: every pass; null material:
    // a plain copy). Only recorded.
    static void Blit(BaseTexture* source, RenderTexture* target, Material* material = nullptr, int pass = -1);
};

// A video player's record: only where it draws to.
class VideoPlayer : public Component {
  public:
    RenderTexture* TargetTexture() const { return target_.Get(); }
    void SetTargetTexture(RenderTexture* texture) { target_ = texture; }

  private:
    Ref<RenderTexture> target_;
};

}  // namespace engine
