/*
 * Sets up the interface's root object with its UI camera and stacked layer canvases, parents pages
 * to those layers, and lends or narrows the cameras while a page covers the scene. Instance()
 * remembers one root in a static reference and runs Build() on it, which fills the node and camera
 * fields the other methods read. Build() looks nodes up by name before making them, so an existing
 * hierarchy is adopted. HideSceneCamera() and ShowSceneCamera() work as a pair through the saved
 * camera state, and the position conversions fall back to the main camera.
 */
#include "ui/page/PageRoot.h"

#include <glm/vec2.hpp>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/CameraData.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"
#include "frame/log/QVLog.h"
#include "ui/page/PointerEffectAid.h"

namespace QV::NR {

namespace {

// The reference reads as empty once its object is destroyed, which is what lets Instance() build a
// new root afterwards.
engine::Ref<PageRoot>& CurrentRoot() {
    static engine::Ref<PageRoot> instance;
    return instance;
}

int UiLayer() {
    return engine::LayerMask::NameToLayer("UI");
}

// The direct child of that name, inactive ones included; null when there is none.
engine::Node* ChildNamed(engine::Node* parent, const std::string& name) {
    if (parent == nullptr) return nullptr;
    // A destroyed child can still be listed, so it is passed over; otherwise Build() would adopt a
    // node that is about to vanish.
    for (engine::Node* child : parent->Children())
        if (child->Name() == name && !child->IsDestroyed()) return child;
    return nullptr;
}

// A root object of that name carrying a canvas.
engine::Node* RootCanvasNamed(const std::string& name) {
    // A top-level canvas is not below the page root, so ChildNamed() cannot reach it and the whole
    // world is searched by canvas.
    for (engine::Canvas* canvas : engine::World::Current().FindAll<engine::Canvas>(true)) {
        engine::Node* node = canvas->GetNode();
        if (node->Parent() == nullptr && node->Name() == name && !node->IsDestroyed()) return node;
    }
    return nullptr;
}

// Reusing a component already present is what allows Build() to run over a found node without
// doubling its canvas, raycaster or camera.
template <typename T>
T* GetOrAdd(engine::Node* node) {
    if (T* found = node->GetComponent<T>()) return found;
    return node->AddComponent<T>();
}

// Anchors at 0 and 1 with zero offsets make the rectangle cover its parent and follow its size.
void Stretch(engine::RectTransform* rect) {
    if (rect == nullptr) return;
    rect->SetAnchorMin(glm::vec2(0.0f));
    rect->SetAnchorMax(glm::vec2(1.0f));
    rect->SetOffsetMin(glm::vec2(0.0f));
    rect->SetOffsetMax(glm::vec2(0.0f));
}

// Adds the render data when the camera has none, so a caller holding a non-null camera can use the
// result without a check.
engine::CameraRenderData* DataOf(engine::Camera* camera) {
    return camera != nullptr ? GetOrAdd<engine::CameraRenderData>(camera->GetNode()) : nullptr;
}

std::vector<float> AsFloats(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

}  // namespace

// Tries the remembered root first, then one already in the world, and creates one only when both
// are absent.
PageRoot* PageRoot::Instance() {
    engine::Ref<PageRoot>& current = CurrentRoot();
    if (current) return current.Get();
    PageRoot* found = engine::World::Current().FindFirst<PageRoot>();
    if (found == nullptr) {
        engine::Node* node = engine::RectTransform::CreateNode(std::string(kObjectName));
        found = node->AddComponent<PageRoot>();
    }
    // Stored before Build() runs, so a read of Instance() during the build would get this root and
    // not start a second one.
    current = found;
    found->Build();
    return found;
}

PageRoot* PageRoot::Current() {
    return CurrentRoot().Get();
}

// The order matters: the camera must exist before the canvases that refer to it, and the HUD
// canvas comes before the page layers because its position is their origin.
void PageRoot::Build() {
    engine::Node* node = GetNode();
    node->SetSurvivesSceneLoads(true);
    node->SetName(std::string(kObjectName));
    node->SetLayer(UiLayer());
    root = engine::RectTransform::Of(node);
    auto* canvas = GetOrAdd<engine::Canvas>(node);
    canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->SetPixelPerfect(false);
    canvas->RefreshRootSize();
    GetOrAdd<engine::GraphicRaycaster>(node);

    // A found root keeps what it holds: its children of these names are taken over, only missing ones made.
    engine::Node* cameraNode = ChildNamed(node, "PageCamera");
    if (cameraNode == nullptr) {
        cameraNode = engine::Node::Create("PageCamera");
        cameraNode->SetParent(node, true);
        cameraNode->SetLayer(UiLayer());
        cameraNode->GetTransform().SetLocalPosition({0.0f, 0.0f, -1000.0f});
        GetOrAdd<engine::AudioListener>(cameraNode);
        auto* camera = GetOrAdd<engine::Camera>(cameraNode);
        camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
        camera->SetBackgroundColor({0.0f, 0.0f, 0.0f, 1.0f});
        camera->SetOrthographic(true);
        // The size is half the view height, so 360 shows 720 units, the same height as the
        // reference resolution of ShrinkRoot below.
        camera->SetOrthographicSize(360.0f);
        // 32 is 1 << 5: the camera draws layer 5 alone, so interface nodes must be on that layer
        // to appear.
        camera->SetCullingMask(32);
        camera->SetNearClipPlane(0.1f);
        camera->SetFarClipPlane(2000.0f);
        cameraNode->SetTag("UICamera");
        DataOf(camera)->volumeLayerMask = 0;
    }
    uiCamera = GetOrAdd<engine::Camera>(cameraNode);
    canvas->SetWorldCamera(uiCamera.Get());
    // The first refresh ran before this camera was assigned; it is repeated so that the layers
    // made below stretch against the current size.
    canvas->RefreshRootSize();
    SetUICameraAsOverlay();

    Layers.clear();
    engine::Node* hud = ChildNamed(node, "HUDRoot");
    // Must be read before MakeLayerCanvas(), after which the child exists in either case. Only a
    // new node has its scale reset; a found one keeps its own.
    const bool hudIsNew = hud == nullptr;
    hud = MakeLayerCanvas("HUDRoot", node, -1);
    if (hudIsNew) hud->GetTransform().SetLocalScale(glm::vec3(1.0f));
    hudRoot = hud;
    hudCanvasGroup = GetOrAdd<engine::CanvasGroup>(hud);
    // The array index becomes both the key in Layers and the sibling index: "SkillHUD" is 1, so
    // GetHUDLayer(1) returns it.
    for (int i = 0; i < static_cast<int>(hudLayerNames.size()); ++i)
        AddHUDLayer(hudLayerNames[static_cast<size_t>(i)], i);
    const glm::vec3 p = hud->GetTransform().LocalPosition();
    // Finds or makes a layer canvas; a null parent means the top of the scene. The sorting order
    // is applied either way, but scale and position only to a new node.
    auto place = [&](const char* name, engine::Node* parent, LayerTypeSort order, LayerTypeZ z) {
        const bool isNew = (parent != nullptr ? ChildNamed(parent, name) : RootCanvasNamed(name)) == nullptr;
        engine::Node* layer = MakeLayerCanvas(name, parent, static_cast<int>(order));
        if (isNew) {
            layer->GetTransform().SetLocalScale(glm::vec3(1.0f));
            layer->GetTransform().SetLocalPosition(p + glm::vec3(0.0f, 0.0f, static_cast<float>(z)));
        }
        return layer;
    };
    // Sorting orders from back to front: HUD -1, normal 0, shrink 1000, popup 2000, fixed 4000,
    // pointer effects 6000. A new layer must fit into this sequence.
    normalRoot = place("NormalRoot", node, LayerTypeSort::normalSort, LayerTypeZ::normalZ);
    popupRoot = place("PopupRoot", node, LayerTypeSort::popupSort, LayerTypeZ::popupZ);
    fixedRoot = place("FixedRoot", node, LayerTypeSort::fixedSort, LayerTypeZ::fixedZ);

    // ShrinkRoot stands outside the page root and inherits nothing from it, so it needs its own
    // camera, render mode, scaler and survival across scene loads.
    engine::Node* shrink = place("ShrinkRoot", nullptr, LayerTypeSort::shrinkSort, LayerTypeZ::shrinkZ);
    auto* shrinkCanvas = GetOrAdd<engine::Canvas>(shrink);
    shrinkCanvas->SetWorldCamera(uiCamera.Get());
    shrinkCanvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
    auto* scaler = GetOrAdd<engine::CanvasScaler>(shrink);
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280.0f, 720.0f};
    scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
    // 0 would follow the screen width alone and 1 the height alone; 0.3 leans towards the width.
    scaler->matchWidthOrHeight = 0.3f;
    scaler->Refresh();
    shrink->SetSurvivesSceneLoads(true);
    shrinkRoot = shrink;

