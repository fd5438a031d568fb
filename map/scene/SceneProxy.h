#pragma once
// The component at the root of an additively loaded scene that makes its scene current or not: its camera
// becomes the main camera with the page camera stacked on it, its lights, volume and light camera switch on,
// and its lightmaps, probes and time of day are installed. The active scene, lightmaps, main-camera tag,
// current probe set and light camera are engine-wide: only the focused proxy should hold them. Main thread
// only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Lighting.h"
#include "engine/render/Rendering.h"
#include "frame/objects/SceneProxy.h"
#include "map/tod/TODController.h"

namespace QV::NR {

class SceneProxy : public QV::SceneProxy {
  public:
    using KeyPointCallback = Velvane::StreamingMap::TOD::TODController::KeyPointCallback;
    using ProgressCallback = Velvane::StreamingMap::TOD::TODController::ProgressCallback;
    using TODKeyPoint = Velvane::StreamingMap::TOD::TODKeyPoint;

    // Fills the unset references from the proxy's children: the first camera, the lights, the first volume;
    // sceneName becomes the active scene's name.
    void CustomInit();
    // "activeRoot", "inactiveRoot" and "afkRoot" at world (0, 0, 0), (0, -1000, 0) and (0, 1000, 0).
    void CreateSceneProxyRoots();
    // A child on the layer "Scene" at world position zero.
    engine::Node* CreateRootObject(const std::string& name);
    // A child at local position zero.
    engine::Node* CreateGameObject(const std::string& name);

    // Makes the scene current or not; true at once when it already is what was asked.
    bool Focus(bool focus);
    bool IsFocus() const { return isFocus_; }
    // The focusing steps without the bookkeeping; false when the scene is not loaded or has no camera. (The
    // engine's application-focus moment keeps its own signature.)
    using engine::Component::OnFocus;
    bool OnFocus();
    // Makes the proxy's scene the active one, installing its lightmaps when it was not; false when the scene
    // is not loaded.
    bool OnActive();
    bool SetCameraActive(bool active);
    void SetLightsActive(bool active);
    void SetShadowActive(bool active);
    // Adds or removes a layer from the camera's culling mask; an unknown layer is reported and changes
    // nothing.
    void SetCullingMask(const std::string& layer, bool active);
    // Keeps pld and, once, the scene's current lightmaps.
    void SaveLightmap(engine::Component* pld);
    // Installs the kept lightmaps (the longer list's length, gaps empty), the lightmap switcher and the
    // probes.
    void SetLightmap();
    void SetTODCurTime(const std::string& key);
    // Starts the blend to the next time of day; progress gets each frame's factor, callback the key point it
    // ends on. False when there is no controller or it cannot blend.
    bool TODTransition(KeyPointCallback callback, ProgressCallback progress);
    void StopTOD();
    void OnTODTransEnd(const std::shared_ptr<TODKeyPoint>& point);
    // The lookup texture of the volume's bloom.
    void ChangeLUT(engine::Texture* lut);

    engine::Ref<engine::Node> activeRoot;
    engine::Ref<engine::Node> inactiveRoot;
    engine::Ref<engine::Node> afkRoot;
    engine::Ref<engine::Camera> sceneProxyCamera;
    std::vector<engine::Ref<engine::Light>> lights;
    engine::Ref<engine::Volume> m_Volume;
    engine::Ref<engine::Component> Shadow;  // the rendering library's virtual light camera
    std::vector<engine::Ref<engine::Texture>> lightmapDir;
    std::vector<engine::Ref<engine::Texture>> lightmapColor;
    engine::Ref<engine::Component> prefabLightmapData;  // per-renderer lightmap data, also an IApplyLightmap
    engine::Ref<engine::Component> qvLightProbes;       // the rendering library's probe set
    engine::Ref<Velvane::StreamingMap::TOD::TODController> todCtrl;

  private:
    QV_DESCRIBE_FRIEND(SceneProxy)
    void SetVolumeActive(bool active);

    bool isFocus_ = true;  // a scene is current as authored
};

// Scene files give the name, the camera, the lights, the volume and the time-of-day controller.
constexpr auto qvDescribeFields(SceneProxy*) {
    return std::make_tuple(engine::MakeField("sceneName", &SceneProxy::sceneName),
                           engine::MakeField("sceneProxyCamera", &SceneProxy::sceneProxyCamera),
                           engine::MakeField("lights", &SceneProxy::lights),
                           engine::MakeField("m_Volume", &SceneProxy::m_Volume),
                           engine::MakeField("Shadow", &SceneProxy::Shadow),
                           engine::MakeField("todCtrl", &SceneProxy::todCtrl));
}
constexpr const char* qvDescribeName(SceneProxy*) {
    return "SceneProxy";
}

}  // namespace QV::NR
