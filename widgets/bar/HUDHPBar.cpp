/*
 * Shows a change of health as a front bar that is set at once and a back bar that follows in equal
 * steps. SetValue works out the step and restarts the ticker; OnUpdate then adds the step once a
 * frame until the ticker reaches the frame count. Values are read from the front bar, and a
 * missing front bar reads as 0. HUDSkill separately reports the size of its canvas.
 */
#include "widgets/bar/HUDHPBar.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

int HUDHPBar::Frames() const {
    if (lerpFrame >= 0) return lerpFrame;
    QVLog::Warning("HUDHPBar: lerpFrame below 0 counts as 0");
    return 0;
}

float HUDHPBar::value() const {
    MoveProgressBar* front = frontSlider.Get();
    return front != nullptr ? front->value() : 0.0f;
}

void HUDHPBar::SetValue(float v) {
    MoveProgressBar* front = frontSlider.Get();
    MoveProgressBar* back = backSlider.Get();
    if (front != nullptr) front->SetValue(v);
    const int frames = Frames();
    if (frames == 0) {
        if (back != nullptr) back->SetValue(v);
        lerpTicker = 0;
        return;
    }
    lerpTicker = 0;
    // From a back value of 100 to 70 over 10 frames the step is -3. It starts from where the back
    // bar stands now, so a second hit in mid-trail heads for the newer value.
    step = (v - (back != nullptr ? back->value() : 0.0f)) / static_cast<float>(frames);
}

void HUDHPBar::SetDirectValue(float v) {
    if (MoveProgressBar* back = backSlider.Get()) back->SetValue(v);
    if (MoveProgressBar* front = frontSlider.Get()) front->SetValue(v);
}

float HUDHPBar::maxValue() const {
    MoveProgressBar* front = frontSlider.Get();
    return front != nullptr ? front->maxValue() : 0.0f;
}

void HUDHPBar::SetMaxValue(float v) {
    MoveProgressBar* back = backSlider.Get();
    MoveProgressBar* front = frontSlider.Get();
    // Limits go before values: MoveProgressBar clamps to its current limits, so filling first
    // would cut the value off at the old maximum.
    if (back != nullptr) back->SetMaxValue(v);
    if (front != nullptr) front->SetMaxValue(v);
    if (!isFirstInit) return;
    // A fresh bar starts full.
    if (back != nullptr) back->SetValue(v);
    if (front != nullptr) front->SetValue(v);
    isFirstInit = false;
}

float HUDHPBar::minValue() const {
    MoveProgressBar* front = frontSlider.Get();
    return front != nullptr ? front->minValue() : 0.0f;
}

void HUDHPBar::SetMinValue(float v) {
    if (MoveProgressBar* back = backSlider.Get()) back->SetMinValue(v);
    if (MoveProgressBar* front = frontSlider.Get()) front->SetMinValue(v);
}

void HUDHPBar::OnUpdate() {
    // Repeats the clamp of Frames() without its warning, which would otherwise be logged on each
    // update.
    const int frames = lerpFrame < 0 ? 0 : lerpFrame;
    if (lerpTicker >= frames) return;
    MoveProgressBar* back = backSlider.Get();
    if (back == nullptr) return;
    back->SetValue(back->value() + step);
    lerpTicker += 1;
    // Lands exactly on the front value, whatever the float steps summed to.
    if (lerpTicker == frames) back->SetValue(value());
}

glm::vec3 HUDSkill::CanvasSizeDelta() const {
    engine::Canvas* canvas = HUDCanvas.Get();
    const engine::RectTransform* rect =
        canvas != nullptr ? engine::RectTransform::Of(canvas->GetNode()) : nullptr;
    if (rect == nullptr) return glm::vec3(0.0f);
    const engine::Rect r = rect->GetRect();
    return {r.width, r.height, 0.0f};
}

}  // namespace QV::NR
