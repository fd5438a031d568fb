/*
 * Runs tween calls and their callbacks inside a catch-all that logs instead of letting exceptions
 * out. Pause, Play and Kill first pass the tween through Rebuild, which wraps its callbacks with
 * PackageCallBack, and then act on it. Failures in the call or in a wrapped callback end in
 * LogException.
 */
#include "widgets/tween/TweenUtility.h"

#include <stdexcept>
#include <utility>

#include "binding/LuaException.h"
#include "engine/anim/Tween.h"
#include "engine/core/ExceptionText.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

namespace {

// The slots Rebuild wraps; callbacks in other slots, such as Start or Update, stay as they were
// set.
constexpr engine::TweenCallback kGuarded[] = {engine::TweenCallback::Complete, engine::TweenCallback::Kill,
                                              engine::TweenCallback::Pause, engine::TweenCallback::Play};

// Takes the step by value, so a callback that replaces its own slot while running still runs on
// its own copy.
template <typename Step>
void Guarded(Step step) {
    try {
        step();
    } catch (...) {
        TweenUtility::LogException(std::current_exception());
    }
}

}  // namespace

// Rethrows to sort by type: a script exception brings its own traceback, anything else gets a
// fixed second line.
void TweenUtility::LogException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const binding::LuaException& e) {
        QVLog::Error(e.Message());
        QVLog::Error(e.Traceback().empty() ? "stack traceback: (none)" : e.Traceback());
    } catch (...) {
        QVLog::Error(engine::ExceptionText(error));
        QVLog::Error("stack traceback: (native code)");
    }
}

void TweenUtility::Init(int tweenersCapacity, int sequencesCapacity) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    if (tweens == nullptr) return;
    // Existing tweens are cleared before the new options apply.
    tweens->Clear();
    engine::TweenOptions options;
    options.recycle = true;
    options.safeMode = true;
    options.logErrorsOnly = true;
    options.tweenersCapacity = tweenersCapacity;
    options.sequencesCapacity = sequencesCapacity;
    tweens->Init(options);
}

void TweenUtility::PlayerMove(engine::Node* transform, glm::vec3 target, float time,
                              std::function<void()> onComplete) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    if (tweens == nullptr || transform == nullptr) return;
    auto tween = tweens->Move(transform, target, time);
    tween->SetEase(engine::Ease::Linear);
    // The final true marks the callback as wrapped, so a later Rebuild does not wrap it again.
    tween->On(
        engine::TweenCallback::Complete,
        [fn = std::move(onComplete)] {
            if (fn) Guarded(fn);
        },
        true);
}

std::function<void()> TweenUtility::PackageCallBack(std::function<void()> callback) {
    return [fn = std::move(callback)] {
        if (fn) Guarded(fn);
    };
}

void TweenUtility::Rebuild(const std::shared_ptr<engine::Tween>& tween) {
    if (!tween) return;
    for (engine::TweenCallback which : kGuarded) {
        if (tween->CallbackMarked(which)) continue;
        // An empty slot gets a wrapper too, which does nothing when called.
        tween->On(which, PackageCallBack(tween->Callback(which)), true);
    }
}

void TweenUtility::Pause(const std::shared_ptr<engine::Tween>& tween) {
    Guarded([&] {
        // Wrapped before the pause, so a callback fired by the pause itself is already guarded.
        Rebuild(tween);
        if (tween) tween->Pause();
    });
}

void TweenUtility::Play(const std::shared_ptr<engine::Tween>& tween) {
    Guarded([&] {
        Rebuild(tween);
        if (tween) tween->Play();
    });
}

void TweenUtility::Kill(const std::shared_ptr<engine::Tween>& tween) {
    Guarded([&] {
        Rebuild(tween);
        if (tween) tween->Kill();
    });
}

}  // namespace QV::NR
