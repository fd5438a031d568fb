/*
 * Checks coroutine routines that components start and the player resumes during its frames. A
 * routine runs up to its first wait inside StartRoutine, and later steps come from RunFrame once
 * the awaited frame, time, condition or nested routine is reached. Small routines report through
 * pointers to locals of the test, so those locals must outlive the routines. The remaining tests
 * cover how stopping or destroying a host ends its routines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"

namespace engine {
namespace {

class Host : public Component {};

Routine Steps(std::vector<std::string>* out) {
    out->push_back("first");
    co_await NextFrame{};
    out->push_back("second");
    co_await NextFrame{};
    out->push_back("third");
}

Routine WaitScaled(bool* done, double seconds) {
    co_await WaitSeconds{seconds};
    *done = true;
}

Routine WaitReal(bool* done, double seconds) {
    co_await WaitRealSeconds{seconds};
    *done = true;
}

Routine Counter(int* count) {
    for (;;) {
        // Counts before waiting, so the count is already 1 when StartRoutine returns and grows by
        // one with each frame.
        ++*count;
        co_await NextFrame{};
    }
}

class RoutineTest : public testing::Test {
  protected:
    Host* MakeHost(const char* name = "host") { return Node::Create(name)->AddComponent<Host>(); }
    // Declared before the player, so it is destroyed after it.
    FakeClock clock;
    Player player;
};

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOnePerFrame) {
    std::vector<std::string> out;
    RoutineHandle handle = MakeHost()->StartRoutine(Steps(&out));
    EXPECT_EQ(std::vector<std::string>{"first"}, out);
    player.RunFrame(0.1);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), out);
    EXPECT_FALSE(handle.IsDone());
    player.RunFrame(0.1);
    EXPECT_EQ(3u, out.size());
    // The third step falls off the end of the coroutine, so the handle is done in that same frame,
    // not one later.
    EXPECT_TRUE(handle.IsDone());
}

TEST_F(RoutineTest, ScaledAndRealWaitsFollowTheirClocks) {
    struct Case {
        double timeScale;
        bool scaledDoneAfterOneSecond;
        bool realDoneAfterOneSecond;
    };
    const Case cases[] = {
        {1.0, true, true},
        {0.0, false, true},  // a stopped game clock still lets real waits end
        {2.0, true, true},
        {0.25, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeScale);
        Time::SetTimeScale(c.timeScale);
        Host* host = MakeHost();
        bool scaled = false, real = false;
        // Ten frames give about 1.0 s of real time, and a wait of 0.9 s leaves room for rounding.
        // At scale 0.25 the game clock reaches only about 0.25 s, so the scaled wait is still
        // pending.
        host->StartRoutine(WaitScaled(&scaled, 0.9));
        host->StartRoutine(WaitReal(&real, 0.9));
        for (int i = 0; i < 10; ++i) {
            // Real waits need the fake clock moved, while scaled waits go by the length given to
            // RunFrame; the next test never advances the clock.
            clock.Advance(0.1);
            player.RunFrame(0.1);
        }
        EXPECT_EQ(c.scaledDoneAfterOneSecond, scaled);
        EXPECT_EQ(c.realDoneAfterOneSecond, real);
        // A scaled wait may still be pending and holds a pointer to a local of this loop pass. The
        // empty frame carries out the destruction and ends that routine before the local goes
        // away.
        Destroy(host->GetNode());
        player.RunFrame(0.0);
    }
    Time::SetTimeScale(1.0);
}

TEST_F(RoutineTest, DoubleTimeScaleHalvesScaledWait) {
    Time::SetTimeScale(2.0);
    bool done = false;
    MakeHost()->StartRoutine(WaitScaled(&done, 1.0));
    // Four frames at double scale make 0.8 s of game time, short of the 1.0 s wait; the fifth
    // reaches it.
    for (int i = 0; i < 4; ++i) player.RunFrame(0.1);
    EXPECT_FALSE(done);
    player.RunFrame(0.1);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, WaitUntilResumesWhenConditionHolds) {
    bool flag = false, done = false;
    // Takes the pointers as parameters, which are copied into the coroutine frame; captures would
    // stay in the lambda object instead.
    auto routine = [](bool* flag, bool* done) -> Routine {
        co_await WaitUntil{[flag] { return *flag; }};
        *done = true;
    };
    MakeHost()->StartRoutine(routine(&flag, &done));
    player.RunFrame(0.1);
    EXPECT_FALSE(done);
    flag = true;
    player.RunFrame(0.1);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, NestedRoutineRunsToEndBeforeOuterGoesOn) {
    std::vector<std::string> out;
    auto outer = [](std::vector<std::string>* out) -> Routine {
        out->push_back("outer-begin");
        co_await Steps(out);
        out->push_back("outer-end");
    };
    MakeHost()->StartRoutine(outer(&out));
    EXPECT_EQ((std::vector<std::string>{"outer-begin", "first"}), out);
    // More frames than the two waits need, which also shows that nothing runs twice.
    for (int i = 0; i < 4; ++i) player.RunFrame(0.1);
    EXPECT_EQ((std::vector<std::string>{"outer-begin", "first", "second", "third", "outer-end"}), out);
}

TEST_F(RoutineTest, StopAllAffectsOneHostAndLaterStartsRun) {
    Host* a = MakeHost("a");
    Host* b = MakeHost("b");
    int countA = 0, countB = 0, countLate = 0;
    a->StartRoutine(Counter(&countA));
    b->StartRoutine(Counter(&countB));
    // Ends only what a has running now. Its first counter stays at 1, from the step inside
    // StartRoutine, while the one started next reaches 3 after two frames, like b's.
    a->StopAllRoutines();
    a->StartRoutine(Counter(&countLate));
    player.RunFrame(0.1);
    player.RunFrame(0.1);
    EXPECT_EQ(1, countA);
    EXPECT_EQ(3, countB);
    EXPECT_EQ(3, countLate);
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsItSafely) {
    Host* host = MakeHost();
    int after = 0;
    auto selfStopping = [](Host* host, int* after) -> Routine {
        co_await NextFrame{};
        // The routine is running at this point, and destroying a coroutine that is not suspended
        // is undefined behaviour. It goes on to its next wait and is never resumed from there.
        host->StopAllRoutines();
        co_await NextFrame{};
        ++*after;
    };
    host->StartRoutine(selfStopping(host, &after));
    for (int i = 0; i < 3; ++i) player.RunFrame(0.1);
    EXPECT_EQ(0, after);
    EXPECT_EQ(0u, player.Routines().RunningCount());
}

TEST_F(RoutineTest, DestroyingHostEndsItsRoutines) {
    Host* host = MakeHost();
    int count = 0;
    RoutineHandle handle = host->StartRoutine(Counter(&count));
    Destroy(host->GetNode());
    player.RunFrame(0.1);
    player.RunFrame(0.1);
    EXPECT_TRUE(handle.IsDone());
    // One count comes from the start and at most one from the frame in which the host is
    // destroyed.
    EXPECT_LE(count, 2);
    const int frozen = count;
    player.RunFrame(0.1);
    EXPECT_EQ(frozen, count);
}

// Records the moments of one frame, so an end-of-frame routine can be placed among them.
class MomentLog : public Component {
  public:
    // Must be set before the first frame, since both moments write through it unchecked.
    std::vector<std::string>* out = nullptr;
    void OnUpdate() override { out->push_back("update"); }
    void OnLateStep() override { out->push_back("late"); }
};

Routine EndOfFrames(std::vector<std::string>* out) {
    co_await WaitForEndOfFrame{};
    out->push_back("end");
    co_await WaitForEndOfFrame{};
    out->push_back("end again");
}

TEST_F(RoutineTest, EndOfFrameResumesAfterTheLateStepOfTheSameFrame) {
    std::vector<std::string> out;
    auto* log = Node::Create("log")->AddComponent<MomentLog>();
    log->out = &out;
    Host* host = MakeHost();
    // Gets the log's first frame out of the way, so the journal below begins with a plain update.
    player.RunFrame(0.02);
    out.clear();
    // Started before the frame's moments run (as a script call would be): it ends this frame.
    host->StartRoutine(EndOfFrames(&out));
    player.RunFrame(0.02);
    EXPECT_EQ((std::vector<std::string>{"update", "late", "end"}), out);
    player.RunFrame(0.02);
    // The second wait, begun at the end of one frame, must last until the end of the next and not
    // resume at once.
    EXPECT_EQ((std::vector<std::string>{"update", "late", "end", "update", "late", "end again"}), out);
    EXPECT_EQ(0u, player.Routines().RunningCount());
}

}  // namespace
}  // namespace engine
