/*
 * Hands the engine-wide camera, lights, volume, light camera and lightmaps to one scene and
 * switches its parts off when it loses focus. Focus(true) goes through OnFocus to OnActive, which
 * activates the scene and installs lightmaps before anything is switched on. Losing focus leaves
 * the active scene and its lightmaps in place until another proxy replaces them. Rendering
 * features are reached through hooks that may be empty, in which case that step is skipped.
 * Time-of-day blends run in the controller and report back through callbacks set here.
 */
#include "map/scene/SceneProxy.h"

#include <algorithm>
#include <utility>

#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/render/Physics.h"
#include "map/scene/CullingMask.h"
#include "map/support/MapRenderHooks.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {

namespace {

using TMapEdit::MapRenderHooks;
using Velvane::StreamingMap::TOD::TODController;

}  // namespace

// References already set are kept, but the light list is rebuilt on each call. Call it while the
// proxy's own scene is active, because OnActive later finds the scene by the name taken here.
void SceneProxy::CustomInit() {
    engine::Node* node = GetNode();
    if (!sceneProxyCamera) sceneProxyCamera = node->GetComponentInChildren<engine::Camera>(true);
    sceneName = engine::Scenes::ActiveSceneName();
    lights.clear();
    for (engine::Light* light : node->GetComponentsInChildren<engine::Light>(true))
        lights.emplace_back(light);
    if (!m_Volume) m_Volume = node->GetComponentInChildren<engine::Volume>(true);
}

void SceneProxy::CreateSceneProxyRoots() {
    activeRoot = CreateRootObject("activeRoot");
    inactiveRoot = CreateRootObject("inactiveRoot");
    afkRoot = CreateRootObject("afkRoot");
    // World positions, so the proxy's own place does not shift the three roots.
    activeRoot->GetTransform().SetPosition({0.0f, 0.0f, 0.0f});
    inactiveRoot->GetTransform().SetPosition({0.0f, -1000.0f, 0.0f});
    afkRoot->GetTransform().SetPosition({0.0f, 1000.0f, 0.0f});
}

engine::Node* SceneProxy::CreateRootObject(const std::string& name) {
    engine::Node* node = engine::Node::Create(name, GetNode());
    node->SetLayer(engine::LayerMask::NameToLayer("Scene"));
    node->GetTransform().SetPosition({0.0f, 0.0f, 0.0f});
    return node;
}

engine::Node* SceneProxy::CreateGameObject(const std::string& name) {
    engine::Node* node = engine::Node::Create(name, GetNode());
    node->GetTransform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    return node;
}

bool SceneProxy::Focus(bool focus) {
    // isFocus_ starts out true, so a first Focus(true) returns here without running any step;
    // OnFocus runs them regardless of the flag.
    if (isFocus_ == focus) return true;
    isFocus_ = focus;
    engine::Log::Info(std::string("[SceneProxy:Focus] SetFocus: ") + (focus ? "True" : "False") +
                      "  scene: " + sceneName);
    if (focus) return OnFocus();
    // Only the camera decides the result; the other parts are switched off even when there is
    // none.
    const bool result = SetCameraActive(false);
    SetLightsActive(false);
    SetVolumeActive(false);
    SetShadowActive(false);
    StopTOD();
    return result;
}

bool SceneProxy::OnFocus() {
    // An unloaded scene stops here, before its camera or lights are touched.
    if (!OnActive()) return false;
    const bool result = SetCameraActive(true);
    SetLightsActive(true);
    SetVolumeActive(true);
    SetShadowActive(true);
    // Runs even when Shadow is unset, and then passes null.
    if (const auto& hook = MapRenderHooks::Current().setCurrentLightCamera) hook(Shadow.Get());
    return result;
}

bool SceneProxy::OnActive() {
    const engine::SceneInfo scene = engine::Scenes::GetSceneByName(sceneName);
    if (scene.handle == 0) return false;
    // Lightmaps are installed only on a real change of scene; refocusing the scene that is already
    // active keeps the current ones.
    if (engine::Scenes::ActiveSceneHandle() != scene.handle) {
        engine::Scenes::SetActiveScene(sceneName);
        SetLightmap();
    }
    return true;
}

bool SceneProxy::SetCameraActive(bool active) {
    engine::Camera* camera = sceneProxyCamera.Get();
    if (camera == nullptr) return false;
    engine::Node* node = camera->GetNode();
    // A node already in the wanted state keeps its tag, and the page camera is not stacked again.
    if (node->ActiveSelf() == active) return true;
    if (active) {
        node->SetTag("MainCamera");
        node->SetActive(true);
        PageRoot::Instance()->SetUICameraAsOverlay();
    } else {
        node->SetTag("Untagged");
        node->SetActive(false);
    }
    return true;
}

void SceneProxy::SetLightsActive(bool active) {
    for (const auto& light : lights)
        if (light) light->SetEnabled(active);
}

