/*
 * Checks named calls that a component schedules to run after a delay in real time. The tests drive
 * a fake clock and a player frame by frame, then look at which handlers ran and whether a name is
 * still pending. Calls belong to a host and a name together, so cancelling or destroying one host
 * leaves the others alone.
 */
#include "engine/core/DelayedCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"

namespace engine {
namespace {

class Host : public Component {};

class DelayedCallTest : public testing::Test {
  protected:
    Host* MakeHost() { return Node::Create("host")->AddComponent<Host>(); }
    // One frame of `seconds` real time, the game clock scaled as set.
    void Step(double seconds) {
        // The clock moves first, so the frame that follows already sees the new real time.
        clock.Advance(seconds);
        player.RunFrame(seconds);
    }
    FakeClock clock;
    Player player;
};

TEST_F(DelayedCallTest, RunsOnceAfterRealDelayEvenWhenTimeScaleIsZero) {
    Time::SetTimeScale(0.0);
    Host* host = MakeHost();
    int calls = 0;
    Invoke(*host, "Tick", 1.0, [&] { ++calls; });
    EXPECT_TRUE(IsInvoking(*host, "Tick"));
    for (int i = 0; i < 9; ++i) Step(0.1);
    EXPECT_EQ(0, calls);
    // Ten additions of 0.1 give slightly less than 1.0 in floating point, so a second step makes
    // sure the delay has passed.
    Step(0.1);
    Step(0.1);
    EXPECT_EQ(1, calls);
    for (int i = 0; i < 20; ++i) Step(0.1);
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(IsInvoking(*host, "Tick"));
    Time::SetTimeScale(1.0);
}

TEST_F(DelayedCallTest, CancelDropsOnlyTheNamedCallsOfThatHost) {
    Host* a = MakeHost();
    Host* b = MakeHost();
    std::vector<std::string> ran;
    Invoke(*a, "X", 0.5, [&] { ran.push_back("a.X"); });
    // The same name on the same host adds a second call instead of replacing the first; one cancel
    // drops both.
    Invoke(*a, "X", 0.7, [&] { ran.push_back("a.X2"); });
    Invoke(*a, "Y", 0.5, [&] { ran.push_back("a.Y"); });
    Invoke(*b, "X", 0.5, [&] { ran.push_back("b.X"); });
    CancelInvoke(*a, "X");
    EXPECT_FALSE(IsInvoking(*a, "X"));
    for (int i = 0; i < 10; ++i) Step(0.1);
    EXPECT_EQ((std::vector<std::string>{"a.Y", "b.X"}), ran);
}

TEST_F(DelayedCallTest, CallMayCancelItselfAndScheduleItsNameAgain) {
    Host* host = MakeHost();
    int calls = 0;
    // Captures itself by reference to schedule itself again, so it must outlive the frames below.
    std::function<void()> handler = [&] {
        ++calls;
        CancelInvoke(*host, "Retry");
        if (calls < 3) Invoke(*host, "Retry", 0.5, handler);
    };
    Invoke(*host, "Retry", 0.5, handler);
    for (int i = 0; i < 30; ++i) Step(0.1);
    EXPECT_EQ(3, calls);
    EXPECT_FALSE(IsInvoking(*host, "Retry"));
}

TEST_F(DelayedCallTest, DestroyedHostNeverGetsItsCall) {
    Host* host = MakeHost();
    bool called = false;
    Invoke(*host, "Late", 0.2, [&] { called = true; });
    Destroy(host->GetNode());
    for (int i = 0; i < 5; ++i) Step(0.1);
    EXPECT_FALSE(called);
    Host* next = MakeHost();  // may reuse the address
    EXPECT_FALSE(IsInvoking(*next, "Late"));
}

}  // namespace
}  // namespace engine
