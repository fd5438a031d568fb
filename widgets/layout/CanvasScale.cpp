/*
 * Configures the canvas scaler once at start, from the reference size and the screen size of that
 * moment, then refreshes it.
 */
#include "widgets/layout/CanvasScale.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Screen.h"

namespace QV::NR {

void CanvasScale::OnStart() {
    if (!canvasScaler) canvasScaler = GetNode()->AddComponent<engine::CanvasScaler>();
    engine::CanvasScaler* scaler = canvasScaler.Get();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
    scaler->referenceResolution = {initWidth, initHeight};
    const float screenAspect =
        static_cast<float>(engine::Screen::Height()) / static_cast<float>(engine::Screen::Width());
    // With a 1080 x 1920 reference (1.78), a 1080 x 2400 screen (2.22) gives 0, matching width; a
    // 1536 x 2048 one (1.33) gives 1, matching height. Equal ratios give 1.
    scaler->matchWidthOrHeight = screenAspect > initHeight / initWidth ? 0.0f : 1.0f;
    scaler->Refresh();
    engine::Shader::SetGlobalVector("_CanvasSize", {initWidth, initHeight, 0.0f, 0.0f});
}

}  // namespace QV::NR
