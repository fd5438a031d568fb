#include "ui/scroll/GroupExpandCircularScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/ui/Button.h"
#include "ui/scroll/UIUtils.h"
#include "ui/tests/scroll/ScrollViewWorld.h"

namespace QV::UIFramework {
namespace {

// Groups of two-column rows of 100 x 40 cells under 25-unit headers with buttons, no spacing or padding.
struct GroupWorld : testing_support::ScrollViewWorld<GroupExpandCircularScrollView> {
    explicit GroupWorld(bool vertical = true, bool tips = false)
        : ScrollViewWorld(vertical ? glm::vec2(200, 250) : glm::vec2(250, 200), {100, 40}) {
        engine::RegisterEngineComponents();
        header = engine::RectTransform::CreateNode("header");
        engine::RectTransform::Of(header)->SetSizeDelta(vertical ? glm::vec2(200, 25) : glm::vec2(25, 200));
        header->AddComponent<engine::Button>();
        cell->AddComponent<engine::Button>();
        if (!vertical) {
            engine::RectTransform::Of(cell)->SetSizeDelta({40, 100});
            view->m_Direction = UICircularScrollView::e_Direction::Horizontal;
        }
        view->m_ExpandButton = header;
        view->m_Row = 2;
        if (tips) {
            tip = engine::RectTransform::CreateNode("tip", contentNode);
            engine::RectTransform::Of(tip)->SetSizeDelta({200, 30});
            view->m_ExpandTips = tip;
            view->m_HasExpandTip = true;
            view->m_TipsSpacing = 5;
        }
        view->Init();
        view->m_FuncCallBackFunc = [this](engine::Node*, engine::Node* c, int g, int i) {
            fills.push_back(std::to_string(g) + (c != nullptr ? ":" : "h") + std::to_string(i));
        };
        view->m_FuncOnClickCallBack = [this](engine::Node*, int g, int i) { opened.push_back({g, i}); };
    }
    void Show(const std::vector<int>& counts) {
        view->ShowList(counts);
        for (int i = 0; i < 8; ++i) Frame();
    }
    const GroupExpandCircularScrollView::ExpandInfo& Group(int g) const {
        return *view->ExpandInfos()[static_cast<size_t>(g)];
    }
    float HeaderY(int g) const { return Group(g).buttonPos.y; }
    glm::vec3 CellAt(int g, int j) const { return Group(g).cellInfos[static_cast<size_t>(j)]->pos; }
    float Length() const { return Content()->SizeDelta().y; }
    void ClickHeader(int g) { Group(g).button.Get()->GetComponent<engine::Button>()->Click(); }
    void ClickCell(int g, int j) {
        Group(g).cellInfos[static_cast<size_t>(j)]->obj.Get()->GetComponent<engine::Button>()->Click();
    }

