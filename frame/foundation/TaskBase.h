/*
 * Holds what a pool needs to queue, find and finish one task, and returns to its default state
 * through Clear() so that a reused object carries nothing over.
 */
#pragma once
// Base of the tasks a TaskPool runs; pooled through ReferencePool.

#include <any>
#include <cstdint>
#include <string>

#include "frame/foundation/IReference.h"

namespace QVFramework {

class TaskBase : public IReference {
  public:
    // Call this before TaskPool::AddTask, which reads the priority once to pick the place in the
    // queue; a later change does not move the task.
    void Initialize(int32_t serialId, std::string tag, int32_t priority, std::any userData) {
        m_SerialId = serialId;
        m_Tag = std::move(tag);
        m_Priority = priority;
        m_UserData = std::move(userData);
        m_Done = false;
    }

    int32_t SerialId() const { return m_SerialId; }
    const std::string& Tag() const { return m_Tag; }
    int32_t Priority() const { return m_Priority; }
    const std::any& UserData() const { return m_UserData; }
    bool Done() const { return m_Done; }
    void SetDone(bool done) { m_Done = done; }

    virtual std::string Description() const { return {}; }

    // Derived tasks clear their own state and call this.
    void Clear() override {
        m_SerialId = 0;
        m_Tag.clear();
        m_Priority = 0;
        // Destroys the held value now, so a task idle in the pool does not keep it alive.
        m_UserData.reset();
        m_Done = false;
    }

  protected:
    TaskBase() = default;

  private:
    int32_t m_SerialId = 0;
    std::string m_Tag;
    int32_t m_Priority = 0;
    std::any m_UserData;
    bool m_Done = false;
};

}  // namespace QVFramework
