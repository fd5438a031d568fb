/*
 * Drives a button with simulated pointer input and checks which of its actions run, in what order
 * and how long after the press. The fixture registers actions that write a name and a time into
 * one list, and the tests compare that list with what they expect. Time is counted in frames: each
 * one moves the test's own clock and then runs the player, and the button reads that clock. A test
 * holds or releases the pointer, runs enough frames for late actions to arrive, and clears the
 * list before its next round.
 */
#include "widgets/input/ClickButtonExtension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "widgets/tests/input/PointerFixture.h"

namespace QV::test {
namespace {

using NR::ClickButtonExtension;

// The frame length bounds the precision: an action can run only in a frame, so most times are
// checked to 0.011 s, one frame and a little for rounding.
constexpr double kFrame = 0.01;

// The button is pressed through the input system and the event system, 10 ms frames, on a clock the test
// keeps: it advances by the frame's length whatever the time scale.
class ClickButtonExtensionTest : public PointerFixture {
  protected:
    ClickButtonExtensionTest() {
        button = MakeGraphic("button")->AddComponent<ClickButtonExtension>();
        // The first function gives the current time and the second the length of a frame. Both
        // bypass the engine's scaled time.
        button->SetClock({[this] { return now; }, [] { return kFrame; }});
        button->AddClickBtnAction([this] { Note("click"); });
        button->AddLongPressDownAction([this] { Note("press start"); });
        button->AddLongClickUpAction([this] { Note("long up"); });
        button->AddDoubleClickBtnAction([this] { Note("double"); }, 3);
        engine::Input::SetMousePosition({40, 40});
        Frames(5);
    }
    ~ClickButtonExtensionTest() override {
        // The button's callbacks use this fixture's members, which are destroyed before those of
        // the base class. The nodes are therefore destroyed here, while calls and now still exist.
        engine::World::Current().DestroyAll();
        // The time scale is static, and one test sets it to 0.
        engine::Time::SetTimeScale(1.0);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so an action running inside the frame sees that frame's time.
            now += kFrame;
            player.RunFrame(kFrame);
        }
    }
    // Holds a press in place for `seconds`, counting the press's frame, then releases it.
    void Hold(double seconds) {
        engine::Input::PressNextFrame({40, 40});
        // The press takes effect in the next frame, so it is dated with that frame's time.
        pressedAt = now + kFrame;
        // The half guards against a quotient just below a whole number, which the cast would cut
        // down by one. Hold(0.05) runs five frames, the first at time 0 from the press, and the
        // release falls in the sixth, at 0.05.
        Frames(static_cast<int>(seconds / kFrame + 0.5));
        engine::Input::ReleaseNextFrame();
        Frames(1);
    }
    void Note(const char* what) { calls.push_back({what, now - pressedAt}); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& c : calls) names.push_back(c.what);
        return names;
    }

    struct Call {
        std::string what;
        double sincePress;  // seconds from the last press
    };
    ClickButtonExtension* button = nullptr;
    double now = 1.0;
    double pressedAt = 0.0;
    std::vector<Call> calls;
};

// A press of 0.05 s ends before the press start at 0.1 s, so it gives the click alone. At 0.6 s
// the start has been reported, and the release gives the long up and then the click in the same
// frame.
TEST_F(ClickButtonExtensionTest, AShortPressClicksAtOnceAndAHeldOneReportsItsStartItsReleaseAndTheClick) {
    Hold(0.05);
    EXPECT_EQ(std::vector<std::string>{"click"}, Names());
    EXPECT_NEAR(0.05, calls[0].sincePress, 0.011);

    calls.clear();
    Hold(0.6);
    ASSERT_EQ((std::vector<std::string>{"press start", "long up", "click"}), Names());
    EXPECT_NEAR(0.1, calls[0].sincePress, 0.011);
    EXPECT_NEAR(0.6, calls[1].sincePress, 0.011);
    EXPECT_NEAR(0.6, calls[2].sincePress, 0.011);
}