    engine::Node* header = nullptr;
    engine::Node* tip = nullptr;
    std::vector<std::string> fills;
    std::vector<std::pair<int, int>> opened;
};

TEST(GroupExpandCircularScrollViewTest, GroupsLayOutUnderTheirHeadersAndHeaderClicksShrinkAndExpand) {
    GroupWorld w;
    w.Show({2, 3, 1});
    EXPECT_EQ((std::vector<float>{0, -65, -170}),
              (std::vector<float>{w.HeaderY(0), w.HeaderY(1), w.HeaderY(2)}));
    EXPECT_EQ(glm::vec3(0, -25, 0), w.CellAt(0, 0));
    EXPECT_EQ(glm::vec3(100, -25, 0), w.CellAt(0, 1));
    EXPECT_EQ(-90.0f, w.CellAt(1, 0).y);
    EXPECT_EQ(-130.0f, w.CellAt(1, 2).y);
    EXPECT_EQ(-195.0f, w.CellAt(2, 0).y);
    EXPECT_EQ(235.0f, w.Length());
    // Header fills get cell -1, cell fills their 1-based cell; objects sit where their records say.
    EXPECT_EQ("1h-1", w.fills[0]);
    EXPECT_NE(w.fills.end(), std::find(w.fills.begin(), w.fills.end(), "2:3"));
    EXPECT_EQ(glm::vec3(0, -130, 0), w.Group(1).cellInfos[2]->obj.Get()->GetTransform().LocalPosition());

    w.ClickHeader(0);
    EXPECT_FALSE(w.view->IsGroupExpand(0));
    EXPECT_EQ((std::vector<float>{0, -25, -130}),
              (std::vector<float>{w.HeaderY(0), w.HeaderY(1), w.HeaderY(2)}));
    EXPECT_EQ(195.0f, w.Length());
    EXPECT_EQ(nullptr, w.Group(0).cellInfos[0]->obj.Get());
    w.ClickHeader(0);
    EXPECT_EQ((std::vector<float>{0, -65, -170}),
              (std::vector<float>{w.HeaderY(0), w.HeaderY(1), w.HeaderY(2)}));
    EXPECT_EQ(235.0f, w.Length());

    // As many groups again keep their states; another number takes m_IsExpand for every group.
    w.ClickHeader(1);
    w.Show({2, 3, 1});
    EXPECT_FALSE(w.view->IsGroupExpand(1));
    EXPECT_EQ(-130.0f + 40.0f + 25.0f - 25.0f, w.HeaderY(2));  // group 1 shrunk: 2 * 25 + 1 row
    w.Show({2, 3, 1, 4});
    for (int g = 0; g < 4; ++g) EXPECT_TRUE(w.view->IsGroupExpand(g)) << g;
}

TEST(GroupExpandCircularScrollViewTest, ExpandingTheLastGroupBelowTheViewBringsItsFirstRowIn) {
    struct Case {
        std::vector<int> counts;
        float contentY;  // after shrinking and expanding the last group again
    };
    // Group 2's first cell at -275 lies below the 250-unit view; at -195 it is in view; a lone group stays.
    for (const Case& c : {Case{{2, 8, 2}, 40}, Case{{2, 3, 1}, 0}, Case{{20}, 0}}) {
        SCOPED_TRACE(c.counts.size());
        GroupWorld w;
        w.Show(c.counts);
        const int last = static_cast<int>(c.counts.size()) - 1;
        w.ClickHeader(last);
        EXPECT_EQ(0.0f, w.Content()->AnchoredPosition().y);
        w.ClickHeader(last);
        EXPECT_EQ(c.contentY, w.Content()->AnchoredPosition().y);
    }
}

TEST(GroupExpandCircularScrollViewTest, AHorizontalViewStridesBySpacingX) {
    GroupWorld w(false);
    w.view->m_SpacingX = 3;
    w.view->m_SpacingY = 100;  // plays no part along the scroll direction
    w.Show({2, 3, 1});
    // Headers 25 + 3 apart, cell columns 40 + 3 wide.
    EXPECT_EQ(0.0f, w.Group(0).buttonPos.x);
    EXPECT_EQ(28.0f + 43.0f, w.Group(1).buttonPos.x);
    EXPECT_EQ(56.0f + 3 * 43.0f, w.Group(2).buttonPos.x);
    EXPECT_EQ(28.0f, w.CellAt(0, 0).x);
    EXPECT_EQ(-200.0f, w.CellAt(0, 1).y);  // the second of a column, across
    EXPECT_EQ(3 * 28.0f + 4 * 43.0f, w.Content()->SizeDelta().x);
}

TEST(GroupExpandCircularScrollViewTest, TipsOpenMoveAndComeBackWithTheirGroup) {
    GroupWorld w(true, true);
    w.Show({2, 3, 1});
    w.ClickCell(1, 0);
    ASSERT_TRUE(w.view->IsExpandTip());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}}), w.opened);
    EXPECT_EQ(-90.0f - 40.0f - 5.0f, w.tip->GetTransform().LocalPosition().y);
    EXPECT_EQ(-130.0f - 35.0f, w.CellAt(1, 2).y);  // the next row moves past the tip
    EXPECT_EQ(-170.0f - 35.0f, w.HeaderY(2));
    EXPECT_EQ(235.0f + 35.0f, w.Length());

    // Another cell while the tip is open: the tip moves there and stays open.
    w.Frame();
    w.ClickCell(1, 2);
    EXPECT_TRUE(w.view->IsExpandTip());
    EXPECT_EQ(-130.0f - 40.0f - 5.0f, w.tip->GetTransform().LocalPosition().y);
    EXPECT_EQ(-130.0f, w.CellAt(1, 2).y);
    EXPECT_EQ(-170.0f - 35.0f, w.HeaderY(2));
    EXPECT_EQ(3, w.opened.back().second);

    // Shrinking the group closes the tip; expanding it opens the tip at the same cell again.
    w.ClickHeader(1);
    EXPECT_FALSE(w.view->IsExpandTip());
    EXPECT_EQ(UIUtils::outRangePos, w.tip->GetTransform().LocalPosition());
    w.ClickHeader(1);
    EXPECT_TRUE(w.view->IsExpandTip());
    EXPECT_EQ(-175.0f, w.tip->GetTransform().LocalPosition().y);
    EXPECT_EQ(-205.0f, w.HeaderY(2));

    w.Frame();
    w.ClickCell(1, 2);  // the same cell closes it
    EXPECT_FALSE(w.view->IsExpandTip());
    EXPECT_EQ(-170.0f, w.HeaderY(2));
}

}  // namespace
}  // namespace QV::UIFramework
