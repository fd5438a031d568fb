#pragma once
// The few rendering operations the map calls, installed by the rendering library at start-up; each does
// nothing while unset. Main thread only.

#include <functional>

namespace QV::TMapEdit {

class TrickBase;

struct MapRenderHooks {
    // A trick was created: when it carries a probe-lighting component and the scene has a virtual light
    // camera, the probe's factor takes the camera's intensity.
    std::function<void(TrickBase&)> applyProbeIntensity;

    static MapRenderHooks& Current();
};

}  // namespace QV::TMapEdit
