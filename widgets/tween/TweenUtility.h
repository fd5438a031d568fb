#pragma once
// The scripts' door to the frame loop's tweens: set-up, a move with a script callback at the end, and pause,
// resume and kill of a tween the scripts hold, with every callback guarded so that nothing it throws leaves
// the tween step. Failures end as two error lines: the message, then the stack trace.

#include <exception>
#include <functional>
#include <memory>

#include <glm/glm.hpp>

namespace engine {
class Node;
class Tween;
}  // namespace engine

namespace QV::NR {

class TweenUtility {
  public:
    TweenUtility() = delete;

    static void Init(int tweenersCapacity, int sequencesCapacity);
    static void PlayerMove(engine::Node* transform, glm::vec3 target, float time,
                           std::function<void()> onComplete);
    static void Pause(const std::shared_ptr<engine::Tween>& tween);
    static void Play(const std::shared_ptr<engine::Tween>& tween);
    static void Kill(const std::shared_ptr<engine::Tween>& tween);

    // Wraps the completion, kill, pause and play callbacks in PackageCallBack, each once: a callback set
    // after a wrap is wrapped at the next call.
    static void Rebuild(const std::shared_ptr<engine::Tween>& tween);
    static std::function<void()> PackageCallBack(std::function<void()> callback);
    // The two error lines of an exception.
    static void LogException(const std::exception_ptr& error);
};

}  // namespace QV::NR
