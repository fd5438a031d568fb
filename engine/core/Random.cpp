#include "engine/core/Random.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <random>

namespace engine {

namespace {

struct Source {
    std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};  // guarded by mutex
};

Source& State() {
    static Source* source = new Source();  // never destroyed: callable from statics at exit
    return *source;
}

}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // 64-bit bounds, so [INT_MIN, INT_MAX) does not overflow.
    std::uniform_int_distribution<int64_t> distribution(minInclusive, static_cast<int64_t>(maxExclusive) - 1);
    Source& source = State();
    std::lock_guard lock(source.mutex);
    return static_cast<int>(distribution(source.engine));
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (!(maxInclusive > minInclusive)) return minInclusive;
    // The upper bound is taken into the half-open range of the distribution.
    std::uniform_real_distribution<float> distribution(
        minInclusive, std::nextafter(maxInclusive, std::numeric_limits<float>::infinity()));
    Source& source = State();
    std::unique_lock lock(source.mutex);
    const float value = distribution(source.engine);
    lock.unlock();
    return value > maxInclusive ? maxInclusive : value;
}

void Random::Seed(uint32_t seed) {
    Source& source = State();
    std::lock_guard lock(source.mutex);
    source.engine.seed(seed);
}

}  // namespace engine
