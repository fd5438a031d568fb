#pragma once

#include "frame/foundation/StartTaskStatus.h"

namespace QVFramework {

// Runs one task of a TaskPool at a time. The pool owns the task; the agent holds it from Start to Reset.
template <typename T>
class ITaskAgent {
  public:
    virtual ~ITaskAgent() = default;
    // The current task, null when idle.
    virtual T* Task() const = 0;
    virtual void Initialize() = 0;
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Shutdown() = 0;
    virtual StartTaskStatus Start(T* task) = 0;
    // Drops the current task.
    virtual void Reset() = 0;
};

}  // namespace QVFramework
