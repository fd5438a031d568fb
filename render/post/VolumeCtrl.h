#pragma once
// Lets scripts drive the radial blur of one volume: its profile's radial-blur component (added when missing)
// with the layer count, distance and centre overridden. Every operation finds the component afresh, and
// does nothing without a volume. Main thread only.

#include <memory>

#include "engine/core/Object.h"
#include "engine/render/Lighting.h"

namespace QV::NR {

class VolumeCtrl {
  public:
    // The single instance, made on first use; it lives for the process.
    static const std::shared_ptr<VolumeCtrl>& Instance();

    engine::Ref<engine::Volume> m_Volume;

    // Nothing for the volume already held; otherwise the held one's radial blur is switched off first.
    void Init(engine::Volume* volume);
    // None without a volume or profile.
    engine::VolumeComponent* radialBlur();

    void RadialBlur_Init();
    // Clears the active flag and stores layer count 0 (raised to its minimum) and distance 0.
    void RadialBlur_UnInit();
    // These two only while the component is active.
    void RadialBlur_UpdateLayerCount(int layerCount);
    void RadialBlur_UpdateLayerDis(float dist);
    // Active or not.
    void RadiaBlur_UpdateBlurCenter(float x, float y);
};

}  // namespace QV::NR
