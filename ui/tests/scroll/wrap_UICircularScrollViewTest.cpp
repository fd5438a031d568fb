// Scripts drive the circular scroll view through a real interpreter.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/scroll/ExpandTipsCircularScrollView.h"
#include "ui/scroll/FlipPageCircularScrollView.h"
#include "ui/scroll/GroupExpandCircularScrollView.h"
#include "ui/tests/scroll/ScrollViewWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::UIFramework {
namespace {

// The view and its nodes come from w, while env holds script references to them. Members are
// destroyed in reverse order, so with w declared first the interpreter goes away before the world
// it points into. Keep that order when adding members.
class UICircularScrollViewBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        RegisterFrameScriptClasses(env);
        RegisterUiScriptClasses(env);
        env.Global().Set("view", w.view);
        env.Global().Set("cellTemplate", w.cell);
    }
    void Run(const std::string& chunk) { test::RunScript(env, chunk); }
    testing_support::ScrollViewWorld<> w;
    binding::LuaEnv env;
};

TEST_F(UICircularScrollViewBindingTest, ScriptsShowAListAndHearItsCallbacksWithOneBasedIndices) {
    // A callback slot reads back as a boolean, not as the function: the assigned
    // m_RefreshItemCallBack gives true and the untouched m_FuncGetPrefabTemplate gives false. The
    // refresh handler files each cell under its index so later chunks can see which ones were
    // filled. The remove handler is passed -1 instead of an index, so it can only count.
    Run(R"(
        view.m_Row = 1
        view.m_SpacingY = 0
        view.m_CellGameObject = cellTemplate
        view:Init()
        titles, removed, sized = {}, 0, {}
        view.m_RefreshItemCallBack = function(cell, index) titles[index] = cell end
        view.m_RemoveItemCallBack = function(cell, index) assert(index == -1); removed = removed + 1 end
        releasedTop = false
        view.OnReleaseTopCallback = function() releasedTop = true end
        view:ShowList(100)
        assert(view.m_RefreshItemCallBack == true and view.m_FuncGetPrefabTemplate == false))");
    // Chunks share the interpreter's globals, so titles and removed carry over from one Run to the
    // next while frames pass in between.
    for (int i = 0; i < 8; ++i) w.Frame();
    // Properties and method arguments stay zero-based while the refresh callback counts from one:
    // MaxIndex 5 goes with titles[6]. Six of the 100 items have cells, hence titles[7] is nil.
    // Cell 3 lies three 50-unit rows down with no spacing, at y -150, and a vector arrives as a
    // table indexed from 1.
    Run(R"(
        assert(view.MinIndex == 0 and view.MaxIndex == 5, view.MinIndex .. '..' .. view.MaxIndex)
        local keys = {} for k in pairs(titles) do keys[#keys + 1] = tostring(k) end
        assert(titles[1] ~= nil and titles[6] ~= nil and titles[7] == nil, table.concat(keys, ','))
        local p = view:GetCellOriPos(3)
        assert(p[1] == 0 and p[2] == -150 and p[3] == 0)
        view:Jump2SpecificItem(50)
        assert(not view:IsShowingLastItem())
        view:Jump2End()
        local hidden = QV.UIFramework.UIUtils.outRangePos
        assert(hidden[1] == 9999 and hidden[2] == 9999))");
    for (int i = 0; i < 8; ++i) w.Frame();
    // The last of 100 items is index 99 and was reported as 100. The six removals match the six
    // cells shown before the jumps, and Clear then removes six more, which makes 12.
    Run(R"(
        assert(view.MaxIndex == 99, view.MaxIndex)
        assert(titles[100] ~= nil, "title")
        assert(view:IsShowingLastItem(), "last")
        assert(removed == 6, removed)
        view:Clear()
        assert(removed == 12, removed))");
    EXPECT_TRUE(w.view->CellInfos().empty());
    // The scroll area from a cell of the view.
    Run(R"(
        view:ShowList(3, true)
        view.m_RefreshItemCallBack = function(cell, index) lastCell = cell end)");
    // The refresh handler is replaced after ShowList, yet lastCell must be set by the next chunk,
    // so the new handler has to be called during these frames.
    w.Frame();
    w.Frame();
    w.Frame();
    Run(R"(
        local area = UIFramework.LuaBindingTargetWrapper.GetScrollRect(lastCell)
        assert(lastCell ~= nil, 'no cell')
        assert(area ~= nil, 'no area')
        assert(area.vertical and not area.horizontal, 'axes'))");

    // Content y rises as a list scrolls down, so -150 puts it past the resting place at the top.
    // The callback was assigned before the first ShowList, so it has also outlived Clear and the
    // second ShowList.
    engine::PointerEventData drag(nullptr);
    w.Content()->SetAnchoredPosition({0, -150});
    w.view->OnEndDrag(drag);
    EXPECT_TRUE(env.Global().Get<bool>("releasedTop"));
    // Assigning nil empties either kind of slot: the refresh handler then tests false as a
    // callable, and the release event has no listeners left.
    Run("view.m_RefreshItemCallBack = nil; view.OnReleaseTopCallback = nil");
    EXPECT_FALSE(static_cast<bool>(w.view->m_RefreshItemCallBack));
    EXPECT_EQ(0u, w.view->OnReleaseTopCallback.ListenerCount());
}

}  // namespace
}  // namespace QV::UIFramework

