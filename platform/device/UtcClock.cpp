/*
 * Serves the current time from one replaceable source shared by all threads, and turns a time
 * point into 100-nanosecond ticks counted from year 1.
 */
#include "platform/device/UtcClock.h"

#include <mutex>
#include <utility>

namespace QV::NativeCore {

namespace {

// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000;

std::mutex clockMutex;
std::function<UtcClock::TimePoint()> clock;  // guarded by clockMutex; empty: the system clock

}  // namespace

UtcClock::TimePoint UtcClock::Now() {
    std::function<TimePoint()> now;
    {
        std::lock_guard lock(clockMutex);
        // The copy is called after the lock is gone, so a source that itself calls Now or Set
        // cannot deadlock.
        now = clock;
    }
    return now ? now() : std::chrono::system_clock::now();
}

void UtcClock::Set(std::function<TimePoint()> now) {
    std::lock_guard lock(clockMutex);
    clock = std::move(now);
}

int64_t UtcClock::Ticks(TimePoint time) {
    using Ticks100ns = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    // One second after the epoch gives 621355968010000000.
    return kUnixEpochTicks + std::chrono::duration_cast<Ticks100ns>(time.time_since_epoch()).count();
}

}  // namespace QV::NativeCore
