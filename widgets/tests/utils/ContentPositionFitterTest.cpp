// ContentPositionFitter places its object against the edges of another rectangle.
#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "widgets/utils/ContentPositionFitter.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;
using NR::ContentPositionFitter;

// A root rectangle and the fitted object side by side under one parent, so the root's local position is its
// position in the fitted object's parent space.
struct Scene {
    // The parent must be declared before the other two nodes, since members are initialised in
    // declaration order and both initialisers below use it.
    Node* parent = RectTransform::CreateNode("parent");
    Node* root = RectTransform::CreateNode("root", parent);
    Node* object = RectTransform::CreateNode("object", parent);

    Scene(glm::vec2 rootSize, glm::vec2 rootPivot, glm::vec2 rootAt, glm::vec2 ownSize) {
        parent->GetTransform().SetLocalPosition({300, -40, 0});  // the parent's own place must not matter
        RectTransform::Of(root)->SetSizeDelta(rootSize);
        RectTransform::Of(root)->SetPivot(rootPivot);
        root->GetTransform().SetLocalPosition({rootAt.x, rootAt.y, 0});
        RectTransform::Of(object)->SetSizeDelta(ownSize);
        // A start unlike any fitted result makes an untouched axis easy to see: x stays 3 or y
        // stays 7 when that axis is not chosen.
        object->GetTransform().SetLocalPosition({3, 7, 5});
    }
    ContentPositionFitter* Fitter(bool horizontal, bool vertical, bool inverse) {
        auto* fitter = object->AddComponent<ContentPositionFitter>();
        fitter->m_Horizontal = horizontal;
        fitter->m_Vertical = vertical;
        fitter->m_Inverse = inverse;
        return fitter;
    }
    // Read in the parent's space, so the parent's offset of (300, -40) would show up here only if
    // the fitter mixed in world positions.
    glm::vec3 Placed() const { return object->GetTransform().LocalPosition(); }
};

TEST(ContentPositionFitterTest, PlacesBesideTheRootOnTheChosenAxes) {
    engine::Player player;
    // The flags are passed to the fitter as they are; the expected vector is the object's local
    // position after one FitRoot call.
    struct Case {
        const char* what;
        glm::vec2 rootSize, rootPivot, rootAt, ownSize;
        bool horizontal, vertical, inverse;
        glm::vec3 expected;
    };
    // Going right or up, the result is the root's position plus the part of its size beyond the
    // pivot: 10 + 0.75 * 80 = 70, or 5 + 0.75 * 40 = 35. Inverse goes to the other edge and then
    // one own size further: 10 - 0.25 * 80 - 15 = -25, or 5 - 0.25 * 40 - 10 = -15. The corner
    // cases do both axes at once, as in -50 - 20 = -70 and -20 - 10 = -30.
    const Case cases[] = {
        {"right of a centred root",
         {100, 40},
         {0.5f, 0.5f},
         {0, 0},
         {20, 10},
         true,
         false,
         false,
         {50, 7, 0}},
        {"left of it, one own width further",
         {100, 40},
         {0.5f, 0.5f},
         {0, 0},
         {20, 10},
         true,
         false,
         true,
         {-70, 7, 0}},
        {"right of an off-centre root",
         {80, 40},
         {0.25f, 0.5f},
         {10, 0},
         {15, 10},
         true,
         false,
         false,
         {70, 7, 0}},
        {"left of an off-centre root",
         {80, 40},
         {0.25f, 0.5f},
         {10, 0},
         {15, 10},
         true,
         false,
         true,
         {-25, 7, 0}},
        {"above", {100, 40}, {0.5f, 0.25f}, {0, 5}, {20, 10}, false, true, false, {3, 35, 0}},
        {"below", {100, 40}, {0.5f, 0.25f}, {0, 5}, {20, 10}, false, true, true, {3, -15, 0}},
        {"the corner", {100, 40}, {0.5f, 0.5f}, {0, 0}, {20, 10}, true, true, false, {50, 20, 0}},
        {"the opposite corner", {100, 40}, {0.5f, 0.5f}, {0, 0}, {20, 10}, true, true, true, {-70, -30, 0}},
        {"neither axis: back where it was made",
         {100, 40},
         {0.5f, 0.5f},
         {0, 0},
         {20, 10},
         false,
         false,
         false,
         {3, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case builds new nodes, so no fitted position or component carries over from the
        // case before.
        Scene scene(c.rootSize, c.rootPivot, c.rootAt, c.ownSize);
        ContentPositionFitter* fitter = scene.Fitter(c.horizontal, c.vertical, c.inverse);
        // Only z differs from where the scene put the object. A z of 9 makes sure that the 0
        // expected below was written by the fit.
        scene.object->GetTransform().SetLocalPosition({3, 7, 9});
        fitter->FitRoot(scene.root);
        const glm::vec3 placed = scene.Placed();
        EXPECT_NEAR(c.expected.x, placed.x, 1e-4);
        EXPECT_NEAR(c.expected.y, placed.y, 1e-4);
        // Compared exactly, unlike x and y, because z is set to zero and not computed from sizes
        // and pivots.
        EXPECT_EQ(0.0f, placed.z);
    }
}

TEST(ContentPositionFitterTest, ARootWithoutRectangleMovesNothing) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    engine::LogCapture log;
    Scene scene({100, 40}, {0.5f, 0.5f}, {0, 0}, {20, 10});
    ContentPositionFitter* fitter = scene.Fitter(true, true, false);
    // Node::Create makes a node without a rectangle, unlike RectTransform::CreateNode, so there
    // are no edges to measure.
    fitter->FitRoot(Node::Create("plain", scene.parent));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Root must have RectTransform component!"));
    // Even z keeps its 5, although a fit that goes through sets it to 0. The call must therefore
    // give up before it writes any part of the position.
    EXPECT_EQ(glm::vec3(3, 7, 5), scene.Placed());
    engine::Log::SetConsoleEnabled(true);
}

// FitRoot is never called here; setting m_FittingRoot is enough for the frames to do the placing.
TEST(ContentPositionFitterTest, FollowsItsFittingRootEachFrame) {
    engine::Player player;
    Scene scene({100, 40}, {0.5f, 0.5f}, {0, 0}, {20, 10});
    ContentPositionFitter* fitter = scene.Fitter(true, false, false);
    fitter->m_FittingRoot = scene.root;
    player.RunFrame(0.02);
    EXPECT_NEAR(50.0f, scene.Placed().x, 1e-4);
    scene.root->GetTransform().SetLocalPosition({-30, 0, 0});
    player.RunFrame(0.02);
    // The root moved to -30 and its right edge is 50 further, so x is 20. The place is worked out
    // afresh from the root; adding to the previous 50 would give a different number.
    EXPECT_NEAR(20.0f, scene.Placed().x, 1e-4);
}

}  // namespace
}  // namespace QV::test
