// Tween components driven frame by frame: items, groups, the object's moments and path items.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "assets/preload/SkillEditorHook.h"
#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "widgets/support/SplineHelper.h"
#include "widgets/tween/TweenObject.h"

namespace QV::NR {
namespace {

// With a straight curve progress equals elapsed time over duration, so the expected values below
// can be worked out by simple proportion.
engine::AnimationCurve LinearCurve() {
    return engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
}

std::shared_ptr<TweenPosition> Position(float duration, glm::vec3 from, glm::vec3 to,
                                        TweenWrapMode mode = TweenWrapMode::Clamp) {
    auto item = std::make_shared<TweenPosition>();
    item->Duration = duration;
    item->From = from;
    item->To = to;
    item->WrapMode = mode;
    item->AnimationCurve = LinearCurve();
    return item;
}

std::shared_ptr<TweenScale> Scale(float duration, TweenWrapMode mode = TweenWrapMode::Clamp) {
    auto item = std::make_shared<TweenScale>();
    item->Duration = duration;
    item->From = glm::vec3(1.0f);
    item->To = glm::vec3(2.0f);
    item->WrapMode = mode;
    item->AnimationCurve = LinearCurve();
    return item;
}

// Runs tweens on a real player with fixed frame steps. The node member refers to the latest object
// made, so Pos reads that one even if earlier objects still exist.
class TweenObjectTest : public testing::Test {
  protected:
    // The hook is static and one test installs it; removing it here also covers a test that ends
    // early.
    void TearDown() override { SkillEditorHook::Install(nullptr); }
    // An object whose fields are set before its creation moment, as a template sets them.
    TweenObject* Make(const std::vector<std::shared_ptr<TweenGroup>>& groups, bool activate = true) {
        node = engine::Node::Create("tweened");
        node->SetActive(false);
        auto* object = node->AddComponent<TweenObject>();
        object->TweenGroups = groups;
        if (activate) node->SetActive(true);
        return object;
    }
    // At the default step ten frames make one second.
    void Run(int frames, double delta = 0.1) {
        for (int i = 0; i < frames; ++i) player.RunFrame(delta);
    }
    glm::vec3 Pos() const { return node->GetTransform().LocalPosition(); }
    engine::Player player;
    engine::Node* node = nullptr;
};

std::shared_ptr<TweenGroup> Group(std::vector<std::shared_ptr<TweenItem>> items) {
    auto group = std::make_shared<TweenGroup>();
    for (const auto& item : items) group->AddTweenItem(item);
    return group;
}

// The group's callback waits for its Clamp items alone. Looping and ping-pong items have no end,
// so they neither delay the callback nor bring it about.
TEST_F(TweenObjectTest, GroupCallsBackOnceWhenItsClampItemsEnd) {
    auto scale = Scale(1.0f, TweenWrapMode::Loop);
    TweenObject* object = Make({Group({Position(1.5f, {}, {3, 0, 0}), scale})});
    int calls = 0;
    double at = -1.0;
    object->PlayGroup(0, [&] {
        ++calls;
        at = engine::Time::TimeSeconds();
    });
    // Four seconds pass, well beyond the 1.5 s move, so a repeated callback would show up in the
    // count.
    Run(40);
    EXPECT_EQ(1, calls);
    EXPECT_NEAR(1.5, at, 1e-6);
    EXPECT_TRUE(scale->m_Twenner && scale->m_Twenner->IsActive());  // still looping

    // Without a Clamp item nothing ends the group, and the callback stays silent through five
    // seconds.
    TweenObject* looping = Make(
        {Group({Scale(1.0f, TweenWrapMode::Loop), Position(1.0f, {}, {1, 0, 0}, TweenWrapMode::PingPong)})});
    bool called = false;
    looping->PlayGroup(0, [&] { called = true; });
    Run(50);
    EXPECT_FALSE(called);
}

// The custom duration shortens the position move for a single play; the scale keeps its own 2 s,
// which is why the group still calls back at 2.0 and not at 0.5.
TEST_F(TweenObjectTest, CustomDurationLastsOnePositionPlay) {
    auto position = Position(2.0f, {}, {4, 0, 0});
    auto scale = Scale(2.0f);
    TweenObject* object = Make({Group({position, scale})});
    double calledAt = -1.0;
    object->PlayGroupByCustomDuration(
        0, [&] { calledAt = engine::Time::TimeSeconds(); }, false, 0.5f);
    Run(5);
    EXPECT_NEAR(4.0f, Pos().x, 1e-4f);
    // The override is already back at -1 here, so the next PlayGroup uses the item's Duration:
    // after 1 s of 2 s, x is 4 * 0.5 = 2.
    EXPECT_EQ(-1.0f, position->customDuration);
    Run(20);
    EXPECT_NEAR(2.0 + 0.0, calledAt, 1e-6);
    object->PlayGroup(0);
    Run(10);  // 1 s of a 2 s move again
    EXPECT_NEAR(2.0f, Pos().x, 1e-4f);
}

// A forward play puts the item back at From before it starts, in the call itself and not at the
// next frame. After half of the 1 s move from 1 to 3, x is 2; it then drops to 1 and climbs to 2
// again.
TEST_F(TweenObjectTest, ForwardPlayRestartsFromFromAndReverseStopsNothing) {
    auto position = Position(1.0f, {1, 0, 0}, {3, 0, 0});
    TweenObject* object = Make({Group({position})});
    object->PlayGroup(0);
    Run(5);
    EXPECT_NEAR(2.0f, Pos().x, 1e-4f);
    object->PlayGroup(0);
    EXPECT_NEAR(1.0f, Pos().x, 1e-4f);  // Stop resets the group at once
    Run(5);
    EXPECT_NEAR(2.0f, Pos().x, 1e-4f);
    // Reverse on a plain transform in Clamp mode: towards To without a reset, the old tween killed first.
    auto old = position->m_Twenner;
    object->PlayGroup(0, {}, true);
    EXPECT_FALSE(old->IsActive());
    // A count of one shows that the reverse play took the old tween's place and did not run beside
    // it.
    EXPECT_EQ(1u, engine::TweenEngine::Current()->ActiveCount());
}

// The reverse flag takes effect only for a plain transform in Clamp mode. A RectTransform or a
// looping item plays forward as usual, start delay included.
TEST_F(TweenObjectTest, ReversePlayOnlyOnPlainClampItems) {
    struct Case {
        bool rect;
        TweenWrapMode mode;
        bool reversed;  // moves to To at once with no delay and no reset
    };
    const Case cases[] = {{false, TweenWrapMode::Clamp, true},
                          {true, TweenWrapMode::Clamp, false},
                          {false, TweenWrapMode::Loop, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        engine::Node* n = c.rect ? engine::RectTransform::CreateNode("r") : engine::Node::Create("p");
        auto item = Position(1.0f, {1, 0, 0}, {3, 0, 0}, c.mode);
        // No group owns this item, so the test gives it its target, and disposes of it at the end
        // of the round.
        item->transform = n;
        item->StartDelay = 1.0f;
        item->Reset();  // decides isRectTransform and places From
        // Moves the node away from From after the reset, which makes the starting point visible:
        // half of the way from 0 to 3 is 1.5, whereas starting from From would give 2.
        n->GetTransform().SetLocalPosition({0, 0, 0});
        item->Play({}, false, true);
        // Half a second, shorter than the 1 s delay, so an item that honours the delay has not
        // moved yet.
        Run(5);
        // A RectTransform is placed by its anchored position, so that is the value to read for it.
        const float x =
            c.rect ? engine::RectTransform::Of(n)->AnchoredPosition().x : n->GetTransform().LocalPosition().x;
        if (c.reversed)
            EXPECT_NEAR(1.5f, x, 1e-4f);  // 0 → 3 halfway, from where it stood
        else
            EXPECT_NEAR(0.0f, x, 1e-4f);  // forward: still in its delay
        item->Dispose();
    }
}

// With FromCurPos set, PlayGroup overwrites the item's From with the node's position at that time.
// The 9s are therefore never used, and half of the way from 2 to 4 is 3.
TEST_F(TweenObjectTest, FromCurPosStartsWhereTheObjectStands) {
    auto position = Position(1.0f, {9, 9, 9}, {4, 0, 0});
    position->FromCurPos = true;
    TweenObject* object = Make({Group({position})});
    node->GetTransform().SetLocalPosition({2, 0, 0});
    object->PlayGroup(0);
    EXPECT_EQ(glm::vec3(2, 0, 0), position->From);
    Run(5);
    EXPECT_NEAR(3.0f, Pos().x, 1e-4f);
}

// A turn to 720 degrees is two full circles with IsBeyond360 and no turn at all without it, as the
// end rotation equals the start. A quarter of the way is 180 degrees or 0.
TEST_F(TweenObjectTest, RotateBeyond360OrShortest) {
    for (bool beyond : {true, false}) {
        SCOPED_TRACE(beyond);
        auto rotate = std::make_shared<TweenRotate>();
        rotate->Duration = 2.0f;
        rotate->To = {0, 720, 0};
        rotate->IsBeyond360 = beyond;
        rotate->AnimationCurve = LinearCurve();
        TweenObject* object = Make({Group({rotate})});
        object->PlayGroup(0);
        Run(5);  // a quarter
        const glm::quat expected = engine::Transform::FromEuler({0, beyond ? 180.0f : 0.0f, 0});
        // A quaternion and its negative describe the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(1.0f, std::abs(glm::dot(expected, node->GetTransform().LocalRotation())), 1e-4f);
    }
}

TEST_F(TweenObjectTest, PathPassesWaypointsAndFacesAlongIt) {
    auto path = std::make_shared<TweenPath>();
    // Five waypoints make four segments, one second each: ten frames end on waypoint 1, and twenty
    // more on waypoint 3.
    path->Duration = 4.0f;
    path->AnimationCurve = LinearCurve();
    path->Waypoints = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{2, 0, 1}, {}}, {{3, 0, 0}, {}}, {{4, 0, 0}, {}}};
    TweenObject* object = Make({Group({path})});
    object->PlayGroup(0);
    Run(10);
    EXPECT_NEAR(0.0f, glm::distance(path->Waypoints[1].position, node->GetTransform().Position()), 1e-4f);
    Run(20);
    EXPECT_NEAR(0.0f, glm::distance(path->Waypoints[3].position, node->GetTransform().Position()), 1e-4f);
    // The path item makes one helper node at the root of the world; a second one would mean that
    // helpers pile up.
    EXPECT_EQ(1, [&] {
        int made = 0;
        for (engine::Node* n : engine::World::Current().Roots())
            made += n->Name() == "TweenPathTransform" ? 1 : 0;
        return made;
    }());
    object->PlayGroup(0);
    Run(1);

