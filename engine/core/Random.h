#pragma once
// The engine's process-wide pseudo-random numbers. Thread-safe; seeded from the system at first use, and by
// tests that need a repeatable sequence.

#include <cstdint>

namespace engine {

class Random {
  public:
    // An int in [minInclusive, maxExclusive); minInclusive when the range is empty (max <= min).
    static int Range(int minInclusive, int maxExclusive);
    // Restarts the sequence: the same seed gives the same numbers (in one build).
    static void Seed(uint32_t seed);
};

}  // namespace engine