namespace QV::UIFramework {
namespace {

// ShowCellTip toggles on a zero-based index: the first call opens the tip at cell 2 and reports it
// as 3, the call with false leaves the open tip alone, and the last call closes it.
TEST(ExpandTipsBindingTest, ScriptsOpenAndCloseTheTipAtACell) {
    engine::Log::SetConsoleEnabled(false);
    testing_support::ScrollViewWorld<ExpandTipsCircularScrollView> w;
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterUiScriptClasses(env);
    engine::Node* tip = engine::RectTransform::CreateNode("tip", w.contentNode);
    engine::RectTransform::Of(tip)->SetSizeDelta({200, 30});
    env.Global().Set("view", w.view);
    env.Global().Set("tip", tip);
    test::RunScript(env, R"(
        view.m_ExpandTips = tip
        view.m_TipsSpacing = 4
        view:Init()
        opened = nil
        view.m_FuncOnClickCallBack = function(t, index) opened = index end
        view:ShowList(10)
        view:ShowCellTip(2)
        assert(opened == 3, tostring(opened))
        local p = view:GetCellOriPos(3)
        view:ShowCellTip(2, false)  -- kept open
        view:ShowCellTip(2)         -- closed
        assert(view.m_TipsSpacing == 4))");
    // Three rows of 50 give -150 with nothing added, so closing leaves no room reserved for the
    // 30-high tip.
    EXPECT_EQ(-150.0f, w.view->CellInfos()[3]->pos.y);
    EXPECT_FALSE(w.view->IsExpandTip());
}

}  // namespace
}  // namespace QV::UIFramework

