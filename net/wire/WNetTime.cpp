/*
 * Answers time readings from the standard clocks, or from a fake clock while one is installed. The
 * fake's constructor publishes its address in one shared atomic pointer and its destructor
 * withdraws it; both readings load that pointer first on each call.
 */
#include "net/wire/WNetTime.h"

#include <cassert>
#include <chrono>

namespace QV::WNet {

namespace {

std::atomic<WNetFakeClock*> fakeClock{nullptr};

std::chrono::steady_clock::time_point Origin() {
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}

}  // namespace

double WNetTime::Now() {
    if (const WNetFakeClock* fake = fakeClock.load(std::memory_order_acquire)) {
        return fake->Now();
    }
    // Taken before the second clock reading: on the first call the reverse order could give a
    // result below zero.
    const auto origin = Origin();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

std::int64_t WNetTime::ClientNowSeconds() {
    if (const WNetFakeClock* fake = fakeClock.load(std::memory_order_acquire)) {
        return static_cast<std::int64_t>(fake->WallSeconds());  // toward zero, like the real reading
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

WNetFakeClock::WNetFakeClock(double nowSeconds, double wallSecondsSinceEpoch)
    : now_(nowSeconds), wall_(wallSecondsSinceEpoch) {
    WNetFakeClock* expected = nullptr;
    const bool installed = fakeClock.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
    assert(installed && "only one WNetFakeClock at a time");
    (void)installed;
}

WNetFakeClock::~WNetFakeClock() {
    WNetFakeClock* expected = this;
    // Clears the pointer only if it still names this clock, so one that failed to install leaves
    // the installed one in place.
    fakeClock.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void WNetFakeClock::Advance(double seconds) {
    // One writer at a time in tests, but readers on other threads: plain atomic read-modify-write.
    double now = now_.load();
    // A failed exchange reloads now, so the sum is rebuilt from the latest value.
    while (!now_.compare_exchange_weak(now, now + seconds)) {
    }
    double wall = wall_.load();
    while (!wall_.compare_exchange_weak(wall, wall + seconds)) {
    }
}

}  // namespace QV::WNet
