/*
 * Tests tweens by running player frames of known length and comparing node values with those
 * worked out by hand. A test starts tweens on the current TweenEngine, may change ease, delay,
 * loops or update type through the returned tween, then calls Run and reads the result. The cases
 * cover timing, loops, time scale, pausing and killing, failing callbacks, destroyed targets and
 * changes made from inside a callback. Time scale is static state, so the fixture sets it to 1
 * before and after each test.
 */
#include "engine/anim/Tween.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

class TweenTest : public testing::Test {
  protected:
    void SetUp() override { Time::SetTimeScale(1.0); }
    void TearDown() override { Time::SetTimeScale(1.0); }
    TweenEngine& Tweens() { return *TweenEngine::Current(); }
    // Advances the game by frames times delta seconds, one frame at a time, so callbacks and fixed
    // steps happen as they would in play.
    void Run(int frames, double delta) {
        for (int i = 0; i < frames; ++i) player.RunFrame(delta);
    }
    float X(Node* n) const { return n->GetTransform().LocalPosition().x; }
    Player player;
};

// The delay comes on top of the duration: the tween starts at 0.5 s and ends at 2.5 s. At 1.5 s it
// is halfway, at 4 of 8. Frames of 0.25 add up without rounding, which is why the event times can
// be compared as text.
TEST_F(TweenTest, DelayStartValueAndSingleCompletion) {
    Node* node = Node::Create("n");
    std::vector<std::string> events;
    auto tween = Tweens().LocalMove(node, {8.0f, 0.0f, 0.0f}, 2.0f);
    tween->SetDelay(0.5f).SetEase(Ease::Linear);
    tween->On(TweenCallback::Start,
              [&] { events.push_back("start@" + std::to_string(Time::TimeSeconds())); });
    tween->On(TweenCallback::Complete,
              [&] { events.push_back("complete@" + std::to_string(Time::TimeSeconds())); });
    Run(1, 0.25);
    EXPECT_TRUE(events.empty());
    Run(1, 0.25);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("start@0.500000", events[0]);
    Run(4, 0.25);  // 1.5 s
    EXPECT_NEAR(4.0f, X(node), 1e-4f);
    Run(4, 0.25);  // 2.5 s
    EXPECT_NEAR(8.0f, X(node), 1e-4f);
    // Frames past the end must not complete the tween a second time.
    Run(4, 0.25);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("complete@2.500000", events[1]);
    // The returned tween can still be asked after the engine has stopped counting it as active.
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(0u, Tweens().ActiveCount());
}

TEST_F(TweenTest, InfiniteLoopsOfEachKind) {
    struct Case {
        LoopType type;
        float at3s;
    };
    // After 3 s, less the 0.5 s delay, one loop of 2 s is over and a quarter of the next is done,
    // a distance of 2. Restart begins again at 0 and gives 2, Yoyo comes back from 8 and gives 6,
    // Incremental goes on from 8 and gives 10.
    const Case cases[] = {{LoopType::Restart, 2.0f}, {LoopType::Yoyo, 6.0f}, {LoopType::Incremental, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Node* node = Node::Create("n");
        bool completed = false;
        auto tween = Tweens().LocalMove(node, {8.0f, 0.0f, 0.0f}, 2.0f);
        // A loop count of -1 never ends, so Complete must not fire even after the 100 extra
        // frames.
        tween->SetDelay(0.5f).SetEase(Ease::Linear).SetLoops(-1, c.type);
        tween->On(TweenCallback::Complete, [&] { completed = true; });
        Run(30, 0.1);  // 3.0 s in frames of 0.1
        EXPECT_NEAR(c.at3s, X(node), 1e-3f);
        Run(100, 0.1);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(tween->IsActive());
        // The Complete callback refers to a local of this round, so the endless tween has to end
        // before the round does.
        tween->Kill();
    }
}

// Halfway through, the default ease gives 1 - (1 - 0.5)² = 0.75. A curve gives the fraction of the
// way directly and need not reach 1: this one ends at 0.5, so halfway it gives 0.25.
TEST_F(TweenTest, DefaultEaseIsOutQuadAndCurvesEase) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    Tweens().LocalMove(a, {1.0f, 0.0f, 0.0f}, 1.0f);
    Tweens().LocalMove(b, {1.0f, 0.0f, 0.0f}, 1.0f)->SetEase(AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.5f));
    Run(1, 0.5);
    EXPECT_NEAR(0.75f, X(a), 1e-5f);
    EXPECT_NEAR(0.25f, X(b), 1e-5f);
}

