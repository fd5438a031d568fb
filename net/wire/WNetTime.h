#pragma once

#include <atomic>
#include <cstdint>

namespace QV::WNet {

// The connection library's clock. Both readings may be taken from any thread.
class WNetTime {
  public:
    // Seconds since the clock was first read, from the monotonic counter.
    static double Now();
    // Whole seconds since 1970-01-01 00:00 UTC from the wall clock, truncated.
    static std::int64_t ClientNowSeconds();
};

// A hand-driven clock for tests: while it lives, WNetTime reads it instead of the real clocks. One at a
// time; it must outlive every thread that reads WNetTime while it is installed. Advancing it while other
// threads read is safe.
class WNetFakeClock {
  public:
    explicit WNetFakeClock(double nowSeconds = 0.0, double wallSecondsSinceEpoch = 0.0);
    ~WNetFakeClock();
    WNetFakeClock(const WNetFakeClock&) = delete;
    WNetFakeClock& operator=(const WNetFakeClock&) = delete;

    // Moves both the monotonic and the wall reading forward.
    void Advance(double seconds);
    void SetWallSeconds(double secondsSinceEpoch) { wall_.store(secondsSinceEpoch); }

    double Now() const { return now_.load(); }
    double WallSeconds() const { return wall_.load(); }

  private:
    std::atomic<double> now_;
    std::atomic<double> wall_;
};

}  // namespace QV::WNet
