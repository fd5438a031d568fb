#pragma once
// The single root of the interface: the persistent object "PageRoot" with its canvas, the page camera, the
// HUD and page-layer canvases pages are placed into, the scene camera's narrowing while a page covers the
// scene, position conversions and the pointer effects. Built by the first reader of Instance(); main thread
// only.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class CanvasGroup;
class Node;
class RectTransform;
}  // namespace engine

namespace QV::NR {

class PointerEffectAid;

class PageRoot : public engine::Component {
  public:
    static constexpr std::string_view kObjectName = "PageRoot";

    enum class LayerType { normal = 0, fixedd = 1, popup = 2, shrink = 3 };
    enum class LayerTypeSort { normalSort = 0, fixedSort = 4000, popupSort = 2000, shrinkSort = 1000 };
    // Depth offsets of the page-layer canvases from the HUD canvas: all 0.
    enum class LayerTypeZ { normalZ = 0, fixedZ = 0, popupZ = 0, shrinkZ = 0 };

    static inline const std::array<std::string, 4> hudLayerNames = {"HeroBar", "SkillHUD", "TextLayer",
                                                                    "HeroSelector"};

    // The root; builds it when there is none (first access, or after its object was destroyed).
    static PageRoot* Instance();
    // The root when one is built and alive; never builds it.
    static PageRoot* Current();

    // The rectangle of the root canvas; null when the object has no rectangle. Valid while this lives.
    engine::RectTransform* root = nullptr;
    // Transforms cross as their nodes: each layer field is the layer canvas's object.
    engine::Ref<engine::Node> hudRoot;
    engine::Ref<engine::CanvasGroup> hudCanvasGroup;
    engine::Ref<engine::Node> fixedRoot, normalRoot, popupRoot, shrinkRoot;
    engine::Ref<engine::Camera> uiCamera;
    engine::Ref<engine::Node> pointEffectRoot;
    engine::Ref<PointerEffectAid> pointerEffectAid;
    std::map<int, engine::Ref<engine::Node>> Layers;
    // The stand-in has no event system: it stays none.
    engine::Ref<engine::Node> eventSystem;

    void Init() {}
    void AnchorPage(engine::Node* page, int type);
    void SetUICameraAsOverlay();
    void SetUICameraAsBase();
    void HideSceneCamera();
    void ShowSceneCamera();
    void ResetSceneCamera();
    void SetHUDActive(bool active);
    engine::Node* GetHUDLayer(int layerIndex) const;

    // cam none: the main camera; with neither the result is (0, 0, 0).
    glm::vec3 WorldToHUD(const glm::vec3& worldPosition, engine::Camera* cam) const;
    glm::vec3 WorldToScreen(const glm::vec3& worldPosition, engine::Camera* cam) const;
    glm::vec3 ScreenToWorld(const glm::vec3& screenPoint, engine::Camera* cam) const;
    std::vector<float> GetWorldToHUD(float x, float y, float z, engine::Camera* cam) const;
    std::vector<float> GetWorldToScreen(float x, float y, float z, engine::Camera* cam) const;
    std::vector<float> GetScreenToWorld(float x, float y, float z, engine::Camera* cam) const;

    void InitPointerEffect();
    void SetLongPressEffectActive(bool isShow, float duration = 1.0f);
    // Empties the layers; the root, its camera, canvases and HUD layers stay.
    void Destroy();

    // The saved scene camera, for inspection.
    engine::Camera* SceneCamera() const { return sceneCamera_.Get(); }
    int SceneCameraCull() const { return sceneCameraCull_; }
    bool RequiresColorTexture() const { return requiresColorTexture_; }
    bool RequiresDepthTexture() const { return requiresDepthTexture_; }

  private:
    void Build();
    engine::Node* MakeLayerCanvas(const std::string& name, engine::Node* parent, int order);
    void AddHUDLayer(const std::string& name, int index);

    engine::Ref<engine::Camera> sceneCamera_;
    int sceneCameraCull_ = 0;
    bool requiresColorTexture_ = false;
    bool requiresDepthTexture_ = false;
};

QV_DESCRIBE_EMPTY(PageRoot)

}  // namespace QV::NR
