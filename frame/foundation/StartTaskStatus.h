#pragma once

#include <cstdint>

namespace QVFramework {

// What an agent answers when asked to start a task.
enum class StartTaskStatus : uint8_t {
    Done = 0,          // finished at once: the task is released
    CanResume = 1,     // running: the agent keeps it
    HasToWait = 2,     // cannot start now: the task stays waiting
    UnknownError = 3,  // failed: released like Done
};

}  // namespace QVFramework
