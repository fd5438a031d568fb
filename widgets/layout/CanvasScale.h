#pragma once
// Scales a canvas from a reference resolution, matching width on screens taller than the reference and
// height otherwise, and tells the shaders the reference size as "_CanvasSize". Main thread only.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/CanvasParts.h"

namespace QV::NR {

class CanvasScale : public engine::Component {
  public:
    engine::Ref<engine::CanvasScaler> canvasScaler;  // added to the object when unset
    float initWidth = 0.0f;
    float initHeight = 0.0f;

    void OnStart() override;
};
QV_DESCRIBE(CanvasScale, canvasScaler, initWidth, initHeight)

}  // namespace QV::NR
