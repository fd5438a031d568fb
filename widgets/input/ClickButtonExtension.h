#pragma once
// Tells a single click, a double click and a long press apart on one object: a press-start callback once the
// press is held delayStart, a long action from delay + delayStart on (repeating every longInterval, or once
// per press), a callback at the release of a long press, and the double click, which delays the single click
// by dobleClickInterval. Everything, the delayed single click included, runs on one unscaled clock, so a
// paused game (time scale 0) still gets its clicks. Main thread only.

#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class ClickButtonExtension : public engine::Component,
                             public engine::IPointerUpHandler,
                             public engine::IPointerDownHandler,
                             public engine::IPointerClickHandler {
  public:
    using Callback = std::function<void()>;
    // Unscaled seconds: the time now and the length of the frame under way. The engine's by default.
    struct Clock {
        std::function<double()> now;
        std::function<double()> frameDelta;
    };

    float delayStart = 0.1f;
    float delay = 1.0f;
    float dobleClickInterval = 0.0f;
    float longInterval = 0.0f;

    void AddClickBtnAction(Callback callback);
    void AddLongClickBtnAction(Callback callback, bool isOnce, int shortAudio, int longAudio);
    void SetLongInterval(float interval) { longInterval = interval; }
    void AddDoubleClickBtnAction(Callback callback, int audioAssetID);
    void AddLongClickUpAction(Callback callback);
    void AddLongPressDownAction(Callback callback);
    const Callback& GetClickAction() const { return clickCalllback; }
    void RemoveDoubleClickAction();
    // Keeps the press-start callback.
    void RemoveAllAction();

    // The event data is not read: the press takes the input system's pointer position.
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerDown();
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerUp();
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerExit() {}
    // The delayed single click.
    void OnClick();

    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Delayed single clicks not yet run.
    int PendingClicks() const { return static_cast<int>(pendingClicks_.size()); }

    // Read by scripts and tests.
    bool isDown = false;
    bool isLongDown = false;
    bool isRunLongClickUpCallback = false;
    float curDownTime = 0.0f;
    float curlongInterval = 0.0f;
    bool isOnes = false;
    double firstTimeFloat = 0.0, secondTimeFloat = 0.0;
    glm::vec3 mousePoint{0.0f};
    bool isDoubleClick = false;
    int shortClickAudio = 0, longClickAudio = 0;  // kept for the scripts; nothing plays them

    Callback longCalllback, longStartCallback, longClickUpCallback, clickCalllback, launcAction,
        doubleCallkback;

    void OnUpdate() override;
    void OnDestroy() override;

  private:
    double Now() const;
    double FrameDelta() const;
    void ClearPressTimes() { firstTimeFloat = secondTimeFloat = 0.0; }

    Clock clock_;
    std::vector<double> pendingClicks_;  // due times of delayed single clicks, on clock_
};
QV_DESCRIBE(ClickButtonExtension, delayStart, delay, dobleClickInterval, longInterval)

}  // namespace QV::NR