TEST_F(TweenTest, TimeScaleReachesOnlyTweensThatHonourIt) {
    // With a scale of 0 game time stands still, so a tween moves only if it ignores the scale.
    // That must hold for fixed updates as well as normal ones.
    Time::SetTimeScale(0.0);
    struct Case {
        UpdateType update;
        bool ignore;
        bool moves;
    };
    const Case cases[] = {{UpdateType::Normal, false, false},
                          {UpdateType::Normal, true, true},
                          {UpdateType::Fixed, false, false},
                          {UpdateType::Fixed, true, true}};
    std::vector<Node*> nodes;
    for (const Case& c : cases) {
        nodes.push_back(Node::Create("n"));
        Tweens()
            .LocalMove(nodes.back(), {1.0f, 0.0f, 0.0f}, 1.0f)
            ->SetEase(Ease::Linear)
            .SetUpdate(c.update, c.ignore);
    }
    // Half a second of unscaled time, so the tweens that move reach 0.5.
    Run(5, 0.1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].moves)
            EXPECT_NEAR(0.5f, X(nodes[i]), 1e-4f);
        else
            EXPECT_EQ(0.0f, X(nodes[i]));
    }
}

TEST_F(TweenTest, FixedTweensStepInFixedSteps) {
    Time::SetFixedDeltaTime(0.02);
    Node* node = Node::Create("n");
    Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    Run(1, 0.05);  // two fixed steps; the rest waits in the accumulator
    EXPECT_NEAR(0.04f, X(node), 1e-5f);
}

// Pause, Play and Kill on the engine act on the tweens of one target and return how many they
// changed, which is why pausing twice gives 0 the second time. A kill without the complete flag
// leaves the node where it is and does not call Complete.
TEST_F(TweenTest, KillPauseAndPlayByTarget) {
    Node* node = Node::Create("n");
    Node* other = Node::Create("other");
    int completes = 0;
    int pauses = 0;
    int plays = 0;
    auto a = Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f);
    a->On(TweenCallback::Complete, [&] { ++completes; });
    a->On(TweenCallback::Pause, [&] { ++pauses; });
    a->On(TweenCallback::Play, [&] { ++plays; });
    auto b = Tweens().Scale(other, {2.0f, 2.0f, 2.0f}, 1.0f);
    Run(1, 0.1);
    EXPECT_EQ(1, Tweens().Pause(node));
    const float paused = X(node);
    Run(3, 0.1);
    // Exact equality is meant: a paused tween must not write even a slightly different value.
    EXPECT_EQ(paused, X(node));
    EXPECT_EQ(0, Tweens().Pause(node));  // already paused
    EXPECT_EQ(1, Tweens().Play(node));
    Run(1, 0.1);
    EXPECT_GT(X(node), paused);
    EXPECT_EQ(1, Tweens().Kill(node));
    Run(20, 0.1);
    EXPECT_EQ(0, completes);
    EXPECT_EQ(1, pauses);
    EXPECT_EQ(1, plays);
    EXPECT_LT(X(node), 1.0f);
    // The other target's tween was never paused; 25 frames of 0.1 s are well past its one second.
    EXPECT_TRUE(b->IsComplete());
}

// Killing with the complete flag sets the exact end value and calls Complete. Killing the same
// tween again does nothing, so the count stays at 1.
TEST_F(TweenTest, KillWithCompleteJumpsToEnd) {
    Node* node = Node::Create("n");
    int completes = 0;
    auto tween = Tweens().LocalMove(node, {3.0f, 0.0f, 0.0f}, 1.0f);
    tween->On(TweenCallback::Complete, [&] { ++completes; });
    Run(1, 0.1);
    EXPECT_EQ(1, Tweens().Kill(node, true));
    EXPECT_EQ(3.0f, X(node));
    EXPECT_EQ(1, completes);
    tween->Kill(true);
    EXPECT_EQ(1, completes);
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndOthersMove) {
    LogCapture log;
    Node* bad = Node::Create("bad");
    Node* good = Node::Create("good");
    auto failing = Tweens().LocalMove(bad, {1.0f, 0.0f, 0.0f}, 1.0f);
    // Throws at every update. The exception must neither leave the engine's step nor stop this
    // tween, whose node is expected to have moved as well.
    failing->On(TweenCallback::Update, [] { throw std::runtime_error("boom"); });
    Tweens().LocalMove(good, {1.0f, 0.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear);
    Run(5, 0.1);
    EXPECT_NEAR(0.5f, X(good), 1e-4f);
    EXPECT_GT(X(bad), 0.0f);
    EXPECT_TRUE(log.Contains(LogType::Error, "Tween onUpdate callback failed: boom"));
}

// A tween whose target has been destroyed is dropped in the following frames without its Kill
// callback, unlike one ended by a call.
TEST_F(TweenTest, DestroyedTargetEndsTweenQuietly) {
    Node* node = Node::Create("n");
    bool killed = false;
    auto tween = Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f);
    tween->On(TweenCallback::Kill, [&] { killed = true; });
    DestroyImmediate(node);
    Run(2, 0.1);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_FALSE(killed);
}

