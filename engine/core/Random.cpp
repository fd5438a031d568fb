#include "engine/core/Random.h"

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

void Random::Seed(uint32_t seed) {
    Source& source = State();
    std::lock_guard lock(source.mutex);
    source.engine.seed(seed);
}

}  // namespace engine