    engine::Node* effects = ChildNamed(node, "PointerEffectRoot");
    const bool effectsAreNew = effects == nullptr;
    effects = MakeLayerCanvas("PointerEffectRoot", node, 6000);
    if (effectsAreNew) effects->GetTransform().SetLocalScale(glm::vec3(1.0f));
    pointEffectRoot = effects;
    engine::EventSystem* system = engine::EventSystem::Current();
    eventSystem = system != nullptr ? system->GetNode() : nullptr;
}

// A found node keeps its parent, layer and rectangle, while canvas, sorting and raycaster are
// ensured on both found and new nodes.
engine::Node* PageRoot::MakeLayerCanvas(const std::string& name, engine::Node* parent, int order) {
    engine::Node* layer = parent != nullptr ? ChildNamed(parent, name) : RootCanvasNamed(name);
    if (layer == nullptr) {
        layer = engine::RectTransform::CreateNode(name);
        if (parent != nullptr) layer->SetParent(parent, true);
        layer->SetLayer(UiLayer());
        Stretch(engine::RectTransform::Of(layer));
    }
    auto* canvas = GetOrAdd<engine::Canvas>(layer);
    // Without the override a nested canvas sorts with its parent canvas and the order set next
    // would have no effect.
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(order);
    // A nested canvas needs its own raycaster for its graphics to receive pointer input.
    GetOrAdd<engine::GraphicRaycaster>(layer);
    return layer;
}

// These layers get no canvas of their own: they draw within the HUD canvas, where the sibling
// index decides which lies on top.
void PageRoot::AddHUDLayer(const std::string& name, int index) {
    engine::Node* hud = hudRoot.Get();
    engine::Node* layer = ChildNamed(hud, name);
    if (layer == nullptr) {
        layer = engine::RectTransform::CreateNode(name);
        layer->SetParent(hud, true);
        layer->GetTransform().SetSiblingIndex(index);
        layer->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        layer->GetTransform().SetLocalScale(glm::vec3(1.0f));
        Stretch(engine::RectTransform::Of(layer));
    }
    Layers[index] = layer;
}

// Moves a page under its layer while keeping its authored layout: the local values are read first,
// since reparenting can change them, and written back afterwards. A type outside 0 to 3 leaves the
// parent as it is.
void PageRoot::AnchorPage(engine::Node* page, int type) {
    if (page == nullptr) return;
    engine::Transform& t = page->GetTransform();
    engine::RectTransform* rect = engine::RectTransform::Of(page);
    const glm::vec2 anchored = rect != nullptr ? rect->AnchoredPosition() : glm::vec2(0.0f);
    const glm::vec2 size = rect != nullptr ? rect->SizeDelta() : glm::vec2(0.0f);
    const glm::vec3 position = t.LocalPosition();
    const glm::vec3 scale = t.LocalScale();
    engine::Node* parent = nullptr;
    switch (type) {
        case static_cast<int>(LayerType::normal):
            parent = normalRoot.Get();
            break;
        case static_cast<int>(LayerType::fixedd):
            parent = fixedRoot.Get();
            break;
        case static_cast<int>(LayerType::popup):
            parent = popupRoot.Get();
            break;
        case static_cast<int>(LayerType::shrink):
            parent = shrinkRoot.Get();
            break;
        default:
            break;
    }
    if (parent != nullptr) page->SetParent(parent, true);
    // A rectangle's place follows from its anchors, so anchored position and size are restored; a
    // plain transform gets its local position back.
    if (rect != nullptr) {
        rect->SetAnchoredPosition(anchored);
        rect->SetSizeDelta(size);
    } else {
        t.SetLocalPosition(position);
    }
    t.SetLocalScale(scale);
}

void PageRoot::SetUICameraAsOverlay() {
    engine::Camera* ui = uiCamera.Get();
    if (ui == nullptr) return;
    engine::CameraRenderData* data = DataOf(ui);
    data->renderType = engine::CameraRenderType::Overlay;
    data->rendererIndex = 2;
    engine::Camera* main = engine::Camera::Main();
    // Without a separate main camera the UI camera is already marked as overlay but sits in no
    // stack, so this has to be called again once a main camera exists.
    if (main == nullptr || main == ui) return;
    engine::CameraRenderData* mainData = DataOf(main);
    // Removing before adding keeps a single entry over repeated calls and moves the UI camera to
    // the end, where it is drawn over the others.
    mainData->RemoveFromStack(ui);
    mainData->CameraStack().push_back(ui);
}

// The UI camera leaves the main camera's stack before turning into a base camera, because a stack
// holds overlay cameras only. With no main camera nothing changes.
void PageRoot::SetUICameraAsBase() {
    engine::Camera* ui = uiCamera.Get();
    engine::Camera* main = engine::Camera::Main();
    if (ui == nullptr || main == nullptr) return;
    DataOf(main)->RemoveFromStack(ui);
    engine::CameraRenderData* data = DataOf(ui);
    data->renderType = engine::CameraRenderType::Base;
    data->rendererIndex = 2;
}

void PageRoot::HideSceneCamera() {
    // A second call must not get past here: it would save the narrowed mask as the original, and
    // ShowSceneCamera() could not bring the scene back.
    if (sceneCamera_) return;
    engine::Camera* scene = engine::Camera::Main();
    if (scene == nullptr) return;
    sceneCamera_ = scene;
    sceneCameraCull_ = scene->CullingMask();
    const int layer = engine::LayerMask::NameToLayer("UI3DObject");
    if (layer < 0) {
        // Without the layer the shift would light bit 31: show nothing instead.
        QVLog::LogWarning("[PageRoot] HideSceneCamera: no layer UI3DObject, the scene camera draws nothing");
        scene->SetCullingMask(0);
    } else {
        // Keeps one layer: index 8 would give 1 << 8 = 256. The shift is unsigned so that index 31
        // stays well defined.
        scene->SetCullingMask(static_cast<int>(1u << static_cast<unsigned>(layer & 31)));
    }
    engine::CameraRenderData* data = DataOf(scene);
    // The previous volume mask is not saved; ShowSceneCamera() sets it to the "Default" layer.
    data->volumeLayerMask = 0;
    // These two flags are only recorded here, so a change made to them while the scene is hidden
    // is undone by ShowSceneCamera().
    requiresColorTexture_ = data->requiresColorTexture;
    requiresDepthTexture_ = data->requiresDepthTexture;
}

void PageRoot::ShowSceneCamera() {
    // Uses the saved camera and not the current main one, which may have changed since. If it was
    // destroyed there is nothing to restore.
    engine::Camera* scene = sceneCamera_.Get();
    if (scene == nullptr) return;
    scene->SetCullingMask(sceneCameraCull_);
    engine::CameraRenderData* data = DataOf(scene);
    data->volumeLayerMask = engine::LayerMask::GetMask("Default");
    data->requiresColorTexture = requiresColorTexture_;
    data->requiresDepthTexture = requiresDepthTexture_;
    ResetSceneCamera();
}

// Forgets the saved state without restoring the camera, so calling it directly while the scene is
// hidden leaves the narrowed mask in place. Emptying the reference is what permits the next
// HideSceneCamera().
void PageRoot::ResetSceneCamera() {
    sceneCamera_.Reset();
    sceneCameraCull_ = 0;
    requiresColorTexture_ = false;
    requiresDepthTexture_ = false;
}

// Hides through the canvas group, so the HUD objects stay active; with raycasts off, pointer input
// reaches what lies beneath.
void PageRoot::SetHUDActive(bool active) {
    engine::CanvasGroup* group = hudCanvasGroup.Get();
    if (group == nullptr) return;
    group->alpha = active ? 1.0f : 0.0f;
    group->blocksRaycasts = active;
    group->interactable = active;
}

engine::Node* PageRoot::GetHUDLayer(int layerIndex) const {
    const auto it = Layers.find(layerIndex);
    return it == Layers.end() ? nullptr : it->second.Get();
}

glm::vec3 PageRoot::WorldToScreen(const glm::vec3& worldPosition, engine::Camera* cam) const {
    if (cam == nullptr) cam = engine::Camera::Main();
    return cam != nullptr ? cam->WorldToScreenPoint(worldPosition) : glm::vec3(0.0f);
}

glm::vec3 PageRoot::ScreenToWorld(const glm::vec3& screenPoint, engine::Camera* cam) const {
    if (cam == nullptr) cam = engine::Camera::Main();
    return cam != nullptr ? cam->ScreenToWorldPoint(screenPoint) : glm::vec3(0.0f);
}

// Goes through two cameras: the given one projects the world point to the screen, then the UI
// camera maps that pixel into the HUD rectangle. A failed mapping gives (0, 0, 0), which a caller
// cannot tell from the HUD's origin.
glm::vec3 PageRoot::WorldToHUD(const glm::vec3& worldPosition, engine::Camera* cam) const {
    if (cam == nullptr) cam = engine::Camera::Main();
    const engine::RectTransform* hud = engine::RectTransform::Of(hudRoot.Get());
    if (cam == nullptr || hud == nullptr) return glm::vec3(0.0f);
    const glm::vec3 screen = cam->WorldToScreenPoint(worldPosition);
    const auto local = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *hud, glm::vec2(screen), uiCamera.Get());
    return local ? glm::vec3(local->x, local->y, 0.0f) : glm::vec3(0.0f);
}

