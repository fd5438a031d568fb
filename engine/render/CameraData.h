#pragma once
// The render pipeline's record of one camera: base or overlay, which renderer draws it, the overlays stacked
// on a base camera, the volume layers that affect it and the textures it asks for. And the audio listener,
// a marker here: nothing is heard. Main thread only.

#include <algorithm>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"

namespace engine {

enum class CameraRenderType { Base = 0, Overlay = 1 };
enum class AntialiasingMode {
    None = 0,
    FastApproximateAntialiasing = 1,
    SubpixelMorphologicalAntiAliasing = 2
};
enum class AntialiasingQuality { Low = 0, Medium = 1, High = 2 };

class CameraRenderData : public Component {
  public:
    CameraRenderType renderType = CameraRenderType::Base;
    int rendererIndex = -1;  // -1: the pipeline's default renderer
    int volumeLayerMask = 1;
    bool requiresColorTexture = false;
    bool requiresDepthTexture = false;
    AntialiasingMode antialiasing = AntialiasingMode::None;
    AntialiasingQuality antialiasingQuality = AntialiasingQuality::High;

    // Overlay cameras drawn after this base camera, in order. Destroyed ones read as empty entries.
    std::vector<Ref<Camera>>& CameraStack() { return cameraStack_; }
    // Removes every entry of camera (and no other).
    void RemoveFromStack(const Camera* camera) {
        std::erase_if(cameraStack_, [camera](const Ref<Camera>& c) { return c.Get() == camera; });
    }

  private:
    std::vector<Ref<Camera>> cameraStack_;
};

class AudioListener : public Component {};

}  // namespace engine