TEST_F(ClickButtonExtensionTest, TheLongActionRepeatsEveryIntervalFromDelayPlusDelayStartOrRunsOnce) {
    struct Case {
        bool once;
        std::vector<double> expected;
    };
    // The first call is due at 1.1 s and the next ones every 0.25 s. The release at 1.7 s comes
    // before the one due at 1.85 s, which leaves three calls when repeating and one when not.
    const Case cases[] = {{false, {1.1, 1.35, 1.6}}, {true, {1.1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.once ? "once" : "repeating");
        calls.clear();
        button->SetLongInterval(0.25f);
        button->AddLongClickBtnAction([this] { Note("long"); }, c.once, 1, 2);
        Hold(1.7);
        std::vector<double> longs;
        for (const Call& call : calls) {
            EXPECT_NE("click", call.what) << "a press held past delay never clicks";
            if (call.what == "long") longs.push_back(call.sincePress);
        }
        ASSERT_EQ(c.expected.size(), longs.size());
        // Two frames of tolerance here, because the start and the interval can each be late by
        // part of a frame.
        for (size_t i = 0; i < longs.size(); ++i) EXPECT_NEAR(c.expected[i], longs[i], 0.021);
        // One second is four intervals, enough for a repeat that was not stopped to show.
        Frames(100);  // nothing more after the release
        EXPECT_EQ(c.expected.size(), std::count_if(calls.begin(), calls.end(),
                                                   [](const Call& call) { return call.what == "long"; }));
    }
}

// An interval above 0 changes when a click is reported: it is held back after the release until
// the interval has passed without a second press.
TEST_F(ClickButtonExtensionTest,
       WithADoubleClickIntervalPairsGiveOneDoubleAndASinglePressClicksLaterEvenWhenPaused) {
    button->dobleClickInterval = 0.4f;
    Hold(0.05);
    // The second release comes about 0.16 s after the first, well within 0.4 s. The 60 frames that
    // follow outlast the interval, so a leftover single click would appear in the list.
    Frames(10);
    Hold(0.05);
    Frames(60);
    EXPECT_EQ(std::vector<std::string>{"double"}, Names());
    EXPECT_EQ(0, button->PendingClicks());

    // With scale 0 the game stands still, yet the click must arrive just as late as at scale 1.
    for (double scale : {1.0, 0.0}) {
        SCOPED_TRACE(scale);
        engine::Time::SetTimeScale(scale);
        calls.clear();
        Hold(0.05);
        const double released = now;
        // 0.3 s after the release is still inside the interval; the 20 frames below bring it to
        // 0.5 s.
        Frames(30);
        EXPECT_TRUE(calls.empty()) << "the single click waits for the interval";
        Frames(20);
        ASSERT_EQ(std::vector<std::string>{"click"}, Names());
        // Taking off the length of the press leaves the time since the release. With a press of
        // 0.05 s, the click is expected about 0.45 s after the press.
        EXPECT_NEAR(0.4, calls[0].sincePress - (released - pressedAt), 0.011);
    }
}

// The short press follows right after a long one, where a kept press time could make the two look
// like a pair. The list must show the long press's start and release and one click from the short
// press, with or without an interval.
TEST_F(ClickButtonExtensionTest, ALongPressWithoutALongActionIsNoHalfOfAPair) {
    for (float interval : {0.0f, 0.4f}) {
        SCOPED_TRACE(interval);
        button->dobleClickInterval = interval;
        calls.clear();
        Hold(1.5);  // past delay: no click, and no long action clears its press time
        Hold(0.05);
        Frames(60);
        EXPECT_EQ((std::vector<std::string>{"press start", "long up", "click"}), Names());
    }
}

TEST_F(ClickButtonExtensionTest, APointerThatMovedBreaksThePairAndRemoveAllKeepsThePressStart) {
    button->dobleClickInterval = 0.3f;
    engine::Input::PressNextFrame({40, 40});
    Frames(3);
    // The pointer moves 5 units and is released in the same frame. That is enough to break the
    // pair, but the press still counts as a click of its own.
    engine::Input::SetMousePosition({45, 40});
    engine::Input::ReleaseNextFrame();
    Frames(1);
    Hold(0.05);  // would pair with the first press had it not moved
    Frames(60);
    EXPECT_EQ((std::vector<std::string>{"click", "click"}), Names());

    calls.clear();
    button->RemoveAllAction();
    EXPECT_FALSE(button->GetClickAction());
    EXPECT_EQ(0, button->shortClickAudio);
    // Long enough to pass the press start at 0.1 s. The release and click actions were removed, so
    // nothing follows it.
    Hold(0.3);
    EXPECT_EQ(std::vector<std::string>{"press start"}, Names());
}

}  // namespace
}  // namespace QV::test
