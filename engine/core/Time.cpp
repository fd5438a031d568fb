/*
 * Gives real time in seconds from a replaceable clock: the steady clock by default, or a FakeClock
 * while one lives.
 */
#include "engine/core/Time.h"

#include <cassert>
#include <chrono>

namespace engine {

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    // Fixed by the first call, so time counts from there.
    static const auto origin = steady_clock::now();
    return duration<double>(steady_clock::now() - origin).count();
}

Time::Clock& RealClock() {
    static Time::Clock clock;
    return clock;
}

FakeClock* activeFake = nullptr;

}  // namespace

double Time::RealtimeSinceStartup() {
    const Clock& clock = RealClock();
    return clock ? clock() : SteadySeconds();
}

void Time::SetRealClock(Clock clock) {
    RealClock() = std::move(clock);
}

FakeClock::FakeClock() {
    assert(activeFake == nullptr && "one fake clock at a time");
    activeFake = this;
    // The clock captures this object, so the destructor must uninstall it.
    Time::SetRealClock([this] { return now_; });
}

FakeClock::~FakeClock() {
    activeFake = nullptr;
    Time::SetRealClock({});
}

}  // namespace engine
