#include "ui/scroll/ExpandTipsCircularScrollView.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/ui/Button.h"
#include "ui/scroll/UIUtils.h"
#include "ui/tests/scroll/ScrollViewWorld.h"

namespace QV::UIFramework {
namespace {

// A three-column grid of 100 x 50 cells with buttons, 2 units between rows, and an 80-unit tip 5 units below
// the clicked row.
struct TipWorld : testing_support::ScrollViewWorld<ExpandTipsCircularScrollView> {
    TipWorld() : ScrollViewWorld({300, 400}, {100, 50}) {
        engine::RegisterEngineComponents();
        cell->AddComponent<engine::Button>();
        tip = engine::RectTransform::CreateNode("tip", contentNode);
        engine::RectTransform::Of(tip)->SetSizeDelta({300, 80});
        view->m_ExpandTips = tip;
        view->m_Row = 3;
        view->m_SpacingY = 2;
        view->m_TipsSpacing = 5;
        view->Init();
        view->m_FuncOnClickCallBack = [this](engine::Node* t, int i) { opened.push_back({t, i}); };
        view->ShowList(12);
        for (int i = 0; i < 8; ++i) Frame();
    }
    void Click(int i) {
        view->CellInfos()[static_cast<size_t>(i)]->obj.Get()->GetComponent<engine::Button>()->Click();
    }
    float Y(int i) const { return view->CellInfos()[static_cast<size_t>(i)]->pos.y; }
    float TipY() const { return tip->GetTransform().LocalPosition().y; }

    engine::Node* tip = nullptr;
    struct Opened {
        engine::Node* tip;
        int index;
    };
    std::vector<Opened> opened;
};

TEST(ExpandTipsCircularScrollViewTest, AClickOpensTheTipAfterTheRowAndMovesLaterRows) {
    TipWorld w;
    EXPECT_EQ(-104.0f, w.Y(6));
    w.Click(4);
    ASSERT_TRUE(w.view->IsExpandTip());
    EXPECT_EQ(-107.0f, w.TipY());  // after cell 5, the row's last
    EXPECT_EQ(-52.0f, w.Y(5));
    EXPECT_EQ(-104.0f - 87.0f, w.Y(6));
    ASSERT_EQ(1u, w.opened.size());
    EXPECT_EQ(w.tip, w.opened[0].tip);
    EXPECT_EQ(5, w.opened[0].index);
    w.Frame();
    EXPECT_EQ(-191.0f, w.CellPos(6).y);  // the object follows

    w.Click(7);  // another cell while open: the tip moves after cell 8
    EXPECT_TRUE(w.view->IsExpandTip());
    EXPECT_EQ(-159.0f, w.TipY());
    EXPECT_EQ(-104.0f, w.Y(6));
    EXPECT_EQ(-156.0f - 87.0f, w.Y(9));
    EXPECT_EQ(8, w.opened.back().index);

    w.Click(7);  // the same cell again closes it
    EXPECT_FALSE(w.view->IsExpandTip());
    EXPECT_EQ(UIUtils::outRangePos, w.tip->GetTransform().LocalPosition());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w.view->GetCellOriPos(i), w.view->CellInfos()[static_cast<size_t>(i)]->pos);
    EXPECT_EQ(2u, w.opened.size());
}

TEST(ExpandTipsCircularScrollViewTest, ACellWithoutAButtonEndsClickWiringForLaterCells) {
    TipWorld w;
    engine::Node* plain = engine::RectTransform::CreateNode("plain");
    engine::RectTransform::Of(plain)->SetSizeDelta({100, 50});
    w.view->m_FuncGetPrefabTemplate = [&](int i) -> engine::Object* { return i == 2 ? plain : w.cell; };
    w.view->ShowList(24, true);
    for (int i = 0; i < 12; ++i) w.Frame();
    // The twelve wired objects went back to the pool and came out again; cell 1 met no button, so the new
    // objects from cell 13 on have no listener.
    w.Click(14);
    w.Click(17);
    EXPECT_FALSE(w.view->IsExpandTip());
    w.Click(0);
    EXPECT_TRUE(w.view->IsExpandTip());
}

}  // namespace
}  // namespace QV::UIFramework
