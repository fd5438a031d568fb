/*
 * Checks how a rectangle's anchors, pivot, anchored position and size delta turn into a local
 * position, a local rectangle and world corners, and how those values react when the parent, the
 * anchors or the hierarchy change. The fixture builds one parentless 200 x 100 canvas per test,
 * and the tests hang children under it, set their layout and compare the results with numbers
 * worked out by hand. Positions and corners are compared with a small tolerance. Because the
 * canvas starts unturned and unscaled at the origin, its local space equals world space until a
 * test moves it.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// Absolute slack per component, in layout units. Neighbouring floats near 1920, the largest
// coordinate used here, are about 0.00012 apart, so this leaves room for several rounding steps.
constexpr float kTolerance = 1e-3f;

std::string Str(const glm::vec3& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

testing::AssertionResult Near(const glm::vec3& expected, const glm::vec3& actual) {
    // Each component must be within the tolerance by itself. A NaN fails too, because comparing it
    // gives false.
    if (glm::all(glm::lessThanEqual(glm::abs(expected - actual), glm::vec3(kTolerance))))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << Str(expected) << ", got " << Str(actual);
}

testing::AssertionResult Near(glm::vec2 expected, glm::vec2 actual) {
    return Near(glm::vec3(expected, 0.0f), glm::vec3(actual, 0.0f));
}

// Stops at the first corner that differs and adds its name to the message. Both arrays must run
// clockwise from the bottom left, or the names and the pairing are wrong.
testing::AssertionResult SameCorners(const std::array<glm::vec3, 4>& expected,
                                     const std::array<glm::vec3, 4>& actual) {
    static const char* const kNames[] = {"bottom-left", "top-left", "top-right", "bottom-right"};
    for (size_t i = 0; i < 4; ++i)
        if (auto r = Near(expected[i], actual[i]); !r) return r << " at the " << kNames[i] << " corner";
    return testing::AssertionSuccess();
}

// Corners of an axis-aligned rectangle in the z = 0 plane, in the order WorldCorners gives them.
std::array<glm::vec3, 4> Corners(glm::vec2 min, glm::vec2 max) {
    return {glm::vec3(min.x, min.y, 0), glm::vec3(min.x, max.y, 0), glm::vec3(max.x, max.y, 0),
            glm::vec3(max.x, min.y, 0)};
}

class RectTransformTest : public testing::Test {
  protected:
    // Runs after the Player member is constructed, so the nodes are made while a player exists.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // A 200 x 100 canvas centred on the world origin: its rectangle runs from (-100, -50) to (100, 50).
        canvasNode = RectTransform::CreateNode("canvas");
        canvas = RectTransform::Of(canvasNode);
        canvas->SetSizeDelta({200, 100});
    }
    // The console switch is static and outlives the fixture, so it has to be turned back on for
    // the tests that follow.
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Without a parent argument the child goes under the canvas, not at the root.
    RectTransform* Child(const char* name, Node* parent = nullptr) {
        return RectTransform::Of(RectTransform::CreateNode(name, parent ? parent : canvasNode));
    }

    Player player;
    Node* canvasNode = nullptr;
    RectTransform* canvas = nullptr;
};

// The first five vectors are the inputs and the rest the expected results, in three different
// spaces: localPosition is the pivot seen from the parent's pivot, rect is measured from the
// element's own pivot, and worldMin and worldMax are in world space.
struct LayoutCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    glm::vec2 localPosition;
    Rect rect;
    glm::vec2 worldMin, worldMax;
};
// Size is the parent's size times the anchor span, plus the size delta. The pivot sits at the
// point between the anchors picked by the pivot fraction, plus the anchored position. For the
// strip across the top: width 200 * 1 + 0 = 200, height 100 * 0 + 20 = 20, x halfway between -100
// and 100 = 0, y = 50 - 5 = 45. With pivot (0.5, 1) the rectangle then starts at (-100, -20),
// which is (-100, 25) in the world.
const LayoutCase kLayoutCases[] = {
    {"centred, the defaults",
     {.5f, .5f},
     {.5f, .5f},
     {.5f, .5f},
     {0, 0},
     {100, 100},
     {0, 0},
     {-50, -50, 100, 100},
     {-50, -50},
     {50, 50}},
    {"bottom-left corner, pivot at its own corner",
     {0, 0},
     {0, 0},
     {0, 0},
     {10, 5},
     {20, 30},
     {-90, -45},
     {0, 0, 20, 30},
     {-90, -45},
     {-70, -15}},
    {"top-right corner, pivot at its own corner",
     {1, 1},
     {1, 1},
     {1, 1},
     {-10, -10},
     {40, 20},
     {90, 40},
     {-40, -20, 40, 20},
     {50, 20},
     {90, 40}},
    {"point anchor, off-centre pivot",
     {.25f, .5f},
     {.25f, .5f},
     {1, 0},
     {0, 0},
     {40, 20},
     {-50, 0},
     {-40, 0, 40, 20},
     {-90, 0},
     {-50, 20}},
    {"stretched, fills the parent",
     {0, 0},
     {1, 1},
     {.5f, .5f},
     {0, 0},
     {0, 0},
     {0, 0},
     {-100, -50, 200, 100},
     {-100, -50},
     {100, 50}},
    {"stretched with a margin",
     {0, 0},
     {1, 1},
     {.5f, .5f},
     {0, 0},
     {-20, -10},
     {0, 0},
     {-90, -45, 180, 90},
     {-90, -45},
     {90, 45}},
    {"stretched, pivot bottom-left, moved",
     {0, 0},
     {1, 1},
     {0, 0},
     {5, 5},
     {0, 0},
     {-95, -45},
     {0, 0, 200, 100},
     {-95, -45},
     {105, 55}},
    {"stretched across the top",
     {0, 1},
     {1, 1},
     {.5f, 1},
     {0, -5},
     {0, 20},
     {0, 45},
     {-100, -20, 200, 20},
     {-100, 25},
     {100, 45}},
    {"stretched over the left half",
     {0, 0},
     {.5f, 1},
     {.5f, .5f},
     {0, 0},
     {0, 0},
     {-50, 0},
     {-50, -50, 100, 100},
     {-100, -50},
     {0, 50}},
};

TEST_F(RectTransformTest, RectAndCornersFollowAnchorsPivotAndSize) {
    for (const auto& c : kLayoutCases) {
        SCOPED_TRACE(c.what);
        RectTransform* t = Child("child");
        t->SetAnchorMin(c.anchorMin);
        t->SetAnchorMax(c.anchorMax);
        t->SetPivot(c.pivot);
        t->SetAnchoredPosition(c.anchoredPosition);
        t->SetSizeDelta(c.sizeDelta);
        EXPECT_TRUE(Near(glm::vec3(c.localPosition, 0), t->LocalPosition()));
        EXPECT_TRUE(Near(c.rect.Min(), t->GetRect().Min()));
        EXPECT_TRUE(Near(c.rect.Size(), t->GetRect().Size()));
        EXPECT_TRUE(SameCorners(Corners(c.worldMin, c.worldMax), t->WorldCorners()));
        EXPECT_TRUE(SameCorners(Corners(c.rect.Min(), c.rect.Max()), t->LocalCorners()));
        // Each case gets a fresh child, so no value carries over from the case before.
        DestroyImmediate(t->GetNode());
    }
}

// Placement applies scale, then turn, then offset. The bottom-left corner goes (-50, -50), (-100,
// -100), (100, -100) and ends at (110, -100, 5). Corners keep their local order, so the first one
// is no longer at the lower left in the world.
TEST_F(RectTransformTest, WorldCornersGoThroughTheParentsPlacement) {
    canvas->SetLocalPosition({10, 0, 5});
    canvas->SetLocalEulerAngles({0, 0, 90});
    canvas->SetLocalScale({2, 2, 2});
    RectTransform* t = Child("child");
    // Local corners (+-50, +-50) doubled, then turned a quarter about z: (x, y) -> (-y, x).
    EXPECT_TRUE(SameCorners(
        {glm::vec3(110, -100, 5), glm::vec3(-90, -100, 5), glm::vec3(-90, 100, 5), glm::vec3(110, 100, 5)},
        t->WorldCorners()));
}

TEST_F(RectTransformTest, AnchoredPositionAndLocalPositionAreOneValue) {
    RectTransform* t = Child("child");
    t->SetAnchorMin({1, 1});
    t->SetAnchorMax({1, 1});
    t->SetPivot({1, 1});  // anchor reference point: the canvas's top-right corner, (100, 50)
    t->SetLocalPosition({0, 0, 7});
    // The anchored position is the local position minus the anchor reference point: (0, 0) - (100,
    // 50).
    EXPECT_TRUE(Near({-100, -50}, t->AnchoredPosition()));

    t->SetAnchoredPosition({-10, -10});
    EXPECT_TRUE(Near({90, 40, 7}, t->LocalPosition())) << "x, y follow, z stays";
    EXPECT_TRUE(Near({90, 40, 7}, t->Position()));

    t->SetPosition({20, 30, 1});
    // The canvas is still at the origin, so world (20, 30) is also local, and taking off (100, 50)
    // gives (-80, -20).
    EXPECT_TRUE(Near({-80, -20}, t->AnchoredPosition()));
    EXPECT_TRUE(Near({20, 30, 1}, t->LocalPosition()));

    canvas->SetLocalPosition({1000, 0, 0});  // moving the parent moves the child, not its anchored position
    EXPECT_TRUE(Near({-80, -20}, t->AnchoredPosition()));
    EXPECT_TRUE(Near({1020, 30, 1}, t->Position()));
}

// The anchored position is the stored truth here and the local position follows from it. Each
// change to the canvas or the anchors must therefore reach the children, and the panel's own
// children through it.
TEST_F(RectTransformTest, ChildrenKeepTheirAnchoredPositionWhenTheLayoutAroundThemChanges) {
    RectTransform* corner = Child("corner");
    corner->SetAnchorMin({1, 1});
    corner->SetAnchorMax({1, 1});
    corner->SetAnchoredPosition({-10, -10});
    RectTransform* panel = Child("panel");  // stretched with a 10-unit margin
    panel->SetAnchorMin({0, 0});
    panel->SetAnchorMax({1, 1});
    panel->SetSizeDelta({-20, -20});
    RectTransform* inner = Child("inner", panel->GetNode());  // at the panel's bottom-left corner
    inner->SetAnchorMin({0, 0});
    inner->SetAnchorMax({0, 0});
    inner->SetSizeDelta({10, 10});

    canvas->SetSizeDelta({400, 300});
    // The canvas's top-right corner moves from (100, 50) to (200, 150), and -10 on both axes gives
    // (190, 140).
    EXPECT_TRUE(Near({190, 140, 0}, corner->LocalPosition())) << "follows the canvas's corner";
    EXPECT_TRUE(Near({-10, -10}, corner->AnchoredPosition()));
    // The panel becomes 380 x 280 about the centre, so its bottom-left corner lies at (-190,
    // -140). The inner element's pivot sits right on it.
    EXPECT_TRUE(Near({-190, -140, 0}, inner->Position())) << "follows the stretched panel's corner";

    corner->SetAnchorMin({0, 0});
    corner->SetAnchorMax({0, 0});
    // The reference point is now the canvas's bottom-left corner, (-200, -150), with the same -10
    // added on both axes.
    EXPECT_TRUE(Near({-210, -160, 0}, corner->LocalPosition())) << "new anchors, same anchored position";

    canvas->SetPivot({0, 0});  // the canvas rectangle now starts at its origin
    // The canvas now spans (0, 0) to (400, 300), and the panel's margin of 10 puts its corner at
    // (10, 10). The change has to pass through two levels.
    EXPECT_TRUE(Near({10, 10, 0}, inner->Position()));
}

TEST_F(RectTransformTest, ParentWithoutRectCountsAsZeroSizeAtItsOrigin) {
    Node* plain = Node::Create("plain");
    plain->GetTransform().SetLocalPosition({3, 4, 0});
    plain->GetTransform().SetLocalScale({2, 2, 2});
    RectTransform* t = RectTransform::Of(RectTransform::CreateNode("child", plain));
    t->SetAnchorMin({0, 0});
    t->SetAnchorMax({1, 1});  // stretched over nothing: size delta is the whole size
    t->SetPivot({0, 0});
    t->SetSizeDelta({50, 20});
    t->SetAnchoredPosition({5, 6});
    EXPECT_TRUE(Near({5, 6, 0}, t->LocalPosition()));
    EXPECT_TRUE(Near({50, 20}, t->GetRect().Size()));
    // The plain parent doubles and shifts: (5, 6) becomes (10, 12) and then (13, 16), and 50 x 20
    // becomes 100 x 40, which ends at (113, 56).
    EXPECT_TRUE(SameCorners(Corners({13, 16}, {113, 56}), t->WorldCorners()));

    // A root is placed the same way.
    EXPECT_TRUE(Near({200, 100}, canvas->GetRect().Size()));
    EXPECT_TRUE(Near({-100, -50}, canvas->GetRect().Min()));
    canvas->SetAnchoredPosition({7, 8});
    EXPECT_TRUE(Near({7, 8, 0}, canvas->LocalPosition()));
}

// An offset is the distance from an anchor to the matching corner, so setting one must change both
// the size delta and the anchored position. In the first layout the offsets start at (-12, -24)
// and (18, 16). Setting the minimum to (-7, 11) leaves a size of 25 x 5 with the pivot at (5.5,
// 13.5), and the maximum stays at (18, 16).
TEST_F(RectTransformTest, SettingAnOffsetMovesOnlyThatCorner) {
    const struct {
        glm::vec2 anchorMin, anchorMax, pivot;
    } layouts[] = {
        {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}},
        {{0, 0}, {1, 1}, {0, 0}},
        {{0, .5f}, {1, .5f}, {1, .25f}},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << "pivot " << l.pivot.x << ", " << l.pivot.y);
        for (const bool setMin : {true, false}) {
            RectTransform* t = Child("child");
            t->SetAnchorMin(l.anchorMin);
            t->SetAnchorMax(l.anchorMax);
            t->SetPivot(l.pivot);
            t->SetAnchoredPosition({3, -4});
            t->SetSizeDelta({30, 40});
            const auto before = t->WorldCorners();
            // Read before the setter runs, since it is the value that must survive it.
            const glm::vec2 otherOffset = setMin ? t->OffsetMax() : t->OffsetMin();
            const glm::vec2 offset{-7, 11};
            if (setMin)
                t->SetOffsetMin(offset);
            else
                t->SetOffsetMax(offset);
            EXPECT_TRUE(Near(offset, setMin ? t->OffsetMin() : t->OffsetMax()));
            EXPECT_TRUE(Near(otherOffset, setMin ? t->OffsetMax() : t->OffsetMin()));

            // The canvas sits at the origin unturned, so its space is the world: corner = anchor + offset.
            const glm::vec2 canvasMin{-100, -50}, canvasSize{200, 100};
            const auto after = t->WorldCorners();
            const glm::vec2 anchor = canvasMin + canvasSize * (setMin ? l.anchorMin : l.anchorMax);
            // Index 0 is the bottom-left corner and index 2 the top-right one, as in WorldCorners.
            EXPECT_TRUE(Near(glm::vec3(anchor + offset, 0), setMin ? after[0] : after[2]));
            EXPECT_TRUE(Near(setMin ? before[2] : before[0], setMin ? after[2] : after[0]));
            DestroyImmediate(t->GetNode());
        }
    }
}

TEST_F(RectTransformTest, PageTemplateFillsAFullScreenRoot) {
    canvas->SetSizeDelta({1920, 1080});
    // With a centred pivot, half the size as position puts the canvas's bottom-left corner on the
    // world origin.
    canvas->SetAnchoredPosition({960, 540});
    for (const bool keepWorld : {false, true}) {
        SCOPED_TRACE(keepWorld ? "keep world" : "keep local");
        // As instantiated from its template: at the root, stretched, with whatever it was saved with.
        Node* page = RectTransform::CreateNode("page");
        RectTransform* t = RectTransform::Of(page);
        t->SetAnchorMin({0, 0});
        t->SetAnchorMax({1, 1});
        t->SetSizeDelta({300, 200});
        t->SetAnchoredPosition({40, 50});

        page->SetParent(canvasNode, keepWorld);
        // Both resets come after the reparenting. Keeping the world position rewrites the anchored
        // position to fit the new parent, so a zero set earlier would be lost. After them, both
        // ways of reparenting must give the same rectangle.
        t->SetAnchoredPosition({0, 0});
        t->SetSizeDelta({0, 0});
        EXPECT_TRUE(SameCorners(Corners({0, 0}, {1920, 1080}), t->WorldCorners()));
        EXPECT_TRUE(SameCorners(canvas->WorldCorners(), t->WorldCorners()));
        EXPECT_EQ(canvas->GetRect(), t->GetRect());
        DestroyImmediate(page);
    }
}

TEST_F(RectTransformTest, ReparentKeepsAnchoredPositionOrWorldPosition) {
    Node* other = RectTransform::CreateNode("other");
    RectTransform::Of(other)->SetSizeDelta({50, 50});
    RectTransform::Of(other)->SetAnchoredPosition({500, 0});
    RectTransform* t = Child("child");
    t->SetAnchorMin({0, 0});
    t->SetAnchorMax({0, 0});
    t->SetAnchoredPosition({10, 20});
    // Adds depth only. The x and y stay as the anchored position placed them, so z can be followed
    // through both moves.
    t->SetLocalPosition(t->LocalPosition() + glm::vec3(0, 0, 4));

    t->GetNode()->SetParent(other, false);
    EXPECT_TRUE(Near({10, 20}, t->AnchoredPosition()));
    // The new parent is 50 x 50, so its corner is at (-25, -25), and adding (10, 20) gives (-15,
    // -5).
    EXPECT_TRUE(Near({-15, -5, 4}, t->LocalPosition())) << "placed from the new parent's corner";

    const glm::vec3 world = t->Position();
    t->GetNode()->SetParent(canvasNode, true);
    EXPECT_TRUE(Near(world, t->Position()));
    // The world position is (500 - 15, -5). Seen from the canvas's corner at (-100, -50) that is
    // (585, 45), so this time the anchored position gives way.
    EXPECT_TRUE(Near({485 + 100, -5 + 50}, t->AnchoredPosition()));
}

}  // namespace
}  // namespace engine
