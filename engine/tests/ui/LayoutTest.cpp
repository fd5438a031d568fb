/*
 * Checks where layout groups put their children and what sizes they give them. A test builds a
 * group with sized children, adds a layout component, sets its fields, forces a rebuild and
 * compares the rectangles read back. The fields must be set before the rebuild, which is what
 * moves the children. Since y grows upward from the central pivot, columns and grids that start at
 * the top have their first child at the largest y.
 */
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// Where each child's rectangle sits in the group's space: bottom-left x, y and size.
std::vector<Rect> Placed(Node* group) {
    std::vector<Rect> out;
    for (Node* child : group->Children()) {
        // GetRect is relative to the child's own pivot, and LocalPosition says where that pivot is
        // in the group, so their sum is the bottom-left corner. A 10 x 10 child left at the centre
        // gives 0 - 5 = -5 on both axes. Scale and rotation are not taken into account.
        const RectTransform* rect = RectTransform::Of(child);
        const Rect own = rect->GetRect();
        const glm::vec3 at = rect->LocalPosition();
        out.push_back({at.x + own.x, at.y + own.y, own.width, own.height});
    }
    return out;
}

class LayoutTest : public testing::Test {
  protected:
    // A 200 x 100 group (pivot at its centre, so local x runs -100..100 and y -50..50) with children of the
    // sizes.
    Node* Group(std::vector<glm::vec2> sizes) {
        Node* group = RectTransform::CreateNode("group");
        RectTransform::Of(group)->SetSizeDelta({200, 100});
        for (glm::vec2 size : sizes)
            RectTransform::Of(RectTransform::CreateNode("child", group))->SetSizeDelta(size);
        return group;
    }
    Player player;
};

TEST_F(LayoutTest, HorizontalGroupPlacesChildrenLeftToRightWithPaddingAndSpacing) {
    Node* group = Group({{30, 20}, {50, 40}});
    auto* h = group->AddComponent<HorizontalLayoutGroup>();
    // The 10 is the left padding and the 5 the top one. The first child starts at -100 + 10 = -90
    // and ends at -60, and with the spacing of 4 the second starts at -56. Both hang from the top
    // at 50 - 5 = 45, so their bottoms are at 25 and 5.
    h->padding = {10, 0, 5, 0};
    h->spacing = 4;
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(group));
    EXPECT_EQ((std::vector<Rect>{{-90, 25, 30, 20}, {-56, 5, 50, 40}}), Placed(group));
}