    // Facing: along the tangent mid-segment; where the tangent vanishes, the path transform's rotation.
    path->TrackRotation = true;
    const glm::vec3 tangent = path->EvaluateTangent(0.5f);
    const glm::quat facing = path->EvaluateOrientation(0.5f);
    // The facing rotation turns the forward axis, +Z, onto the direction of travel.
    EXPECT_NEAR(0.0f, glm::distance(glm::normalize(tangent), facing * glm::vec3(0, 0, 1)), 1e-4f);
    EXPECT_EQ(path->PathTransform()->GetTransform().Rotation(), path->EvaluateOrientation(1.0f));
}

TEST_F(TweenObjectTest, ObjectStopPauseAndResumeReachPathTweens) {
    auto path = std::make_shared<TweenPath>();
    path->Duration = 4.0f;
    path->AnimationCurve = LinearCurve();
    path->Waypoints = {{{0, 0, 0}, {}}, {{4, 0, 0}, {}}};
    TweenObject* object = Make({Group({path})});
    object->PlayGroup(0);
    Run(5);
    object->Pause();
    // Compared exactly later on, because a paused path must not advance even by a rounding step.
    const glm::vec3 paused = node->GetTransform().Position();
    Run(5);
    EXPECT_EQ(paused, node->GetTransform().Position());
    object->UnPause();
    Run(5);
    EXPECT_GT(node->GetTransform().Position().x, paused.x);
    object->Stop();
    EXPECT_EQ(0u, engine::TweenEngine::Current()->ActiveCount());
}

// Follows one object through creation, disabling and enabling. With DontPauseWhenDisable off,
// disabling pauses the tween, and enabling resumes that same tween even though PlayWhenEnable is
// set.
TEST_F(TweenObjectTest, AwakeEnableAndDisableMoments) {
    auto position = Position(1.0f, {}, {1, 0, 0});
    node = engine::Node::Create("o");
    node->SetActive(false);
    auto* object = node->AddComponent<TweenObject>();
    object->TweenGroups = {Group({position})};
    object->PlayOnAwake = true;
    object->PlayWhenEnable = true;
    object->DontPauseWhenDisable = false;
    // The first activation brings both the creation and the enable moment, so the flags above must
    // be set before it.
    node->SetActive(true);
    EXPECT_TRUE(object->hasPlayedOnAwake);
    auto first = position->m_Twenner;
    Run(3);
    node->SetActive(false);
    EXPECT_TRUE(object->IsPause());
    const float at = Pos().x;
    Run(3);
    EXPECT_EQ(at, Pos().x);
    node->SetActive(true);
    EXPECT_FALSE(object->IsPause());
    EXPECT_EQ(first, position->m_Twenner);  // resumed, not replayed
    Run(2);
    // Three frames before the pause and two after it give 0.5 s; the three frames spent inactive
    // do not count.
    EXPECT_NEAR(0.5f, Pos().x, 1e-4f);

    // While the hook answers true, disabling clears hasPlayedOnAwake and pauses the object even
    // with DontPauseWhenDisable on.
    SkillEditorHook::Install([] { return true; });
    object->DontPauseWhenDisable = true;
    node->SetActive(false);
    EXPECT_FALSE(object->hasPlayedOnAwake);
    EXPECT_TRUE(object->IsPause());
}

// The list has one group, and the calls differ in how they treat a bad index. PlayGroup throws for
// -1 but ignores 1, while Stop and PlayGroupByCustomDuration throw for 1 as well. Lookups answer
// null or 0, RemoveGroup does nothing, and Play with a PlayGroupIndex past the end starts no
// tween.
TEST_F(TweenObjectTest, IndicesOutsideTheList) {
    TweenObject* object = Make({Group({Position(1.0f, {}, {1, 0, 0})})});
    EXPECT_THROW(object->PlayGroup(-1), std::out_of_range);
    EXPECT_THROW(object->Stop(1), std::out_of_range);
    EXPECT_THROW(object->Stop(-1), std::out_of_range);
    EXPECT_THROW(object->PlayGroupByCustomDuration(1, {}, false, 1.0f), std::out_of_range);
    EXPECT_NO_THROW(object->PlayGroup(1));
    EXPECT_EQ(nullptr, object->GetGroup(5));
    EXPECT_EQ(0.0f, object->GetGroupDuration(-2));
    EXPECT_NO_THROW(object->RemoveGroup(3));
    object->PlayGroupIndex = 4;
    EXPECT_NO_THROW(object->Play());
    EXPECT_EQ(0u, engine::TweenEngine::Current()->ActiveCount());
}

TEST_F(TweenObjectTest, GroupListsTakeOnlyMatchingItems) {
    TweenGroup group;
    group.AddTweenItem(std::make_shared<TweenEffect>());
    group.AddTweenItem(Scale(3.0f));
    auto position = Position(1.0f, {}, {});
    position->StartDelay = 2.5f;
    group.AddTweenItem(position);
    // The TweenEffect added first does not appear in the list, and the position item precedes the
    // scale although it was added later, so the order is not the order of adding.
    EXPECT_EQ(2u, group.GetAllItems().size());
    EXPECT_EQ(position, group.GetAllItems()[0]);
    // The group lasts as long as its latest item, start delay included: 2.5 + 1 for the position
    // beats 3 for the scale. Once the position is removed, 3 remains.
    EXPECT_FLOAT_EQ(3.5f, group.GetDuration());
    group.RemoveTweenItem(position);
    EXPECT_FLOAT_EQ(3.0f, group.GetDuration());
}

TEST(SplineHelperTest, BezierAndTangentClampT) {
    const glm::vec3 p0{0, 0, 0}, p1{1, 2, 0}, p2{3, 2, 0}, p3{4, 0, 0};
    struct Case {
        float t;
        glm::vec3 point;
        glm::vec3 tangent;
    };
    // At 0.5 the point is (p0 + 3 p1 + 3 p2 + p3) / 8, giving x = 16 / 8 = 2 and y = 12 / 8 = 1.5.
    // The tangent is 0.75 (p2 + p3 - p0 - p1), giving x = 4.5 and y = 0. The values -1 and 2 must
    // give the same results as 0 and 1.
    const Case cases[] = {
        {0.0f, p0, 3.0f * (p1 - p0)}, {0.5f, {2.0f, 1.5f, 0.0f}, {4.5f, 0.0f, 0.0f}},
        {1.0f, p3, 3.0f * (p3 - p2)}, {-1.0f, p0, 3.0f * (p1 - p0)},
        {2.0f, p3, 3.0f * (p3 - p2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(0.0f, glm::distance(c.point, SplineHelper::Bezier3(c.t, p0, p1, p2, p3)), 1e-5f);
        EXPECT_NEAR(0.0f, glm::distance(c.tangent, SplineHelper::BezierTangent3(c.t, p0, p1, p2, p3)), 1e-5f);
    }
}

}  // namespace
}  // namespace QV::NR
