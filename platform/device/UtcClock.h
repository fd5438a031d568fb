#pragma once
// The current UTC time as the device facts read it (the install-once identifier's tick count). Tests set a
// fixed time. Any thread.

#include <chrono>
#include <cstdint>
#include <functional>

namespace QV::NativeCore {

class UtcClock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint Now();
    // Empty: the system clock again.
    static void Set(std::function<TimePoint()> now);
    // 100-nanosecond units since 0001-01-01T00:00:00Z.
    static int64_t Ticks(TimePoint time);
};

}  // namespace QV::NativeCore
