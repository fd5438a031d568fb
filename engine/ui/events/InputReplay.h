#pragma once
// Plays a block of the installed pointer script through engine::Input: a step of frame n is applied at the
// start of the n-th frame after the frame that called Replay (0: the next one), before that frame's updates,
// so what it does depends on frames, never on how fast they run. One block plays at a time; starting one
// stops the one playing. Main thread only.

#include <memory>
#include <string>

#include "engine/ui/events/InputScript.h"

namespace engine {

class InputReplay {
  public:
    // The script blocks are taken from (qvclient --input); replaces the one installed before.
    static void Install(std::shared_ptr<const InputScript> script);
    static void Uninstall();
    static bool Installed();

    // Starts the block in the current frame loop. False, with a warning logged, when no script is installed,
    // it has no such block or no frame loop runs.
    static bool Replay(const std::string& name);
    // A block is under way in the current frame loop.
    static bool IsReplaying();
    static void Stop();
};

}  // namespace engine
