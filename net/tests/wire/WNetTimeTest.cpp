/*
 * Checks the time source under a fake clock, which replaces the real one for as long as the object
 * lives, and against the system clock.
 */
#include "net/wire/WNetTime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using QV::WNet::WNetFakeClock;
using QV::WNet::WNetTime;

TEST(WNetTimeTest, ClientSecondsAreTruncatedWallSeconds) {
    WNetFakeClock clock(0.0, 125.75);  // 1970-01-01 00:02:05.75 UTC
    EXPECT_EQ(125, WNetTime::ClientNowSeconds());
    clock.SetWallSeconds(59.0);
    EXPECT_EQ(59, WNetTime::ClientNowSeconds());
    // Advance has to move the wall time as well: 59.0 + 0.999 = 59.999, which still truncates to
    // 59 where rounding would give 60.
    clock.Advance(0.999);
    EXPECT_EQ(59, WNetTime::ClientNowSeconds());
}

TEST(WNetTimeTest, FakeClockDrivesNowWhileItLives) {
    {
        WNetFakeClock clock(10.0);
        EXPECT_EQ(10.0, WNetTime::Now());
        clock.Advance(2.5);
        EXPECT_EQ(12.5, WNetTime::Now());
    }
    // The fake clock ended with the inner block; had its last value stayed behind, 12.5 would fail
    // the bound below.
    const double real = WNetTime::Now();
    EXPECT_LT(real, 10.0);  // the real clock counts from its first reading, in this process
}

TEST(WNetTimeTest, RealClocksAreMonotonicAndNearTheSystemTime) {
    double last = WNetTime::Now();
    for (int i = 0; i < 1000; ++i) {
        const double now = WNetTime::Now();
        ASSERT_GE(now, last);
        last = now;
    }
    const auto system =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(static_cast<double>(system), static_cast<double>(WNetTime::ClientNowSeconds()), 2.0);
}

}  // namespace
