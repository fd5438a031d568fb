/*
 * Carries a copy of one task's data, so it stays as it was when the task later changes, finishes
 * or is reused.
 */
#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "frame/foundation/TaskStatus.h"

namespace QVFramework {

// What a TaskPool tells about one task. The default value (IsValid false) means there is no such task.
class TaskInfo {
  public:
    TaskInfo() = default;
    // Sets m_IsValid, which the default constructor leaves false. Copying a std::any copies its
    // value, so a pointer held in it still leads to the same object.
    TaskInfo(int32_t serialId, std::string tag, int32_t priority, std::any userData, TaskStatus status,
             std::string description)
        : m_IsValid(true),
          m_SerialId(serialId),
          m_Tag(std::move(tag)),
          m_Priority(priority),
          m_UserData(std::move(userData)),
          m_Status(status),
          m_Description(std::move(description)) {}

    bool IsValid() const { return m_IsValid; }
    int32_t SerialId() const { return m_SerialId; }
    const std::string& Tag() const { return m_Tag; }
    int32_t Priority() const { return m_Priority; }
    const std::any& UserData() const { return m_UserData; }
    TaskStatus Status() const { return m_Status; }
    const std::string& Description() const { return m_Description; }

  private:
    bool m_IsValid = false;
    int32_t m_SerialId = 0;
    std::string m_Tag;
    int32_t m_Priority = 0;
    std::any m_UserData;
    TaskStatus m_Status = TaskStatus::Todo;
    std::string m_Description;
};

}  // namespace QVFramework