void SceneProxy::SetVolumeActive(bool active) {
    if (m_Volume) m_Volume->SetEnabled(active);
}

void SceneProxy::SetShadowActive(bool active) {
    if (!Shadow) return;
    if (const auto& hook = MapRenderHooks::Current().setLightCameraActive) hook(*Shadow, active);
}

void SceneProxy::SetCullingMask(const std::string& layer, bool active) {
    if (engine::Camera* camera = sceneProxyCamera.Get())
        detail::ChangeCullingMask(*camera, layer, active, "SceneProxy");
}

void SceneProxy::SaveLightmap(engine::Component* pld) {
    prefabLightmapData = pld;
    // pld is replaced on each call, but once lightmapDir holds a texture both lists stay as first
    // captured.
    if (!lightmapDir.empty()) return;
    lightmapDir.clear();
    lightmapColor.clear();
    for (const engine::LightmapData& data : engine::LightmapSettings::Lightmaps()) {
        if (data.lightmapDir) lightmapDir.push_back(data.lightmapDir);
        if (data.lightmapColor) lightmapColor.push_back(data.lightmapColor);
    }
}

void SceneProxy::SetLightmap() {
    // Three colour maps and two direction maps give three entries, the last without a direction
    // map.
    const size_t count = std::max(lightmapColor.size(), lightmapDir.size());
    std::vector<engine::LightmapData> lightmaps(count);
    for (size_t i = 0; i < count; ++i) {
        if (i < lightmapColor.size()) lightmaps[i].lightmapColor = lightmapColor[i];
        if (i < lightmapDir.size()) lightmaps[i].lightmapDir = lightmapDir[i];
    }
    engine::LightmapSettings::SetLightmaps(std::move(lightmaps));
    const MapRenderHooks& hooks = MapRenderHooks::Current();
    if (todCtrl) todCtrl->SetApplyLightmapItem(prefabLightmapData.Get());
    if (prefabLightmapData && hooks.loadLightmapData) hooks.loadLightmapData(*prefabLightmapData);
    if (qvLightProbes && hooks.activeQVLightProbe) hooks.activeQVLightProbe(*qvLightProbes);
}

void SceneProxy::SetTODCurTime(const std::string& key) {
    if (todCtrl) todCtrl->StartTODFromFirst(key);
}

bool SceneProxy::TODTransition(KeyPointCallback callback, ProgressCallback progress) {
    TODController* tod = todCtrl.Get();
    if (tod == nullptr || !tod->EnterNextTOD()) return false;
    // The blend this call asked for is the next one the controller enters. A running blend ends first and
    // its end comes here too: that one only sets the lookup texture, so this blend keeps its callbacks.
    const int ownBlend = tod->TransitionsEntered() + 1;
    // The handlers outlive this call, so they hold references and check them instead of relying on
    // raw pointers.
    engine::Ref<SceneProxy> self(this);
    engine::Ref<TODController> controller(tod);
    tod->SetTransProgressCallback([progress = std::move(progress)](float t) {
        if (progress) progress(t);
    });
    // Read between the two setters: the finish setter below is counted on to raise the version by
    // one. If it stands at 7 here, the handlers are this call's own while it reads 8.
    const int ownVersion = tod->CallbacksVersion() + 1;
    tod->SetTransitionFinishCallback([self, controller, ownBlend, ownVersion, callback = std::move(callback)](
                                         const std::shared_ptr<TODKeyPoint>& point) {
        if (point && self) self->ChangeLUT(point->Lut.Get());
        TODController* tod = controller.Get();
        // With four blends entered at the call, ownBlend is 5: an end seen at count 4 stops here,
        // one at 5 reaches the callback.
        if (tod == nullptr || tod->TransitionsEntered() < ownBlend) return;
        if (callback) callback(point);
        // Cleared only while they are still the ones this call set.
        if (tod->CallbacksVersion() == ownVersion) {
            // The finish handler is cleared last, since that may destroy this lambda; nothing
            // captured is read afterwards.
            tod->SetTransProgressCallback(nullptr);
            tod->SetTransitionFinishCallback(nullptr);
        }
    });
    return true;
}

void SceneProxy::StopTOD() {
    if (todCtrl) todCtrl->ForceFinishTransition();
}

void SceneProxy::OnTODTransEnd(const std::shared_ptr<TODKeyPoint>& point) {
    if (point) ChangeLUT(point->Lut.Get());
}

// Does nothing without a volume, a hook or a bloom parameter. A null lut is stored like any other
// value.
void SceneProxy::ChangeLUT(engine::Texture* lut) {
    if (!m_Volume) return;
    const auto& hook = MapRenderHooks::Current().bloomLut;
    if (!hook) return;
    if (engine::VolumeParameter* parameter = hook(*m_Volume)) {
        parameter->overrideState = true;
        parameter->textureValue = lut;
    }
}

}  // namespace QV::NR
