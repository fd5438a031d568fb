/*
 * A small state machine: a press starts the timer, updates advance it, and either the timer or the
 * release decides which event fires.
 */
#include "widgets/input/HoldButton.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace QV::UIFramework {

namespace {
void Debug(bool enabled, const char* line) {
    if (enabled) engine::Log::Write(engine::LogType::Log, line);
}
}  // namespace

void HoldButton::OnPointerDown(engine::PointerEventData&) {
    state = HoldState::Down;
    timer = 0.0f;
    Debug(enableDebug, "OnPointerDown");
}

void HoldButton::OnUpdate() {
    if (state != HoldState::Down) return;
    timer += static_cast<float>(engine::Time::UnscaledDeltaTime());
    // The comparison is strict: with holdTime 2.0 and frames of 0.5, the fourth update reaches 2.0
    // and waits, and the fifth fires at 2.5. Leaving Down makes it fire once per press.
    if (timer > holdTime) {
        state = HoldState::Hold;
        onHoldClick.Invoke();
        Debug(enableDebug, "Hold click");
    }
}

void HoldButton::OnPointerUp(engine::PointerEventData&) {
    if (state == HoldState::Down) {
        state = HoldState::Click;
        onClick.Invoke();
        Debug(enableDebug, "Normal click");
    }
    Debug(enableDebug, "OnPointerUp");
}

}  // namespace QV::UIFramework
