/*
 * Checks transform arithmetic and hierarchy edits against values worked out by hand. Most tests
 * walk a table: they build nodes from local position, Euler angles and scale, then compare world
 * values, matrices or child order through tolerant helpers that return a printable failure. The
 * conventions they pin down are degrees, angles read back in [0, 360), roll before pitch before
 * yaw, and scale before rotation before translation. Nodes are created in the world of a live
 * Player, so one must exist before the first node is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

// Absolute, not relative: it suits the small coordinates used in these tables.
constexpr float kTolerance = 1e-4f;

std::string Str(const glm::vec3& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// Compares per component, not by distance, so an error on one axis is not diluted by the others. A
// NaN fails, because its comparison is false.
testing::AssertionResult Near(const glm::vec3& expected, const glm::vec3& actual,
                              float tolerance = kTolerance) {
    if (glm::all(glm::lessThanEqual(glm::abs(expected - actual), glm::vec3(tolerance))))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << Str(expected) << ", got " << Str(actual);
}

// Angles compared around the circle: 359.9999 and 0 are neighbours.
testing::AssertionResult SameAngles(const glm::vec3& expected, const glm::vec3& actual, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        // Folds the difference below a full turn, and the next line takes the shorter way round:
        // 359.9999 against 0 gives d = 359.9999, and 360 - d leaves about 0.0001.
        const float d = std::fmod(std::abs(expected[i] - actual[i]), 360.0f);
        if (std::min(d, 360.0f - d) > tolerance)
            return testing::AssertionFailure() << "expected " << Str(expected) << ", got " << Str(actual);
    }
    return testing::AssertionSuccess();
}

// q and -q are the same rotation. The distance of unit quaternions is about half the angle between them:
// 2e-5 allows some 0.002 degrees.
testing::AssertionResult SameRotation(const glm::quat& expected, const glm::quat& actual) {
    // Normalising first keeps a small error in length from counting as a difference in rotation.
    const glm::quat a = glm::normalize(expected), b = glm::normalize(actual);
    if (std::min(glm::length(a - b), glm::length(a + b)) < 2e-5f) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "rotations differ: (" << expected.w << ", " << Str(glm::axis(expected)) << ") vs (" << actual.w
           << ", " << Str(glm::axis(actual)) << ")";
}

// glm indexes the column first, so [3][0] is the x of the translation. The first element that
// differs is the one reported.
testing::AssertionResult SameMatrix(const glm::mat4& expected, const glm::mat4& actual) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(expected[c][r] - actual[c][r]) > kTolerance)
                return testing::AssertionFailure()
                       << "element [" << c << "][" << r << "]: " << expected[c][r] << " vs " << actual[c][r];
    return testing::AssertionSuccess();
}

// Joins the names without a separator, so an order can be written as "cabd" as long as each name
// is a single letter.
std::string ChildNames(const NodeList& nodes) {
    std::string out;
    for (const Node* n : nodes) out += n->Name();
    return out;
}

class TransformTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Makes a node from local values, relative to the parent, or to the world when the parent is
    // null. Angles are in degrees; left out, rotation and scale change nothing.
    static Node* Placed(const char* name, Node* parent, glm::vec3 position, glm::vec3 euler = {},
                        glm::vec3 scale = glm::vec3(1.0f)) {
        Node* n = Node::Create(name, parent);
        n->GetTransform().SetLocalPosition(position);
        n->GetTransform().SetLocalEulerAngles(euler);
        n->GetTransform().SetLocalScale(scale);
        return n;
    }

    // Supplies the world that Node::Create puts nodes into, since the call itself names none.
    Player player;
};

// One set of input angles and, where just one answer is possible, the angles expected back. Other
// rows are checked for range and rotation only.
struct EulerCase {
    glm::vec3 degrees;
    bool unique;         // pitch strictly inside (-90, 90): the angles read back are the only answer
    glm::vec3 readBack;  // when unique
};
// Unique rows are brought into range by whole turns: 725 - 720 = 5, and -370 + 720 = 350.
const EulerCase kEulerCases[] = {
    {{0, 0, 0}, true, {0, 0, 0}},
    {{10, 20, 30}, true, {10, 20, 30}},
    {{-30, -45, -60}, true, {330, 315, 300}},
    {{400, 725, -370}, true, {40, 5, 350}},  // beyond a full turn both ways
    {{-720, 360, 1080}, true, {0, 0, 0}},
    {{89.5f, 10, 20}, true, {89.5f, 10, 20}},  // close to the pole
    {{-89.9f, 200, 300}, true, {270.1f, 200, 300}},
    {{100, 0, 0}, false, {}},  // pitch beyond 90: read back as 80 with yaw and roll turned half way
    {{135, 30, 60}, false, {}},
    {{-100, 50, 20}, false, {}},
    {{270, 40, 10}, false, {}},
    {{90, 30, 0}, false, {}},  // straight down: yaw and roll share one axis
    {{90, 0, 45}, false, {}},
    {{-90, 10, 20}, false, {}},
    {{180, 180, 180}, false, {}},
};

TEST_F(TransformTest, EulerAnglesReadBackInRangeAsTheSameRotation) {
    for (const auto& c : kEulerCases) {
        SCOPED_TRACE(Str(c.degrees));
        const glm::quat q = Transform::FromEuler(c.degrees);
        const glm::vec3 back = Transform::ToEuler(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The upper bound is strict. Adding 360 to a tiny negative angle such as -0.000001
            // rounds to exactly 360 in a float, which has to be read back as 0.
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(q, Transform::FromEuler(back))) << "read back " << Str(back);
        if (c.unique) {
            // The tolerance is in degrees and wider than kTolerance, because angles read back near
            // the pole lose precision.
            EXPECT_TRUE(SameAngles(c.readBack, back, 2e-3f));
        }
    }
}

TEST_F(TransformTest, EulerAnglesNearThePoleKeepTheRotationPrecise) {
    // Where yaw and roll nearly share an axis, each alone is poorly conditioned; together they must still
    // give the rotation back to float precision.
    for (float pitch : {89.99f, 89.999f, 90.0f, -89.995f, 90.01f}) {
        // With yaw and roll both away from zero, neither can hide an error in the other. 90.01
        // lies just past the pole and equals a pitch of 89.99 with yaw and roll each turned by
        // 180.
        const glm::quat q = Transform::FromEuler({pitch, 37.0f, 113.0f});
        SCOPED_TRACE(pitch);
        EXPECT_TRUE(SameRotation(q, Transform::FromEuler(Transform::ToEuler(q))));
    }
}

// A vector before and after the rotation given by the angles.
struct EulerDirectionCase {
    glm::vec3 degrees, in, out;
};
// The first three rows fix the sign of each axis, the last three the order. For {90, 90, 0}, pitch
// takes up to forward and yaw then takes forward to right; yaw first would leave up alone, and
// pitch would end at (0, 0, 1).
const EulerDirectionCase kEulerDirectionCases[] = {
    {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // yaw right: forward turns to the right
    {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // pitch: forward turns down
    {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // roll: right turns up
    {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // X before Y
    {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // Z before Y
    {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},  // Z before X
};

TEST_F(TransformTest, EulerAnglesApplyZThenXThenY) {
    for (const auto& c : kEulerDirectionCases) {
        SCOPED_TRACE(Str(c.degrees));
        EXPECT_TRUE(Near(c.out, Transform::FromEuler(c.degrees) * c.in));
    }
}

// Placement values for one node, given relative to its parent when it has one.
struct Level {
    glm::vec3 position, euler, scale;
};
struct NestedCase {
    const char* what;
    std::vector<Level> chain;  // root first; the last one is measured
    glm::vec3 world;
};
// In "three levels" the leaf's (1, 0, 0) is doubled to (2, 0, 0) and moved to (2, 0, 5). The
// root's yaw turns that into (5, 0, -2), and its offset gives (15, 0, -2). The leaf's own roll
// does not move its origin.
const NestedCase kNestedCases[] = {
    {"translated parent", {{{1, 2, 3}, {}, {1, 1, 1}}, {{1, 0, 0}, {}, {1, 1, 1}}}, {2, 2, 3}},
    {"turned parent", {{{0, 0, 0}, {0, 90, 0}, {1, 1, 1}}, {{0, 0, 1}, {}, {1, 1, 1}}}, {1, 0, 0}},
    {"scaled parent", {{{1, 0, 0}, {}, {2, 2, 2}}, {{1, 1, 1}, {}, {1, 1, 1}}}, {3, 2, 2}},
    {"uneven scale", {{{0, 0, 0}, {}, {1, 2, 3}}, {{1, 1, 1}, {}, {1, 1, 1}}}, {1, 2, 3}},
    {"scale after turn",
     {{{0, 0, 0}, {0, 0, 90}, {2, 1, 1}}, {{1, 0, 0}, {}, {1, 1, 1}}},
     {0, 2, 0}},  // the parent's x stretch applies before its roll
    {"three levels",
     {{{10, 0, 0}, {0, 90, 0}, {1, 1, 1}}, {{0, 0, 5}, {}, {2, 2, 2}}, {{1, 0, 0}, {0, 0, 45}, {1, 1, 1}}},
     {15, 0, -2}},
};

TEST_F(TransformTest, NestedWorldPositionsComposeParentsFirst) {
    for (const auto& c : kNestedCases) {
        SCOPED_TRACE(c.what);
        Node* parent = nullptr;
        // The variable walks down the chain, each new node becoming the parent of the next, so
        // after the loop it holds the leaf being measured.
        for (const Level& level : c.chain)
            parent = Placed("n", parent, level.position, level.euler, level.scale);
        Transform& t = parent->GetTransform();
        EXPECT_TRUE(Near(c.world, t.Position()));
        // Every chain has at least two levels, so the leaf has a parent to convert through.
        EXPECT_TRUE(Near(t.LocalPosition(), t.Parent()->InverseTransformPoint(c.world)));
        // Moving it by its world position lands on the same local position.
        const glm::vec3 local = t.LocalPosition();
        // Cleared first, so that SetPosition has to compute the local position again instead of
        // finding it already in place.
        t.SetLocalPosition({});
        t.SetPosition(c.world);
        EXPECT_TRUE(Near(local, t.LocalPosition()));
        // Column 3 of the matrix holds the translation, which ties the matrix to the separately
        // read position.
        EXPECT_TRUE(Near(glm::vec3(t.LocalToWorld()[3]), t.Position()));
    }
}

TEST_F(TransformTest, WorldRotationAndDirectionsFollowParents) {
    Node* parent = Placed("p", nullptr, {}, {0, 90, 0});
    Node* child = Placed("c", parent, {}, {90, 0, 0});
    const Transform& t = child->GetTransform();
    EXPECT_TRUE(SameRotation(Transform::FromEuler({90, 90, 0}), t.Rotation()));
    // At a pitch of 90 many yaw and roll pairs describe this rotation. The expected values put the
    // whole turn into yaw and leave roll at zero.
    EXPECT_TRUE(SameAngles({90, 90, 0}, t.EulerAngles(), 1e-3f));
    EXPECT_TRUE(Near({0, -1, 0}, t.Forward()));
    EXPECT_TRUE(Near({1, 0, 0}, t.Up()));
    EXPECT_TRUE(Near({0, 0, -1}, t.Right()));
    child->GetTransform().SetEulerAngles({0, 0, 0});
    // To face along the world axes below a parent yawed by 90, the child needs a local yaw of -90,
    // read back as 270.
    EXPECT_TRUE(SameAngles({0, 270, 0}, t.LocalEulerAngles(), 1e-3f));
}

// A parent and a child that both start as roots, and which of the child's placements must survive
// the move.
struct ReparentCase {
    const char* what;
    Level parent;
    Level child;  // at the root before the move
    bool keepWorld;
};
// Rotations and scales are paired so that the child's new local matrix has no skew. In the first
// row the child gets local position (1, 4, 3), roll 270 and scale (1, 0.5, 1): the parent
// stretches (1, 4, 3) to (2, 4, 3), rolls it to (-4, 2, 3) and shifts it to (1, 2, 3).
const ReparentCase kReparentCases[] = {
    {"keep world, parent turned and scaled unevenly",
     {{5, 0, 0}, {0, 0, 90}, {2, 1, 1}},
     {{1, 2, 3}, {}, {1, 1, 1}},
     true},
    {"keep world, child turned with the parent",
     {{5, 0, 0}, {0, 0, 90}, {2, 1, 3}},
     {{1, 2, 3}, {0, 0, 90}, {1, 2, 1}},
     true},
    {"keep world, uniform scale, free rotation",
     {{-3, 4, 1}, {30, 60, 10}, {2, 2, 2}},
     {{1, 2, 3}, {10, 20, 30}, {0.5f, 1, 3}},
     true},
    {"keep world, mirrored parent",
     {{0, 1, 0}, {0, 45, 0}, {-1, 1, 1}},
     {{1, 2, 3}, {0, 45, 0}, {1, 1, 1}},
     true},
    {"keep local, parent turned and scaled unevenly",
     {{5, 0, 0}, {0, 0, 90}, {2, 1, 1}},
     {{1, 2, 3}, {0, 0, 90}, {1, 2, 1}},
     false},
};

TEST_F(TransformTest, ReparentKeepsWorldOrLocalPlacement) {
    for (const auto& c : kReparentCases) {
        SCOPED_TRACE(c.what);
        Node* parent = Placed("p", nullptr, c.parent.position, c.parent.euler, c.parent.scale);
        Node* child = Placed("c", nullptr, c.child.position, c.child.euler, c.child.scale);
        Transform& t = child->GetTransform();
        // Both matrices are copied before the move, because afterwards the transform can only
        // report its new state.
        const glm::mat4 worldBefore = t.LocalToWorld();
        const glm::mat4 localBefore = t.LocalMatrix();

        child->SetParent(parent, c.keepWorld);
        ASSERT_EQ(parent, child->Parent());
        if (c.keepWorld) {
            EXPECT_TRUE(SameMatrix(worldBefore, t.LocalToWorld()));
            EXPECT_TRUE(Near(c.child.position, t.Position()));
        } else {
            EXPECT_TRUE(SameMatrix(localBefore, t.LocalMatrix()));
            // With the local matrix kept, the world placement is the parent's matrix applied to
            // it, so the child moves in the world.
            EXPECT_TRUE(SameMatrix(parent->GetTransform().LocalToWorld() * localBefore, t.LocalToWorld()));
        }

        // And back to the root: keep-world gives the world placement back as local values (no case here
        // leaves a skew, which no placement could hold).
        const glm::mat4 worldUnder = t.LocalToWorld();
        child->SetParent(nullptr, true);
        EXPECT_EQ(nullptr, child->Parent());
        EXPECT_TRUE(SameMatrix(worldUnder, t.LocalMatrix()));
        // The child is a root again by now; while still below the parent it would be destroyed
        // along with it.
        DestroyImmediate(parent);
        DestroyImmediate(child);
    }
}

TEST_F(TransformTest, LossyScaleReadsTheWorldAxes) {
    Node* parent = Placed("p", nullptr, {}, {0, 0, 90}, {2, 1, 1});
    Node* turned = Placed("t", parent, {}, {0, 0, -90}, {1, 1, 1});
    Node* straight = Placed("s", parent, {}, {}, {1, 3, 1});
    // Turned back by a quarter, the parent's x stretch lies along the child's y.
    EXPECT_TRUE(Near({1, 2, 1}, turned->GetTransform().LossyScale()));
    // Without a turn between the two nodes the scales multiply axis by axis: 2 * 1, 1 * 3, 1 * 1.
    EXPECT_TRUE(Near({2, 3, 1}, straight->GetTransform().LossyScale()));
}

TEST_F(TransformTest, ZeroScaleParentGivesFiniteLocalValues) {
    Node* parent = Placed("p", nullptr, {5, 0, 0}, {}, {0, 1, 1});
    Node* child = Placed("c", nullptr, {1, 2, 3});
    child->SetParent(parent, true);
    const Transform& t = child->GetTransform();
    // The parent's x scale is zero, so undoing it by plain division would put infinities or NaN
    // into the child's local values.
    for (const glm::vec3& v : {t.LocalPosition(), t.LocalScale(), t.Position()})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << Str(v);
    // Whatever lies below this parent is flattened onto the plane x = 5, so the child's x of 1
    // cannot be kept, while y and z can.
    EXPECT_TRUE(Near({5, 2, 3}, t.Position())) << "the axes that are not flattened stay in place";
}

TEST_F(TransformTest, ReparentRefusesCyclesAndKeepsSceneOfRoot) {
    Node* root = Node::Create("root");
    // Scene and survival are set on the root alone; the checks at the end show that they follow a
    // when it leaves.
    root->SetSceneHandle(7);
    root->SetSurvivesSceneLoads(true);
    Node* a = Node::Create("a", root);
    Node* b = Node::Create("b", a);

    // Accepting this would make a and b each other's parent and cut both off from the root. A
    // refused move leaves the links as they were.
    a->SetParent(b);  // below its own child
    EXPECT_EQ(root, a->Parent());
    EXPECT_EQ(a, b->Parent());
    root->SetParent(root);
    EXPECT_EQ(nullptr, root->Parent());

    a->SetParent(nullptr);
    EXPECT_EQ(7, a->SceneHandle()) << "a child made a root stays in its scene";
    EXPECT_TRUE(a->SurvivesSceneLoads());
    // b was not moved itself; it gets its scene through a, the new root above it.
    EXPECT_EQ(7, b->SceneHandle());
}

TEST_F(TransformTest, FindFollowsPathsOfChildNames) {
    Node* root = Node::Create("root");
    Node* a = Node::Create("a", root);
    Node* b = Node::Create("b", a);
    Node* c = Node::Create("c", a);
    Node* d = Node::Create("d", c);
    Node::Create("b", a);  // a later namesake is not found first
    c->SetActive(false);   // inactive children are found too

    // Each segment is matched against direct children only, so "b" from root finds nothing
    // although a has a child of that name. An empty last segment, as in "a/", stays at the node
    // reached so far.
    const struct {
        const char* path;
        Node* from;
        Node* found;
    } cases[] = {
        {"a", root, a},       {"a/b", root, b},       {"a/c/d", root, d},       {"c/d", a, d},
        {"b", root, nullptr}, {"a/x", root, nullptr}, {"a/b/c", root, nullptr}, {"a/", root, a},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        Transform* t = k.from->GetTransform().Find(k.path);
        EXPECT_EQ(k.found, t ? t->GetNode() : nullptr);
    }
    EXPECT_EQ(d, root->FindChild("a/c/d"));
}

TEST_F(TransformTest, SiblingIndexMovesWithinChildrenAndRoots) {
    // The steps build on each other from "abcd", so their order matters. An index counts places
    // once the node is taken out: moving d to 1 in "cbda" gives "cdba". Out-of-range values clamp,
    // so 99 means last and -5 first, and repeating a move changes nothing.
    const struct {
        const char* node;
        int index;  // -100: first, 100: last, else SetSiblingIndex
        const char* order;
    } steps[] = {
        {"c", -100, "cabd"}, {"a", 100, "cbda"}, {"d", 1, "cdba"}, {"b", 99, "cdab"},
        {"a", -5, "acdb"},   {"b", 0, "bacd"},   {"b", 0, "bacd"},
    };
    for (const bool asRoots : {false, true}) {
        SCOPED_TRACE(asRoots ? "roots" : "children");
        Player local;  // a fresh world, so the roots are only these
        Node* parent = asRoots ? nullptr : Node::Create("parent");
        std::vector<Node*> nodes;
        for (const char* name : {"a", "b", "c", "d"}) nodes.push_back(Node::Create(name, parent));
        // Reads the live list at each call, from the parent or from the world's roots, so one set
        // of steps checks both.
        auto list = [&]() -> const NodeList& {
            return parent ? parent->Children() : local.GetWorld().Roots();
        };
        for (const auto& s : steps) {
            Node* n = nodes[static_cast<size_t>(s.node[0] - 'a')];
            if (s.index == -100)
                n->GetTransform().SetAsFirstSibling();
            else if (s.index == 100)
                n->GetTransform().SetAsLastSibling();
            else
                n->GetTransform().SetSiblingIndex(s.index);
            EXPECT_EQ(s.order, ChildNames(list())) << "after moving " << s.node;
        }
        // The final order is "bacd", which puts c at index 2 and b at the front.
        EXPECT_EQ(2, nodes[2]->GetTransform().SiblingIndex());
        if (parent) {
            EXPECT_EQ(nodes[1], parent->GetTransform().GetChild(0)->GetNode());
            // With four children the last valid index is 3; one past it yields null.
            EXPECT_EQ(nullptr, parent->GetTransform().GetChild(4));
            EXPECT_EQ(4, parent->GetTransform().ChildCount());
        }
    }
}

}  // namespace
}  // namespace engine
