/*
 * Turns press, release and click events plus a frame update into single click, double click and
 * long press callbacks. A press stamps its time and starts the hold, OnUpdate measures the hold,
 * and the release decides whether two presses make a pair. The click event then runs the single
 * click, queues it or drops it. It has to follow the release of the same press, because it reads
 * the isDoubleClick flag and the hold time left there. A press time of zero means that no press is
 * recorded.
 */
#include "widgets/input/ClickButtonExtension.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/core/Time.h"
#include "engine/ui/Input.h"

namespace QV::NR {

namespace {
// A copy runs, so a callback may replace itself while it runs.
void Run(const ClickButtonExtension::Callback& callback) {
    if (!callback) return;
    ClickButtonExtension::Callback call = callback;
    call();
}

glm::vec3 PointerNow() {
    const glm::vec2 p = engine::Input::MousePosition();
    return {p.x, p.y, 0.0f};
}

// The engine's vector equality: closer than 1e-5.
bool SamePoint(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    // Compares squared lengths, so no root is needed: 1e-10 is 1e-5 squared.
    return glm::dot(d, d) < 1e-10f;
}
}  // namespace

double ClickButtonExtension::Now() const {
    // Each half of the clock falls back by itself, so a Clock with one function set takes the
    // other from the engine.
    return clock_.now ? clock_.now() : engine::Time::UnscaledTime();
}

double ClickButtonExtension::FrameDelta() const {
    return clock_.frameDelta ? clock_.frameDelta() : engine::Time::UnscaledDeltaTime();
}

void ClickButtonExtension::AddClickBtnAction(Callback callback) {
    // An empty callback leaves the earlier one in place, so this cannot be used to clear it.
    if (callback) clickCalllback = std::move(callback);
}

void ClickButtonExtension::AddLongClickBtnAction(Callback callback, bool isOnce, int shortAudio,
                                                 int longAudio) {
    if (callback) {
        longCalllback = std::move(callback);
        shortClickAudio = shortAudio;
        longClickAudio = longAudio;
    }
    // Taken even with an empty callback, so such a call still switches the action already set
    // between once and repeating.
    isOnes = isOnce;
}

void ClickButtonExtension::AddDoubleClickBtnAction(Callback callback, int audioAssetID) {
    if (!callback) return;
    doubleCallkback = std::move(callback);
    // The same field that AddLongClickBtnAction writes; the later call wins.
    shortClickAudio = audioAssetID;
}

void ClickButtonExtension::AddLongClickUpAction(Callback callback) {
    if (callback) longClickUpCallback = std::move(callback);
}

void ClickButtonExtension::AddLongPressDownAction(Callback callback) {
    if (callback) longStartCallback = std::move(callback);
}

void ClickButtonExtension::RemoveDoubleClickAction() {
    // dobleClickInterval keeps its value, so single clicks stay delayed after this.
    doubleCallkback = nullptr;
    shortClickAudio = 0;
}

void ClickButtonExtension::RemoveAllAction() {
    // Queued clicks are not dropped here; when due, they run whatever click callback is set by
    // then, or nothing.
    longCalllback = doubleCallkback = clickCalllback = launcAction = longClickUpCallback = nullptr;
    shortClickAudio = longClickAudio = 0;
}

void ClickButtonExtension::OnPointerDown(engine::PointerEventData&) {
    OnPointerDown();
}

void ClickButtonExtension::OnPointerDown() {
    mousePoint = PointerNow();
    isDown = true;
    curDownTime = 0.0f;
    // launcAction is the armed copy of the long action. A once-only action empties it when it
    // fires, and the next press arms it again here.
    if (!launcAction) launcAction = longCalllback;
    // The first press of a possible pair fills the first time, the next one the second, until
    // ClearPressTimes starts over.
    if (firstTimeFloat <= 0.0001)
        firstTimeFloat = Now();
    else
        secondTimeFloat = Now();
}

void ClickButtonExtension::OnUpdate() {
    if (!pendingClicks_.empty()) {
        // Read once for the whole loop. The search restarts from the front after each click,
        // because the callback may have changed the vector and left its iterators invalid.
        const double now = Now();
        // Taken off before each runs: a click may schedule or cancel others.
        for (auto due = std::find_if(pendingClicks_.begin(), pendingClicks_.end(),
                                     [now](double t) { return t <= now; });
             due != pendingClicks_.end(); due = std::find_if(pendingClicks_.begin(), pendingClicks_.end(),
                                                             [now](double t) { return t <= now; })) {
            pendingClicks_.erase(due);
            OnClick();
        }
    }
    // Comes after the queue, since a delayed click falls due while the button is up.
    if (!isDown) return;
    const auto dt = static_cast<float>(FrameDelta());
    curDownTime += dt;
    curlongInterval += dt;
    if (curDownTime >= delayStart && !isLongDown) {
        // Both flags are set before the callback, so a release handled inside it already counts as
        // the end of a long press.
        isLongDown = true;
        isRunLongClickUpCallback = true;
        Run(longStartCallback);
        if (!isLongDown) return;  // the callback handled a release
    }
    if (curDownTime < delayStart && !isLongDown) return;
    // With delayStart 0.1, delay 1.0 and longInterval 0.5 a fresh hold fires at about 1.1 s, then
    // about every 0.5 s. With longInterval 0 it fires at every update from then on.
    if (curDownTime >= delay + delayStart && curlongInterval >= longInterval && launcAction) {
        curlongInterval = 0.0f;
        Callback action = launcAction;
        // State is settled before the action runs: the times are cleared so this hold cannot be
        // half of a double click, and the local copy survives launcAction being emptied.
        ClearPressTimes();
        if (isOnes) launcAction = nullptr;
        action();
    }
}

void ClickButtonExtension::OnPointerUp(engine::PointerEventData&) {
    OnPointerUp();
}

void ClickButtonExtension::OnPointerUp() {
    // Saved first, because the flag is reset before the callback and the test below still needs
    // it.
    const bool wasLong = isLongDown;
    isDown = false;
    isLongDown = false;
    if (isRunLongClickUpCallback) {
        // Lowered before the call, so a release raised from inside the callback does not run it
        // again.
        isRunLongClickUpCallback = false;
        Run(longClickUpCallback);
    }
    // A press that became long is no half of a double click, whether or not a long action cleared its time.
    if (wasLong) {
        ClearPressTimes();
        return;
    }
    // A pointer that moved between press and release breaks the pair; one pixel is already far
    // beyond the tolerance.
    if (!SamePoint(PointerNow(), mousePoint)) {
        ClearPressTimes();
        return;
    }
    if (firstTimeFloat > 0.0 && secondTimeFloat != 0.0) {
        // With an interval of 0.3, presses at 10.0 and 10.2 are 0.2 apart and run the double
        // click.
        if (secondTimeFloat - firstTimeFloat < dobleClickInterval) Run(doubleCallkback);
        ClearPressTimes();
        isDoubleClick = true;
    }
}

void ClickButtonExtension::OnPointerClick(engine::PointerEventData&) {
    // curDownTime still holds the length of the finished press, as it is reset at the next press
    // and not at the release.
    if (curDownTime >= delay) return;
    if (isDoubleClick) {
        // Drops the queued click of the first press, so the double click stands in for both single
        // clicks.
        pendingClicks_.clear();
        isDoubleClick = false;
        return;
    }
    if (dobleClickInterval > 0.0f) {
        // With an interval of 0.3 a click at 10.05 falls due at 10.35, which leaves time for a
        // second press to cancel it.
        pendingClicks_.push_back(Now() + dobleClickInterval);
        return;
    }
    Run(clickCalllback);
    ClearPressTimes();
}

void ClickButtonExtension::OnClick() {
    Run(clickCalllback);
    // The wait is over, so the next press begins a new pair.
    ClearPressTimes();
}

void ClickButtonExtension::OnDestroy() {
    longCalllback = longStartCallback = longClickUpCallback = clickCalllback = launcAction = doubleCallkback =
        nullptr;
    pendingClicks_.clear();
}

}  // namespace QV::NR
