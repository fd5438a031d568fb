/*
 * Drives a vertical scroll list by hand-made pointer events and simulated frames, and checks where
 * the content ends up, how fast it glides and how often listeners are told. Drag handlers move the
 * content at once, while velocity, gliding, pull-back and clamping show after a frame has run, so
 * tests that need those call RunFrame between steps. A second part leaves scrolling aside and
 * checks when components hear that a rectangle's computed size has changed.
 */
#include "engine/ui/ScrollRect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// A 200 x 200 view centred on the origin (screen points are its points) holding a 200 x 1000 content hung
// from its top edge, so the content's anchored y is how far it has been scrolled down the list.
class ScrollRectTest : public testing::Test {
  protected:
    // Anchors and pivot share the view's top-left corner, so an anchored position of (0, 0) means
    // the start of the list. The content is 800 taller than the view, which makes 0 to 800 the
    // valid range for y.
    ScrollRectTest() {
        Node* view = RectTransform::CreateNode("view");
        RectTransform::Of(view)->SetSizeDelta({200, 200});
        Node* contentNode = RectTransform::CreateNode("content", view);
        content = RectTransform::Of(contentNode);
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta({200, 1000});
        scroll = view->AddComponent<ScrollRect>();
        scroll->content = contentNode;
        scroll->horizontal = false;
        scroll->onValueChanged.AddListener([this](glm::vec2) { ++changes; });
    }
    PointerEventData At(glm::vec2 position, PointerButton button = PointerButton::Left) {
        PointerEventData data(nullptr);
        data.position = position;
        data.button = button;
        return data;
    }
    // Leaves the drag open. The caller has to end it, with the same kind of event, before starting
    // another.
    void Drag(glm::vec2 from, glm::vec2 to) {
        auto begin = At(from);
        scroll->OnInitializePotentialDrag(begin);
        scroll->OnBeginDrag(begin);
        auto move = At(to);
        scroll->OnDrag(move);
    }

    Player player;
    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;
    int changes = 0;
};

TEST_F(ScrollRectTest, DragFollowsThePointerOnEnabledAxesWithTheFirstButtonOnly) {
    Drag({0, 0}, {30, 50});
    // The pointer also moved 30 sideways, which is dropped because the horizontal axis is off.
    EXPECT_EQ(glm::vec2(0, 50), content->AnchoredPosition());
    auto end = At({30, 50});
    scroll->OnEndDrag(end);

    scroll->horizontal = true;
    // The content is exactly as wide as the view and has no room to scroll sideways, so only free
    // movement lets x follow the pointer in full.
    scroll->movementType = ScrollRect::MovementType::Unrestricted;
    Drag({0, 0}, {-30, 10});
    // The second drag adds (-30, 10) to the (0, 50) left by the first. No frame runs in between,
    // so inertia has no chance to shift the start.
    EXPECT_EQ(glm::vec2(-30, 60), content->AnchoredPosition());
    scroll->OnEndDrag(end);

    auto right = At({0, 0}, PointerButton::Right);
    scroll->OnBeginDrag(right);
    auto rightMove = At({0, 80}, PointerButton::Right);
    scroll->OnDrag(rightMove);
    EXPECT_EQ(glm::vec2(-30, 60), content->AnchoredPosition());
}

TEST_F(ScrollRectTest, ADragEndedAndBegunAgainContinuesFromTheContentNow) {
    Drag({0, 0}, {0, 40});
    // Something else moves the content mid-drag, as a page wrap does.
    content->SetAnchoredPosition({0, 300});
    auto remembered = At({0, 40});
    scroll->OnEndDrag(remembered);
    // Beginning again takes a new starting point: content at 300, pointer at 40. Moving to 60 then
    // gives 300 + 20 = 320. Measured from the first drag's start it would jump back to 60.
    scroll->OnBeginDrag(remembered);
    auto move = At({0, 60});
    scroll->OnDrag(move);
    EXPECT_EQ(glm::vec2(0, 320), content->AnchoredPosition());
}

TEST_F(ScrollRectTest, AReleaseWithInertiaGlidesUntilStopped) {
    auto begin = At({0, 0});
    scroll->OnBeginDrag(begin);
    for (int i = 1; i <= 5; ++i) {
        auto move = At({0, 20.0f * i});
        scroll->OnDrag(move);
        // The frames between moves give the drag a speed to measure: 20 units in each 0.1 s, or
        // 200 per second. The check below asks only for more than 50, so it does not depend on how
        // the speed is smoothed.
        player.RunFrame(0.1);
    }
    auto end = At({0, 100});
    scroll->OnEndDrag(end);
    EXPECT_GT(scroll->Velocity().y, 50.0f);
    const float released = content->AnchoredPosition().y;
    player.RunFrame(0.1);
    const float glided = content->AnchoredPosition().y;
    EXPECT_GT(glided, released);
    changes = 0;
    player.RunFrame(0.1);
    EXPECT_EQ(1, changes);  // one event per moving frame

    scroll->StopMovement();
    // Compared exactly afterwards, since a stopped list must not drift at all.
    const float stopped = content->AnchoredPosition().y;
    changes = 0;
    player.RunFrame(0.1);
    player.RunFrame(0.1);
    EXPECT_EQ(stopped, content->AnchoredPosition().y);
    EXPECT_EQ(0, changes);
}