namespace QV::UIFramework {
namespace {

TEST(FlipPageBindingTest, ScriptsTurnPagesAndHearThemChosenAndReached) {
    engine::Log::SetConsoleEnabled(false);
    testing_support::ScrollViewWorld<FlipPageCircularScrollView> w({200, 100}, {200, 100});
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterUiScriptClasses(env);
    engine::Node* dots = engine::RectTransform::CreateNode("dots", w.viewNode);
    // dot has no parent, so it is not itself among the children counted under dots at the end.
    engine::Node* dot = engine::RectTransform::CreateNode("dot");
    engine::RectTransform::Of(dot)->SetSizeDelta({10, 10});
    env.Global().Set("view", w.view);
    env.Global().Set("dots", dots);
    env.Global().Set("dot", dot);
    // A page is reported as chosen inside the call itself, and ShowList already does so for page
    // 1. With four items, one to a page, 11 comes out as page 3 (11 - 2 * 4) rather than being
    // held at 4.
    test::RunScript(env, R"(
        view.m_OnePageCount = 1
        view.m_SlideSpeed = 10
        view.m_IsOpenNavIcon = true
        view.m_NavNormalPrefab = dot
        view.m_NavSelectedPrefab = dot
        view.m_ObjNavigationParent = dots
        view.m_NavSpacing = 2
        view.m_CurNavAlignment = 0
        view:Init()
        chosen, reached = {}, {}
        view.m_FuncOnClickCallBack = function(page) chosen[#chosen + 1] = page end
        view.m_FuncPageMoveEndCallBack = function(page) reached[#reached + 1] = page end
        view:ShowList(4)
        assert(#chosen == 1 and chosen[1] == 1, 'set-up chooses page 1')
        view:SetToPageIndex(2)  -- the one-argument form turns nothing
        assert(#chosen == 1, 'one argument')
        view:SetToPageIndex(11, true)
        assert(chosen[2] == 3, tostring(chosen[2]))
        assert(view.m_IsOpenNavIcon and view.m_NavSpacing == 2 and view.m_CurNavAlignment == 0))");
    for (int i = 0; i < 4; ++i) w.Frame();
    // reached has a single entry, so the page chosen during set-up does not count as a move.
    test::RunScript(env, R"(
        assert(#reached == 1 and reached[1] == 3, tostring(reached[1])))");
    EXPECT_EQ(5, dots->GetTransform().ChildCount());  // a dot per page and the current page's
    // Page 3 has two pages of 100 before it, so the content ends at y 200.
    EXPECT_EQ(glm::vec2(0, 200), w.Content()->AnchoredPosition());
}

}  // namespace
}  // namespace QV::UIFramework

namespace QV::UIFramework {
namespace {

TEST(GroupExpandBindingTest, ScriptsShowGroupsFillThemAndExpandOrShrinkThem) {
    engine::Log::SetConsoleEnabled(false);
    testing_support::ScrollViewWorld<GroupExpandCircularScrollView> w({200, 400}, {200, 40});
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterUiScriptClasses(env);
    engine::Node* header = engine::RectTransform::CreateNode("header");
    engine::RectTransform::Of(header)->SetSizeDelta({200, 25});
    env.Global().Set("view", w.view);
    env.Global().Set("header", header);
    // Headers and items share one handler: a header comes with a nil cell and index -1, an item
    // with its cell and a one-based index. ShowList takes the item count of each group, and with
    // m_IsExpand false just the two headers are filled. The expand and shrink methods take
    // zero-based groups, so group 0 is the one reported as 1.
    test::RunScript(env, R"(
        view.m_ExpandButton = header
        view.m_IsExpand = false
        view:Init()
        fills = {}
        view.m_FuncCallBackFunc = function(h, cell, group, index)
            fills[#fills + 1] = group .. ':' .. index .. (cell == nil and 'h' or 'c')
        end
        view:ShowList({2, 1})
        assert(fills[1] == '1:-1h' and fills[2] == '2:-1h', table.concat(fills, ','))
        assert(not view:IsGroupExpand(0) and view.m_FuncCallBackFunc == true)
        view:ExpandGroup(1)
        assert(view:IsGroupExpand(1))
        view:ShrinkGroup(1)
        view:ExpandGroup(0))");
    for (int i = 0; i < 4; ++i) w.Frame();
    // Refreshing (0, -1) reaches the header and (0, 1) the second item, reported as 1:2. The -1 is
    // passed on unshifted, unlike real item indices.
    test::RunScript(env, R"(
        assert(fills[#fills] == '1:2c', table.concat(fills, ','))
        fills = {}
        view:RefreshSingleItem(0, -1)
        view:RefreshSingleItem(0, 1)
        assert(table.concat(fills, ',') == '1:-1h,1:2c', table.concat(fills, ','))
        view:Jump2SpecificItem(1, 0))");
    // Above group 1 lie the 25-high header and two 40-high items of group 0, 105 in all. With
    // group 1 shrunk, a jump to its item 0 stops at its header.
    EXPECT_EQ(-(-25.0f - 80.0f), w.Content()->AnchoredPosition().y);  // group 1's header, it is shrunk
    EXPECT_FALSE(w.view->IsGroupExpand(1));
}

}  // namespace
}  // namespace QV::UIFramework
