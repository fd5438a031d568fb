/*
 * Checks the shared random source: repeatable sequences after a seed, the bounds of integer and
 * float ranges, and drawing from several threads. Integer ranges leave out their maximum, while
 * float ranges may reach it. The generator is static state, so the tests seed it before draws
 * whose sequence or spread matters.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <set>
#include <thread>
#include <vector>

namespace engine {
namespace {

std::vector<int> Draw(int count, int min, int max) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(Random::Range(min, max));
    return out;
}

TEST(RandomTest, SameSeedRepeatsTheSequence) {
    Random::Seed(42);
    const std::vector<int> first = Draw(50, 0, 1000000);
    Random::Seed(42);
    EXPECT_EQ(first, Draw(50, 0, 1000000));
    Random::Seed(43);
    EXPECT_NE(first, Draw(50, 0, 1000000));
}

TEST(RandomTest, RangeIncludesTheMinimumAndExcludesTheMaximum) {
    struct Case {
        int min, max;
    };
    // The last range spans more than an int can hold, so working out its width as max - min in int
    // would overflow.
    const Case cases[] = {{0, 1}, {1, 4}, {-5, 5}, {100, 1000}, {0, INT_MAX}, {INT_MIN, INT_MAX}};
    Random::Seed(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        for (int value : Draw(2000, c.min, c.max)) {
            ASSERT_GE(value, c.min);
            ASSERT_LT(value, c.max);
        }
    }
    // A small range is covered whole: no value is left out.
    const std::vector<int> kinds = Draw(1000, 1, 4);
    EXPECT_EQ((std::set<int>{1, 2, 3}), std::set<int>(kinds.begin(), kinds.end()));
}

TEST(RandomTest, EmptyRangeGivesTheMinimum) {
    EXPECT_EQ(5, Random::Range(5, 5));
    // A reversed range counts as empty too and gives its first argument, not the smaller of the
    // two.
    EXPECT_EQ(7, Random::Range(7, 3));
}

TEST(RandomTest, FloatRangeStaysInsideItsClosedBoundsAndRepeats) {
    struct Case {
        float min, max;
    };
    // Near 1e6 neighbouring floats lie 0.0625 apart, so the last range holds just 17 values and
    // rounding could easily step past a bound.
    const Case cases[] = {{0.0f, 1.0f}, {0.0f, 50.0f}, {-2.5f, 2.5f}, {1e6f, 1e6f + 1.0f}};
    Random::Seed(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "]");
        // Each starts at the opposite end, so the first draw already replaces both or equals one.
        float low = c.max, high = c.min;
        for (int i = 0; i < 2000; ++i) {
            const float v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // Spread over the range, not stuck at one end.
        EXPECT_LT(low, c.min + (c.max - c.min) * 0.1f);
        EXPECT_GT(high, c.max - (c.max - c.min) * 0.1f);
    }
    EXPECT_EQ(3.0f, Random::Range(3.0f, 3.0f));
    EXPECT_EQ(3.0f, Random::Range(3.0f, -1.0f));
    Random::Seed(5);
    const float a = Random::Value(), b = Random::Value();
    Random::Seed(5);
    // Exact equality is meant: the same seed must give the very same floats, in the same order.
    EXPECT_EQ(a, Random::Value());
    EXPECT_EQ(b, Random::Value());
}

TEST(RandomTest, ManyThreadsDrawAtOnce) {
    // Threads count bad values here, and the one assertion runs after they have joined. Six values
    // from -3 to 2 are allowed.
    std::atomic<int> outOfRange{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                const int v = Random::Range(-3, 3);
                if (v < -3 || v >= 3) ++outOfRange;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, outOfRange.load());
}

}  // namespace
}  // namespace engine