TEST_F(ScrollRectTest, APostLayoutRebuildAfterAJumpRaisesNoVelocity) {
    for (bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuilt" : "not rebuilt");
        scroll->StopMovement();
        player.RunFrame(0.1);
        auto begin = At({0, 0});
        scroll->OnBeginDrag(begin);
        // A jump of 400 in a frame of 0.1 s would read as 4000 units per second. The rebuild makes
        // the list take the new place as its last known one, so the frame sees no movement. The
        // two passes go from 0 to 400 to 800, which stays within the range and brings in no edge
        // pull.
        content->SetAnchoredPosition(content->AnchoredPosition() + glm::vec2(0, 400));
        if (rebuild) scroll->Rebuild(CanvasUpdate::PostLayout);
        player.RunFrame(0.1);
        // One check covers both passes: velocity must be zero with the rebuild and must not be
        // zero without it.
        EXPECT_EQ(rebuild, scroll->Velocity().y == 0.0f);
        scroll->OnEndDrag(begin);
    }
}

TEST_F(ScrollRectTest, EdgesPullBackElasticOrClampAndNormalisedPositionFollows) {
    scroll->StopMovement();
    scroll->SetVerticalNormalizedPosition(0.0f);  // the list's far end in view
    // Zero is the far end: 1000 - 200 = 800. The normalised value runs against the anchored y,
    // with 1 at the start of the list.
    EXPECT_NEAR(800.0f, content->AnchoredPosition().y, 0.01f);
    scroll->SetVerticalNormalizedPosition(1.0f);
    EXPECT_NEAR(0.0f, content->AnchoredPosition().y, 0.01f);
    EXPECT_NEAR(1.0f, scroll->NormalizedPosition().y, 1e-4f);

    Drag({0, 0}, {0, -100});  // pulled past the start: the rubber band shows less than the pointer moved
    EXPECT_LT(content->AnchoredPosition().y, 0.0f);
    EXPECT_GT(content->AnchoredPosition().y, -100.0f);
    auto end = At({0, -100});
    scroll->OnEndDrag(end);
    for (int i = 0; i < 30; ++i) player.RunFrame(0.05);
    // The band closes in on the edge gradually, so 1.5 s of frames are allowed and half a unit may
    // remain.
    EXPECT_NEAR(0.0f, content->AnchoredPosition().y, 0.5f);

    scroll->movementType = ScrollRect::MovementType::Clamped;
    content->SetAnchoredPosition({0, 900});
    player.RunFrame(0.05);
    EXPECT_NEAR(800.0f, content->AnchoredPosition().y, 0.01f);
}

// Reads the size inside the callback, so the log shows whether the new size is already in place
// when the handler is told.
class SizeLog : public Component, public IRectDimensionsHandler {
  public:
    void OnRectTransformDimensionsChange() override {
        sizes.push_back(RectTransform::Of(GetNode())->GetRect().Size());
    }
    std::vector<glm::vec2> sizes;
};

TEST(RectDimensionsTest, TellsOfComputedSizeChangesAfterTheChangeOnly) {
    Player player;
    Node* parent = RectTransform::CreateNode("parent");
    RectTransform::Of(parent)->SetSizeDelta({100, 100});
    Node* stretched = RectTransform::CreateNode("stretched", parent);
    RectTransform::Of(stretched)->SetAnchorMin({0, 0});
    RectTransform::Of(stretched)->SetAnchorMax({1, 0});
    RectTransform::Of(stretched)->SetSizeDelta({-10, 20});
    Node* fixed = RectTransform::CreateNode("fixed", parent);
    // The logs are attached after the layout is set up, so they start empty and hold only what the
    // steps below cause.
    auto* own = parent->AddComponent<SizeLog>();
    auto* follows = stretched->AddComponent<SizeLog>();
    auto* stays = fixed->AddComponent<SizeLog>();

    RectTransform::Of(parent)->SetSizeDelta({100, 100});  // unchanged
    RectTransform::Of(parent)->SetAnchoredPosition({5, 5});
    EXPECT_TRUE(own->sizes.empty());
    RectTransform::Of(parent)->SetSizeDelta({150, 120});
    RectTransform::Of(parent)->SetOffsetMax(RectTransform::Of(parent)->OffsetMax() + glm::vec2(10, 0));
    // Widening the maximum offset by 10 changes the size from 150 to 160 just as a size delta
    // would, and tells the handler once.
    EXPECT_EQ((std::vector<glm::vec2>{{150, 120}, {160, 120}}), own->sizes);
    // Only the stretched axis follows: a height change of the parent leaves it alone.
    EXPECT_EQ((std::vector<glm::vec2>{{140, 20}, {150, 20}}), follows->sizes);
    EXPECT_TRUE(stays->sizes.empty());
    RectTransform::Of(stretched)->SetAnchorMax({0.5f, 0});
    // Half of the parent's 160 is 80, and the size delta of -10 leaves 70. A change of anchors
    // counts as a size change too.
    EXPECT_EQ(glm::vec2(70, 20), follows->sizes.back());
}

}  // namespace
}  // namespace engine
