/*
 * Names three progress states with fixed values, stored in one byte.
 */
#pragma once

#include <cstdint>

namespace QVFramework {

enum class TaskStatus : uint8_t { Todo = 0, Doing = 1, Done = 2 };

}  // namespace QVFramework
