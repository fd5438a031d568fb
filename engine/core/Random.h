#pragma once
// The engine's process-wide pseudo-random numbers. Thread-safe; seeded from the system at first use, and by
// tests that need a repeatable sequence.

#include <cstdint>

namespace engine {

class Random {
  public:
    // An int in [minInclusive, maxExclusive); minInclusive when the range is empty (max <= min).
    static int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive]; minInclusive when max <= min.
    static float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    static float Value() { return Range(0.0f, 1.0f); }
    // Restarts the sequence: the same seed gives the same numbers (in one build).
    static void Seed(uint32_t seed);
};

}  // namespace engine
