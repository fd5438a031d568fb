/*
 * Checks that a curve interpolates between its keys with their tangents, holds the end values
 * outside them, and keeps its keys in time order.
 */
#include "engine/anim/AnimationCurve.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(AnimationCurveTest, HermiteBetweenKeysAndClampedOutside) {
    // 0 → 1 over 0..1 with flat tangents: the smoothstep; a slope-1 line with matching tangents is exact.
    const AnimationCurve smooth({{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
    const AnimationCurve line = AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 4.0f);
    // Out of order on purpose: the constructor sorts.
    const AnimationCurve threeKeys(
        {{2.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 0.0f, 0.0f}});
    struct Case {
        const AnimationCurve* curve;
        float time;
        float expected;
    };
    // The smooth curve follows 3t² - 2t³, so 0.25 gives 0.1875 - 0.03125 = 0.15625. Halfway from
    // 10 down to 0 with flat tangents gives 5.
    const Case cases[] = {
        {&smooth, -1.0f, 0.0f},   {&smooth, 0.25f, 0.15625f}, {&smooth, 0.5f, 0.5f},
        {&smooth, 2.0f, 1.0f},    {&line, 0.5f, 1.0f},        {&line, 1.5f, 3.0f},
        {&line, 9.0f, 4.0f},      {&threeKeys, 1.0f, 10.0f},  {&threeKeys, 1.5f, 5.0f},
        {&threeKeys, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(c.expected, c.curve->Evaluate(c.time), 1e-5f);
    }
    // A curve without keys evaluates to 0.
    EXPECT_EQ(0.0f, AnimationCurve().Evaluate(0.5f));
}

TEST(AnimationCurveTest, AddKeyKeepsTimeOrder) {
    AnimationCurve curve;
    // The later key goes in first; once sorted, the two form a line of slope 2, which is 1 at 0.5.
    curve.AddKey({1.0f, 2.0f, 2.0f, 2.0f});
    curve.AddKey({0.0f, 0.0f, 2.0f, 2.0f});
    EXPECT_NEAR(1.0f, curve.Evaluate(0.5f), 1e-5f);
}

}  // namespace
}  // namespace engine