std::vector<float> PageRoot::GetWorldToHUD(float x, float y, float z, engine::Camera* cam) const {
    return AsFloats(WorldToHUD({x, y, z}, cam));
}
std::vector<float> PageRoot::GetWorldToScreen(float x, float y, float z, engine::Camera* cam) const {
    return AsFloats(WorldToScreen({x, y, z}, cam));
}
std::vector<float> PageRoot::GetScreenToWorld(float x, float y, float z, engine::Camera* cam) const {
    return AsFloats(ScreenToWorld({x, y, z}, cam));
}

// Until this has run, SetLongPressEffectActive() does nothing. Repeated calls keep the same
// component.
void PageRoot::InitPointerEffect() {
    engine::Node* effects = pointEffectRoot.Get();
    if (effects == nullptr) return;
    pointerEffectAid = GetOrAdd<PointerEffectAid>(effects);
}

void PageRoot::SetLongPressEffectActive(bool isShow, float duration) {
    PointerEffectAid* aid = pointerEffectAid.Get();
    if (aid == nullptr) return;
    if (isShow)
        aid->ShowLongPressEffect(duration);
    else
        aid->HideLongPressEffect();
}

void PageRoot::Destroy() {
    // The aid is cleared before the children of its node are destroyed further down.
    if (PointerEffectAid* aid = pointerEffectAid.Get()) aid->Clear();
    auto empty = [](engine::Node* layer) {
        if (layer == nullptr) return;
        for (engine::Node* child : layer->Children()) engine::Destroy(child);
    };
    // Counting up to the size reaches each HUD layer because Build() fills the keys without gaps,
    // 0 to 3 for the four names.
    for (int i = 0; i < static_cast<int>(Layers.size()); ++i) empty(GetHUDLayer(i));
    empty(normalRoot.Get());
    empty(popupRoot.Get());
    empty(fixedRoot.Get());
    empty(pointEffectRoot.Get());
    empty(shrinkRoot.Get());
}

}  // namespace QV::NR
