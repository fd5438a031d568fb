#pragma once
// Frame times of the running frame loop. Written by the Player, read by everyone on the main thread.

#include <cstdint>
#include <functional>

namespace engine {

namespace detail {
struct TimeState {
    double deltaTime = 0.0;
    double time = 0.0;
    double unscaledDeltaTime = 0.0;
    double unscaledTime = 0.0;
    double timeScale = 1.0;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0.0;
    double fixedAccumulator = 0.0;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};
inline TimeState timeState;
}  // namespace detail

class Time {
  public:
    // Scaled frame delta and game time (seconds).
    static double DeltaTime() { return detail::timeState.deltaTime; }
    static double TimeSeconds() { return detail::timeState.time; }
    // Unscaled frame delta and time since the first frame.
    static double UnscaledDeltaTime() { return detail::timeState.unscaledDeltaTime; }
    static double UnscaledTime() { return detail::timeState.unscaledTime; }
    // Real time since start, read from the real-time clock (a fake one in tests).
    static double RealtimeSinceStartup();
    static double TimeScale() { return detail::timeState.timeScale; }
    static void SetTimeScale(double scale) { detail::timeState.timeScale = scale < 0.0 ? 0.0 : scale; }
    static int64_t FrameCount() { return detail::timeState.frameCount; }
    static double FixedDeltaTime() { return detail::timeState.fixedDeltaTime; }
    static void SetFixedDeltaTime(double seconds) { detail::timeState.fixedDeltaTime = seconds; }
    // True while fixed steps run: DeltaTime then reads the fixed delta.
    static bool InFixedStep() { return detail::timeState.inFixedStep; }

    // The real-time clock: seconds since an origin of its own. Empty restores the steady clock.
    using Clock = std::function<double()>;
    static void SetRealClock(Clock clock);

  private:
    friend class Player;
    static void Reset() { detail::timeState = {}; }
};

// A hand-driven real-time clock for tests; installed while alive.
class FakeClock {
  public:
    FakeClock();
    ~FakeClock();
    void Advance(double seconds) { now_ += seconds; }
    double Now() const { return now_; }

  private:
    double now_ = 0.0;
};

}  // namespace engine