TEST_F(TweenTest, ValueKinds) {
    Node* ui = RectTransform::CreateNode("ui");
    Node* parent = Node::Create("parent");
    parent->GetTransform().SetLocalPosition({10.0f, 0.0f, 0.0f});
    Node* child = Node::Create("child", parent);
    Node* spin = Node::Create("spin");
    Node* turn = Node::Create("turn");
    float value = 1.0f;
    // At a quarter of the second each value is a quarter of the way: the anchored position goes
    // from (0, 0) to (1, 2), and the float from 1 towards 3 reaches 1.5.
    Tweens().AnchorPos(ui, {4.0f, 8.0f}, 1.0f)->SetEase(Ease::Linear);
    // Move works in world space. The child starts at its parent's 10, so a quarter of the way to
    // 20 is 12.5; a local move would have put it at 15.
    Tweens().Move(child, {20.0f, 0.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear);
    Tweens().LocalRotate(spin, {0.0f, 720.0f, 0.0f}, 1.0f, RotateMode::Beyond360)->SetEase(Ease::Linear);
    Tweens().LocalRotate(turn, {0.0f, 720.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear);
    Tweens().Float([&] { return value; }, [&](float v) { value = v; }, 3.0f, 1.0f)->SetEase(Ease::Linear);
    Run(1, 0.25);
    EXPECT_NEAR(1.0f, RectTransform::Of(ui)->AnchoredPosition().x, 1e-4f);
    EXPECT_NEAR(2.0f, RectTransform::Of(ui)->AnchoredPosition().y, 1e-4f);
    EXPECT_NEAR(12.5f, child->GetTransform().Position().x, 1e-4f);
    const glm::quat half = Transform::FromEuler({0.0f, 180.0f, 0.0f});
    // A quarter of 720° is 180°. A quaternion and its negative are the same rotation, so the dot
    // product is compared by its absolute value.
    EXPECT_NEAR(1.0f, std::abs(glm::dot(half, spin->GetTransform().LocalRotation())), 1e-4f);
    EXPECT_NEAR(1.0f, std::abs(turn->GetTransform().LocalRotation().w),
                1e-4f);  // 720° is no turn the short way
    EXPECT_NEAR(1.5f, value, 1e-4f);

    Node* onlyX = RectTransform::CreateNode("x");
    RectTransform::Of(onlyX)->SetAnchoredPosition({0.0f, 5.0f});
    // Only x may be written: y was set to 5 beforehand and must keep exactly that value.
    Tweens().AnchorPosX(onlyX, 2.0f, 1.0f)->SetEase(Ease::Linear);
    Run(1, 0.5);
    EXPECT_NEAR(1.0f, RectTransform::Of(onlyX)->AnchoredPosition().x, 1e-4f);
    EXPECT_EQ(5.0f, RectTransform::Of(onlyX)->AnchoredPosition().y);
}

// Clear differs from Kill in that no callback runs, neither Kill nor Complete. The node stays at
// its start, since no frame ran before the call.
TEST_F(TweenTest, ClearDropsEverythingWithoutCallbacks) {
    Node* node = Node::Create("n");
    bool called = false;
    auto tween = Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f);
    tween->On(TweenCallback::Kill, [&] { called = true; });
    tween->On(TweenCallback::Complete, [&] { called = true; });
    Tweens().Clear();
    Run(20, 0.1);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_FALSE(called);
    EXPECT_EQ(0.0f, X(node));
    // The first Tweens() is the fixture's helper, the second the engine's own list.
    EXPECT_TRUE(Tweens().Tweens().empty());
}

// The callbacks run while the engine goes through its tweens, so the list may be emptied, or the
// current tween killed, in the middle of a step. The engine must get through that step and the
// next frame.
TEST_F(TweenTest, CallbacksMayKillOrClearWhileStepping) {
    Node* node = Node::Create("n");
    auto first = Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f);
    first->On(TweenCallback::Update, [this] { Tweens().Clear(); });
    // A second tween behind the first, so there is still one left to step when the callback clears
    // the list.
    Tweens().LocalMove(Node::Create("m"), {1.0f, 0.0f, 0.0f}, 1.0f);
    Run(2, 0.1);
    EXPECT_TRUE(Tweens().Tweens().empty());
    auto self = Tweens().LocalMove(node, {1.0f, 0.0f, 0.0f}, 1.0f);
    // The tween kills itself during its own update, the case where the engine is still busy with
    // the very tween that ends.
    self->On(TweenCallback::Update, [&self] { self->Kill(); });
    Run(2, 0.1);
    EXPECT_FALSE(self->IsActive());
}

}  // namespace
}  // namespace engine
