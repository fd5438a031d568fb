#pragma once
// Work that finishes on a later frame. Asynchronous requests and addressable operations post their next step
// here; the frame loop runs the queue once per frame, before start and update moments, and a synchronous wait
// runs it on the spot. Main thread only.
//
// A pass runs in rounds: a round runs what was pending when it began, and what that posts runs in the next
// round of the same pass, so a chain of steps (open a bundle, then load an asset from it) started in one
// frame completes before the next frame's updates. A pass stops after kMaxRoundsPerFrame rounds; whatever is
// left waits for the next frame.

#include <cstddef>
#include <functional>

namespace engine {

class AsyncQueue {
  public:
    static constexpr int kMaxRoundsPerFrame = 64;

    static void Post(std::function<void()> step);
    // The frame's pass (engine::Player::RunFrame calls it).
    static void RunFrame();
    // One round; false when nothing was pending. An exception thrown by a step is logged and the round goes
    // on.
    static bool RunRound();
    static size_t PendingCount();
    // Drops every pending step without running it (teardown and tests).
    static void Clear();
};

}  // namespace engine
