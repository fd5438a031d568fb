#pragma once
// The few rendering operations the map calls, installed by the rendering library at start-up; each does
// nothing while unset. The components they take are the rendering library's (probe sets, lightmap data, light
// cameras), held by the map as plain components. Main thread only.

#include <functional>
#include <span>

namespace engine {
class Component;
class Node;
class Volume;
struct VolumeParameter;
}  // namespace engine

namespace QV::TMapEdit {

class TrickBase;

struct MapRenderHooks {
    // A trick was created: when it carries a probe-lighting component and the scene has a virtual light
    // camera, the probe's factor takes the camera's intensity.
    std::function<void(TrickBase&)> applyProbeIntensity;

    // A probe set's working coefficients (its data's lerpSHCoefficients): 27 floats per probe in the data's
    // probe order, written in place, valid until the set changes its data. Empty when the set has no data.
    std::function<std::span<float>(engine::Component& probes)> lerpSHCoefficients;
    // Makes a global probe set the current one (ActiveQVLightProbe).
    std::function<void(engine::Component& probes)> activeQVLightProbe;
    // Per-renderer lightmap data take their lightmap indices and offsets (LoadLightmapData).
    std::function<void(engine::Component& lightmapData)> loadLightmapData;
    // A room's saved lighting: the component on the room's object (null when there is none), and installing
    // it (SetUp: lightmaps, per-renderer data, fog).
    std::function<engine::Component*(engine::Node& room)> roomLightingOf;
    std::function<void(engine::Component& roomLighting)> setUpRoomLighting;
    // The light camera every shadow pass renders from (ShadowMapVirtualCamera.CurrentInstance); null clears
    // it.
    std::function<void(engine::Component* lightCamera)> setCurrentLightCamera;
    // Switches a light camera on or off.
    std::function<void(engine::Component& lightCamera, bool active)> setLightCameraActive;
    // The lookup-texture parameter of the bloom component of a volume's profile; null when it has none.
    std::function<engine::VolumeParameter*(engine::Volume& volume)> bloomLut;

    static MapRenderHooks& Current();
};

}  // namespace QV::TMapEdit