TEST_F(LayoutTest, AlignmentControlAndExpansionShareTheFreeSpace) {
    struct Case {
        const char* what;
        bool vertical;
        TextAnchor alignment;
        bool control, expand;
        std::vector<Rect> placed;
    };
    // The row is 30 + 50 = 80 wide, so centred it starts at -40. Expansion shares out the
    // remaining 120 as 60 for each slot, giving slots of 90 and 110. With control the children
    // take on those widths and the full height; without it they keep their sizes at the upper left
    // of the same slots. The column is 60 high and stands on -50: the second child is at the
    // bottom, the first starts at -10, and both end at the right edge, 100.
    const Case cases[] = {
        {"centred row",
         false,
         TextAnchor::MiddleCenter,
         false,
         false,
         {{-40, -10, 30, 20}, {-10, -20, 50, 40}}},
        {"row, widths controlled and expanded",
         false,
         TextAnchor::UpperLeft,
         true,
         true,
         {{-100, -50, 90, 100}, {-10, -50, 110, 100}}},  // the free 120 split evenly
        {"row, expanded slots keep child sizes",
         false,
         TextAnchor::UpperLeft,
         false,
         true,
         {{-100, 30, 30, 20}, {-10, 10, 50, 40}}},
        {"column at the bottom right",
         true,
         TextAnchor::LowerRight,
         false,
         false,
         {{70, -10, 30, 20}, {50, -50, 50, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* group = Group({{30, 20}, {50, 40}});
        // The two branches give pointers to sibling types, which have no common type of their own,
        // so one of them must be cast to the base for the conditional to compile.
        HorizontalOrVerticalLayoutGroup* g =
            c.vertical
                ? static_cast<HorizontalOrVerticalLayoutGroup*>(group->AddComponent<VerticalLayoutGroup>())
                : group->AddComponent<HorizontalLayoutGroup>();
        g->childAlignment = c.alignment;
        // Set in both directions for every case, so the expected places do not depend on the
        // defaults.
        g->childControlWidth = g->childControlHeight = c.control;
        g->childForceExpandWidth = g->childForceExpandHeight = c.expand;
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(group));
        EXPECT_EQ(c.placed, Placed(group));
    }
}

TEST_F(LayoutTest, LayoutElementsGiveSizesAndInactiveOrIgnoringChildrenAreSkipped) {
    Node* group = Group({{30, 20}, {50, 40}, {10, 10}, {10, 10}});
    auto* v = group->AddComponent<VerticalLayoutGroup>();
    v->childControlWidth = v->childControlHeight = true;
    auto* first = group->Children()[0]->AddComponent<LayoutElement>();
    // Only the height is given; the width falls back to the child's own 30. The second child has
    // no LayoutElement and keeps 50 x 40 even though the group controls sizes.
    first->preferredHeight = 30;
    group->Children()[2]->SetActive(false);
    group->Children()[3]->AddComponent<LayoutElement>()->ignoreLayout = true;
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(group));
    const std::vector<Rect> placed = Placed(group);
    EXPECT_EQ((Rect{-100, 20, 30, 30}), placed[0]);
    // Starts right below the first child, at 20 - 40 = -20.
    EXPECT_EQ((Rect{-100, -20, 50, 40}), placed[1]);
    EXPECT_EQ((Rect{-5, -5, 10, 10}), placed[2]) << "inactive: untouched";
    EXPECT_EQ((Rect{-5, -5, 10, 10}), placed[3]) << "ignoring layout: untouched";
}

TEST_F(LayoutTest, GridFillsRowsFromItsCornerWithinTheColumnsThatFit) {
    struct Case {
        const char* what;
        GridLayoutGroup::Corner corner;
        GridLayoutGroup::Axis axis;
        GridLayoutGroup::Constraint constraint;
        std::vector<Rect> placed;
    };
    using G = GridLayoutGroup;
    // Three columns take 3 x 60 + 2 x 5 = 190 of the 200, and a fourth would need 255. Steps are
    // 65 across and 45 down, so columns start at -100, -35 and 30, rows at 10 and -35. From the
    // lower right the filling order is reversed but the block of cells stays put: the first cell
    // is at 30, not flush with the edge at 40. With two columns filled downward, the second cell
    // goes below the first.
    const Case cases[] = {
        {"three fit across",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         {{-100, 10, 60, 40}, {-35, 10, 60, 40}, {30, 10, 60, 40}, {-100, -35, 60, 40}}},
        {"from the lower right",
         G::Corner::LowerRight,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         {{30, -35, 60, 40}, {-35, -35, 60, 40}, {-100, -35, 60, 40}, {30, 10, 60, 40}}},
        {"two columns, down first",
         G::Corner::UpperLeft,
         G::Axis::Vertical,
         G::Constraint::FixedColumnCount,
         {{-100, 10, 60, 40}, {-100, -35, 60, 40}, {-35, 10, 60, 40}, {-35, -35, 60, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The children's own sizes are tiny on purpose: the grid must replace them with its cell
        // size.
        Node* group = Group({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
        auto* grid = group->AddComponent<GridLayoutGroup>();
        grid->cellSize = {60, 40};
        grid->spacing = {5, 5};
        grid->startCorner = c.corner;
        grid->startAxis = c.axis;
        grid->constraint = c.constraint;
        // Set for the flexible cases as well, where three columns still result, so the count is
        // ignored there.
        grid->constraintCount = 2;
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(group));
        EXPECT_EQ(c.placed, Placed(group));
    }
}

TEST_F(LayoutTest, RebuildReachesNestedGroupsWithinTheSizesTheirParentsGave) {
    Node* outer = Group({{10, 10}});
    auto* v = outer->AddComponent<VerticalLayoutGroup>();
    v->childControlWidth = v->childControlHeight = true;
    v->childForceExpandWidth = v->childForceExpandHeight = true;
    Node* inner = outer->Children()[0];
    RectTransform::Of(RectTransform::CreateNode("leaf", inner))->SetSizeDelta({20, 20});
    // The inner group does not control sizes, so the leaf stays 20 x 20 and ends at the right
    // edge: 100 - 20 = 80. This works only if the outer group has sized the inner one first;
    // otherwise the leaf would be aligned within the old 10 x 10.
    inner->AddComponent<HorizontalLayoutGroup>()->childAlignment = TextAnchor::MiddleRight;
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(outer));
    EXPECT_EQ((std::vector<Rect>{{-100, -50, 200, 100}}), Placed(outer));
    EXPECT_EQ((std::vector<Rect>{{80, -10, 20, 20}}), Placed(inner))
        << "placed in the 200 x 100 it was given";
    // Null is accepted, and the call simply has to return.
    LayoutRebuilder::ForceRebuildLayoutImmediate(nullptr);
}

}  // namespace
}  // namespace engine
