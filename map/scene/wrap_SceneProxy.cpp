// How scripts see the scene and room proxies. A proxy crosses as its own type, so the scene loader's
// handles show the whole class.
#include <functional>
#include <memory>
#include <string>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "frame/objects/SceneProxy.h"
#include "map/scene/RoomProxy.h"
#include "map/scene/SceneProxy.h"
#include "map/wrap_Map.h"

namespace QV {

// Registers the proxies' script names with the given environment. The frame's class comes first,
// since the map's class names it as its base; both use one script name, so scripts see a single
// type.
void WrapSceneProxies(binding::LuaEnv& env) {
    using NR::SceneProxy;
    using KeyPoint = std::shared_ptr<SceneProxy::TODKeyPoint>;
    // The frame binds its stand-in under the same name; the map's class extends it.
    binding::ClassBinder<QV::SceneProxy>(env, "QV.NR.SceneProxy")
        .Property("sceneName", &QV::SceneProxy::sceneName);
    // OnFocus is bound through a lambda because the class also brings in the engine's OnFocus, and
    // a plain member pointer would be ambiguous. TODTransition needs one as well, to adapt the
    // script's callback type. SetVolumeActive is private and is reached only through the focus
    // methods.
    binding::ClassBinder<SceneProxy>(env, "QV.NR.SceneProxy")
        .Base<QV::SceneProxy>()
        .Property("activeRoot", &SceneProxy::activeRoot)
        .Property("inactiveRoot", &SceneProxy::inactiveRoot)
        .Property("afkRoot", &SceneProxy::afkRoot)
        .Property("sceneProxyCamera", &SceneProxy::sceneProxyCamera)
        .Property("lights", &SceneProxy::lights)
        .Property("m_Volume", &SceneProxy::m_Volume)
        .Property("Shadow", &SceneProxy::Shadow)
        .Property("lightmapDir", &SceneProxy::lightmapDir)
        .Property("lightmapColor", &SceneProxy::lightmapColor)
        .Property("prefabLightmapData", &SceneProxy::prefabLightmapData)
        .Property("qvLightProbes", &SceneProxy::qvLightProbes)
        .Property("todCtrl", &SceneProxy::todCtrl)
        .Method("CustomInit", &SceneProxy::CustomInit)
        .Method("CreateSceneProxyRoots", &SceneProxy::CreateSceneProxyRoots)
        .Method("CreateRootObject", &SceneProxy::CreateRootObject)
        .Method("CreateGameObject", &SceneProxy::CreateGameObject)
        .Method("Focus", &SceneProxy::Focus)
        .Method("IsFocus", &SceneProxy::IsFocus)
        .Method("OnFocus", [](SceneProxy& p) { return p.OnFocus(); })
        .Method("OnActive", &SceneProxy::OnActive)
        .Method("SetCameraActive", &SceneProxy::SetCameraActive)
        .Method("SetLightsActive", &SceneProxy::SetLightsActive)
        .Method("SetShadowActive", &SceneProxy::SetShadowActive)
        .Method("SetCullingMask", &SceneProxy::SetCullingMask)
        .Method("SaveLightmap", &SceneProxy::SaveLightmap)
        .Method("SetLightmap", &SceneProxy::SetLightmap)
        .Method("SetTODCurTime", &SceneProxy::SetTODCurTime)
        .Method(
            "TODTransition",
            [](SceneProxy& p, std::function<void(KeyPoint)> callback, std::function<void(float)> progress) {
                // Stays empty when the script gives no callback. Wrapping an empty function would
                // make a non-empty one, which would pass TODTransition's test and then throw when
                // called.
                SceneProxy::KeyPointCallback onEnd;
                // The script's function takes its key point by value, so it receives its own
                // shared pointer and can keep the point after the call.
                if (callback)
                    onEnd = [callback = std::move(callback)](const KeyPoint& point) { callback(point); };
                // progress needs no such care: TODTransition tests it inside its own wrapper
                // before each call. The result tells the script whether a blend was accepted; on
                // false neither function is stored.
                return p.TODTransition(std::move(onEnd), std::move(progress));
            })
        .Method("StopTOD", &SceneProxy::StopTOD)
        .Method("OnTODTransEnd", &SceneProxy::OnTODTransEnd)
        .Method("ChangeLUT", &SceneProxy::ChangeLUT);
    using NR::RoomProxy;
    // None of these names is overloaded, so plain member pointers suffice. OnCreate and the saved
    // lighting are not bound; Focus looks the lighting up itself when it is still unset.
    binding::ClassBinder<RoomProxy>(env, "QV.NR.RoomProxy")
        .Property("cam", &RoomProxy::cam)
        .Property("roomName", &RoomProxy::roomName)
        .Method("Focus", &RoomProxy::Focus)
        .Method("LooseFocus", &RoomProxy::LooseFocus)
        .Method("SetActive", &RoomProxy::SetActive)
        .Method("IsActive", &RoomProxy::IsActive)
        .Method("SetOffset", &RoomProxy::SetOffset)
        .Method("SetCullingMask", &RoomProxy::SetCullingMask);
}

}  // namespace QV
