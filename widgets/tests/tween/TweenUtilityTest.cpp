// The scripts' tween utility: guarded callbacks, set-up and the move with a script callback.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "widgets/tween/TweenUtility.h"

namespace QV::NR {
namespace {

using engine::TweenCallback;

// Captures the log while the console is silent, because several tests throw on purpose and count
// the error lines that follow. The player provides the current tween engine, so it has to exist
// before a tween is made.
class TweenUtilityTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) player.RunFrame(0.1);
    }
    engine::TweenEngine& Tweens() { return *engine::TweenEngine::Current(); }
    engine::Player player;
    engine::LogCapture log;
};

// A callback that throws must not disturb other tweens. Pause and Play wrap the callbacks already
// set on the tween; the wrapper turns an exception into two error entries, the message and then a
// stack traceback, and both tweens still complete.
TEST_F(TweenUtilityTest, ThrowingCompletionAfterPauseAndPlayLogsTwoLines) {
    engine::Node* a = engine::Node::Create("a");
    engine::Node* b = engine::Node::Create("b");
    auto failing = Tweens().LocalMove(a, {1, 0, 0}, 0.5f);
    bool ran = false;
    // Set before Pause, so that the call below finds it and wraps it.
    failing->On(TweenCallback::Complete, [&] {
        ran = true;
        throw std::runtime_error("completion broke");
    });
    auto other = Tweens().LocalMove(b, {1, 0, 0}, 1.0f);
    TweenUtility::Pause(failing);
    TweenUtility::Play(failing);
    Run(20);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(failing->IsComplete());
    EXPECT_TRUE(other->IsComplete());
    const auto lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(engine::LogType::Error, lines[0].type);
    EXPECT_NE(std::string::npos, lines[0].text.find("completion broke"));
    EXPECT_EQ(engine::LogType::Error, lines[1].type);
    EXPECT_NE(std::string::npos, lines[1].text.find("stack traceback"));
}

// Wrapping marks a callback and is not repeated while the mark stands. The version numbers prove
// it: they stay the same through ten more rounds, where wrapping again would have replaced the
// callback each time.
TEST_F(TweenUtilityTest, EachCallbackIsWrappedOnce) {
    auto tween = Tweens().LocalMove(engine::Node::Create("n"), {1, 0, 0}, 1.0f);
    int completes = 0;
    tween->On(TweenCallback::Complete, [&] { ++completes; });
    TweenUtility::Pause(tween);
    const TweenCallback kinds[] = {TweenCallback::Complete, TweenCallback::Kill, TweenCallback::Pause,
                                   TweenCallback::Play};
    uint32_t versions[4];
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(tween->CallbackMarked(kinds[i]));
        versions[i] = tween->CallbackVersion(kinds[i]);
    }
    for (int i = 0; i < 10; ++i) {
        TweenUtility::Play(tween);
        TweenUtility::Pause(tween);
    }
    TweenUtility::Play(tween);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(versions[i], tween->CallbackVersion(kinds[i]));
    // A callback set afterwards is wrapped at the next call.
    tween->On(TweenCallback::Kill, [] { throw std::runtime_error("kill broke"); });
    // Setting a callback clears its mark, which is how the utility notices that the new one still
    // needs wrapping.
    EXPECT_FALSE(tween->CallbackMarked(TweenCallback::Kill));
    // Kill wraps before it kills, so the exception thrown by the fresh callback ends up in the log
    // as two error entries and does not reach the test. The completion callback does not run.
    TweenUtility::Kill(tween);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(0, completes);
    EXPECT_EQ(2u, log.Count(engine::LogType::Error));
}

// Each Init kills the tweens in flight and replaces the capacities, so a second call counts in
// full. Tween handles from before an Init are inactive afterwards.
TEST_F(TweenUtilityTest, InitClearsAndSetsCapacities) {
    auto tween = Tweens().LocalMove(engine::Node::Create("n"), {1, 0, 0}, 1.0f);
    TweenUtility::Init(500, 50);
    EXPECT_FALSE(tween->IsActive());
    tween = Tweens().LocalMove(engine::Node::Create("m"), {1, 0, 0}, 1.0f);
    TweenUtility::Init(800, 60);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(800, Tweens().Options().tweenersCapacity);
    EXPECT_EQ(60, Tweens().Options().sequencesCapacity);
    EXPECT_TRUE(Tweens().Options().safeMode);
}

TEST_F(TweenUtilityTest, PlayerMoveIsLinearInWorldSpace) {
    engine::Node* parent = engine::Node::Create("parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    engine::Node* child = engine::Node::Create("child", parent);
    // The child starts at world x 10 because of its parent, and halfway to 20 is 15. Were the
    // target taken as local, the child would stand at world x 20 by now. The empty callback is
    // accepted without an error.
    TweenUtility::PlayerMove(child, {20, 0, 0}, 1.0f, {});
    Run(5);
    EXPECT_NEAR(15.0f, child->GetTransform().Position().x, 1e-4f);
    int calls = 0;
    // Ten frames are twice the length of this move, enough to show that its callback runs once and
    // is not repeated.
    TweenUtility::PlayerMove(child, {0, 0, 0}, 0.5f, [&] { ++calls; });
    Run(10);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0u, log.Count(engine::LogType::Error));
}

}  // namespace
}  // namespace QV::NR
