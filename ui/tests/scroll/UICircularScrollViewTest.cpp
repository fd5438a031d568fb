/*
 * Checks how a recycling scroll view lays out its cells, which of them get objects and in what
 * order its callbacks fire. A typical test sets fields, calls Init and ShowList, then runs frames:
 * positions and content length are there at once, while new objects arrive over several frames.
 * Cell positions are negative downwards, so content at y = 200 brings a cell at -200 to the top
 * edge. Cell records and jumps count from 0, but the size, template and refresh callbacks and
 * OneCellSizeChanged count from 1.
 */
#include "ui/scroll/UICircularScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "ui/scroll/UIUtils.h"
#include "ui/tests/scroll/ScrollViewWorld.h"

namespace QV::UIFramework {
namespace {

using World = testing_support::ScrollViewWorld<>;

std::vector<std::string> Names(const UICircularScrollView& view) {
    std::vector<std::string> names;
    for (const auto* cell : view.CellInfos())
        names.push_back(cell->obj.Get() ? cell->obj.Get()->Name() : "-");
    return names;
}

TEST(UICircularScrollViewTest, CellsTouchingTheViewEdgeAreInRange) {
    World w;
    w.view->Init();
    w.view->ShowList(40);
    struct Case {
        float pos;
        bool out;
    };
    // For 50-unit cells in the 250-unit view, the range runs from 50, where a cell's lower edge
    // meets the view's top, down to -250, where its upper edge meets the view's bottom. Touching
    // counts as inside.
    const Case cases[] = {{0, false}, {-200, false}, {-250, false}, {-300, true}, {50, false}, {50.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(c.out, w.view->IsOutRange(c.pos, 50));
    }
    w.Frame();
    for (int i = 0; i < 6; ++i) w.Frame();
    EXPECT_EQ(0, w.view->MinIndex());
    EXPECT_EQ(5, w.view->MaxIndex());
}

TEST(UICircularScrollViewTest, NewObjectsComeOneRowPerFrameAndSparesAtOnce) {
    struct Case {
        int row;
        int spares;
        std::vector<int> objectsPerFrame;  // after each frame's pass
    };
    // Six rows of 50 touch the view. New ones take a frame each, so two columns gain two objects a
    // frame; pooled objects have no such limit and all six appear in the first frame. The repeated
    // last number shows that no more are made.
    const Case cases[] = {
        {1, 0, {1, 2, 3, 4, 5, 6, 6}},
        {2, 0, {2, 4, 6, 8, 10, 12, 12}},
        {1, 6, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " spares " << c.spares);
        World w({200, 250}, {100, 50});
        w.view->m_Row = c.row;
        w.view->Init();
        // Spares: a list shown once and cleared leaves its instances in the pool.
        if (c.spares > 0) {
            w.view->ShowList(c.spares);
            for (int i = 0; i < 10; ++i) w.Frame();
            w.view->ShowList(0);
        }
        // Recording starts after the pool is filled, so the log holds the 40-cell list alone.
        w.Record();
        w.view->ShowList(40);
        for (size_t f = 0; f < c.objectsPerFrame.size(); ++f) {
            w.Frame();
            int objects = 0;
            for (const auto* cell : w.view->CellInfos()) objects += cell->obj.Get() != nullptr;
            EXPECT_EQ(c.objectsPerFrame[f], objects) << "frame " << f;
            // The last frame but one completes the range, and by its end the dirty flag must be
            // clear.
            if (f + 2 == c.objectsPerFrame.size()) {
                EXPECT_FALSE(w.view->Dirty()) << "frame " << f;
            }
        }
        if (c.row == 1 && c.spares == 0) {
            // The object is named after the 0-based cell, while the callback gets the 1-based
            // item.
            EXPECT_EQ("refresh 0 1", w.calls.front());
            EXPECT_EQ("0", Names(*w.view)[0]);
        }
    }
}

TEST(UICircularScrollViewTest, APassAsksSizesThenRemovesThenFillsInRangeOrder) {
    World w;
    w.view->m_AdaptingSize = true;
    w.view->Init();
    w.Record();
    // Item 2 is cell 1, which grows to 100. The answers -1 and 0 both leave the template's 50.
    w.view->m_GetItemAdaptingSize = [&](int i) {
        w.calls.push_back("size " + std::to_string(i));
        return i == 2 ? 100.0f : (i == 3 ? -1.0f : 0.0f);
    };
    w.view->m_FuncGetPrefabTemplate = [&](int i) -> engine::Object* {
        w.calls.push_back("template " + std::to_string(i));
        return nullptr;
    };
    w.view->ShowList(10);
    for (int i = 0; i < 10; ++i) w.Frame();
    // Cell 1 took 100 units, so cells 0..4 fill the 250 units (cell 4 starts at -250).
    EXPECT_EQ(4, w.view->MaxIndex());
    EXPECT_EQ(-150.0f, w.view->CellInfos()[2]->pos.y);
    EXPECT_EQ(50.0f, w.view->CellInfos()[2]->itemSize);  // a size <= 0 keeps the template length
    // The first pass sizes the six cells in range at the template length, then fills from its own list.
    const std::vector<std::string> firstPass = {"size 1", "size 2", "size 3",     "size 4",
                                                "size 5", "size 6", "template 1", "refresh 0 1"};
    ASSERT_GE(w.calls.size(), firstPass.size());
    EXPECT_EQ(firstPass, std::vector<std::string>(w.calls.begin(), w.calls.begin() + 8));

    // Scrolled by three cells: sizes asked once for the new ones, leaving cells removed, new ones filled.
    w.calls.clear();
    // At 200, cell 1 ends 50 above the view while cell 2, ending at -200, still touches it, so
    // cells 0 and 1 are removed. Cell 8 at -450 touches the bottom. Cell 5 was sized in the first
    // pass but not filled, so no size is asked for it now and it comes first among the fills, as
    // item 6.
    w.Content()->SetAnchoredPosition({0, 200});
    w.view->ScrollRectListener({0, 0.5f});
    w.Frame();
    for (int i = 0; i < 6; ++i) w.Frame();
    ASSERT_GE(w.calls.size(), 7u);
    EXPECT_EQ(
        (std::vector<std::string>{"size 7", "size 8", "size 9", "remove -1", "remove -1", "template 6"}),
        std::vector<std::string>(w.calls.begin(), w.calls.begin() + 6));

    // Two columns switch adapting sizes off for good.
    World grid({200, 250}, {100, 50});
    grid.view->m_Row = 2;
    grid.view->m_AdaptingSize = true;
    grid.view->Init();
    int asked = 0;
    // A call would raise the count and return a usable size, so 0 proves that the callback was not
    // asked.
    grid.view->m_GetItemAdaptingSize = [&](int) { return static_cast<float>(++asked); };
    grid.view->ShowList(10);
    grid.Frame();
    EXPECT_EQ(0, asked);
    EXPECT_FALSE(grid.view->m_AdaptingSize);
}

TEST(UICircularScrollViewTest, GridPositionsPaddingAndContentLength) {
    World w({400, 300}, {50, 40});
    w.view->m_Row = 3;
    w.view->m_SpacingX = 5;
    w.view->m_SpacingY = 4;
    w.view->m_PaddingLeft = 2;
    w.view->m_PaddingTop = 3;
    w.view->Init();
    w.view->ShowList(7);
    // Cell 4 is in column 1 of row 1: x = 2 + 50 + 5 = 57 and y = -(3 + 40 + 4) = -47.
    EXPECT_EQ(glm::vec3(57, -47, 0), w.view->GetCellOriPos(4));

    World single({200, 20}, {200, 30});
    single.view->m_PaddingTop = 6;
    single.view->m_PaddingBottom = 4;
    single.view->Init();
    single.view->ShowList(1);
    EXPECT_EQ(46.0f, single.Content()->SizeDelta().y);  // the leading padding counts twice

    World tall({200, 250});
    tall.view->m_PaddingTop = 6;
    tall.view->Init();
    tall.view->ShowList(1);
    // Cell and padding need just 6 + 50 + 6 = 62 units, so the content is stretched to the view's
    // 250.
    EXPECT_EQ(250.0f, tall.Content()->SizeDelta().y);
}

TEST(UICircularScrollViewTest, EmptyListPoolsEveryObjectAndShortListsDisableTheArea) {
    World w;
    w.view->m_CanDragInView = false;
    w.view->Init();
    w.Record();
    w.view->ShowList(3);
    // One frame per object, so that all three exist before the list is cleared.
    w.Frame();
    w.Frame();
    w.Frame();
    EXPECT_FALSE(w.scroll->Enabled());
    w.calls.clear();
    w.view->ShowList(0);
    EXPECT_EQ((std::vector<std::string>{"remove -1", "remove -1", "remove -1"}), w.calls);
    EXPECT_EQ(250.0f, w.Content()->SizeDelta().y);
    // 20 cells are 1000 units, longer than the view, which turns the area back on.
    w.view->ShowList(20);
    EXPECT_TRUE(w.scroll->Enabled());
}

TEST(UICircularScrollViewTest, JumpsGoToTheEndsAndCells) {
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse);
        World w;
        w.view->m_Inverse = inverse;
        w.view->Init();
        w.view->ShowList(40);  // content 2000
        w.view->Jump2Start();
        // The far end is 2000 - 250 = 1750, and an inverse view swaps the two ends.
        EXPECT_EQ(inverse ? 1750.0f : 0.0f, w.Content()->AnchoredPosition().y);
        w.view->Jump2End();
        EXPECT_EQ(inverse ? 0.0f : 1750.0f, w.Content()->AnchoredPosition().y);
    }
    World w;
    w.view->m_AdaptingSize = true;
    w.view->Init();
    w.view->ShowList(40);
    // Cell 10 starts at 10 * 50 = 500. A negative index is taken as the first cell.
    w.view->Jump2SpecificItem(10);
    EXPECT_EQ(500.0f, w.Content()->AnchoredPosition().y);
    w.view->Jump2SpecificItem(-3);
    EXPECT_EQ(0.0f, w.Content()->AnchoredPosition().y);

    // A size change found by the pass after Jump2End goes back to the (new) end.
    w.view->Jump2End();
    // Items 36 to 40 are cells 35 to 39, which are in view at the end. Growing each from 50 to 100
    // lengthens the content by 250, so the old end at 1750 would fall short of the new one at
    // 2000.
    w.view->m_GetItemAdaptingSize = [](int i) { return i >= 36 ? 100.0f : 0.0f; };
    for (int i = 0; i < 10; ++i) w.Frame();
    EXPECT_EQ(w.Content()->SizeDelta().y - 250.0f, w.Content()->AnchoredPosition().y);
}

TEST(UICircularScrollViewTest, SizeChangesInsertsAndSingleRefreshes) {
    World w;
    w.view->Init();
    w.Record();
    w.view->ShowList(10);
    for (int i = 0; i < 8; ++i) w.Frame();
    // Items count from 1 here, so 0 names no cell and changes nothing.
    w.view->OneCellSizeChanged(0, 80);
    EXPECT_EQ(50.0f, w.view->CellInfos()[0]->itemSize);
    w.view->OneCellSizeChanged(1, 80);
    EXPECT_EQ(80.0f, w.view->CellInfos()[0]->itemSize);
    // Growth by 30 pushes the next cell down and lengthens the content from 500 to 530.
    EXPECT_EQ(-80.0f, w.view->CellInfos()[1]->pos.y);
    EXPECT_EQ(530.0f, w.Content()->SizeDelta().y);

    // Dragging towards the start while the first cell grows: the visible content is held.
    w.Content()->SetAnchoredPosition({0, 100});
    engine::PointerEventData drag(nullptr);
    drag.position = {0, 0};
    w.view->OnBeginDrag(drag);
    // A pointer moving down drags towards the start. The cell then grows by 120 - 80 = 40 above
    // the visible part, so the content has to move from 100 to 140 for the picture to stay still.
    drag.position = {0, -10};
    w.view->OnDrag(drag);
    w.view->OneCellSizeChanged(1, 120);
    EXPECT_EQ(140.0f, w.Content()->AnchoredPosition().y);
    w.view->OnEndDrag(drag);

    // The second argument is added to the 10 cells, and the content lands where cell 2 starts.
    w.view->InsertItems(0, 3);
    EXPECT_EQ(13, w.view->MaxCount());
    EXPECT_EQ(-w.view->CellInfos()[2]->pos.y, w.Content()->AnchoredPosition().y);

    w.calls.clear();
    w.view->Jump2Start();
    for (int i = 0; i < 8; ++i) w.Frame();
    w.calls.clear();
    // Unlike OneCellSizeChanged, this call counts from 0: 12 is the last of the 13 cells.
    w.view->RefreshSingleItem(12);  // off screen
    EXPECT_TRUE(w.calls.empty());
    w.view->RefreshSingleItem(0);
    EXPECT_EQ((std::vector<std::string>{"refresh 0 1"}), w.calls);

    // The argument is the new total, not a number to add: 13 cells become 20.
    w.view->AddItems(20);
    EXPECT_EQ(20, w.view->MaxCount());
    EXPECT_EQ(20u, w.view->CellInfos().size());
}

TEST(UICircularScrollViewTest, AutoScrollWrapsByOnePageWithoutMovingThePicture) {
    World w;
    w.view->m_CanAutoScroll = true;
    w.view->m_AutoScrollSpeed = 500;
    w.view->Init();
    w.view->ShowList(15);  // 750 long, three views
    for (int i = 0; i < 3; ++i) w.Frame();
    const float L = 750.0f;
    EXPECT_EQ(L, w.Content()->SizeDelta().y);
    // Run until the first wrap at the end: the content grows to two pages and stays put.
    while (w.Content()->SizeDelta().y < 2 * L) w.Frame(0.1);
    EXPECT_GT(w.Content()->AnchoredPosition().y, L - 250.0f);
    // Later passes beyond the end move it one page back, objects the other way.
    float before = w.Content()->AnchoredPosition().y;
    // Scrolling forward raises the position, so the first drop marks a wrap. The guard ends the
    // loop after 100 frames if none comes.
    int guard = 0;
    while (w.Content()->AnchoredPosition().y >= before && ++guard < 100) {
        before = w.Content()->AnchoredPosition().y;
        w.Frame(0.1);
    }
    EXPECT_LT(guard, 100);
    EXPECT_EQ(2 * L, w.Content()->SizeDelta().y);
    // On screen: every object's content position plus the content's position lies in or near the view.
    for (const auto* cell : w.view->CellInfos()) {
        if (!cell->obj.Get()) continue;
        const float onScreen =
            cell->obj.Get()->GetTransform().LocalPosition().y + w.Content()->AnchoredPosition().y;
        // Cells touching the view lie between -250 and 50; both bounds allow 50 units more, the
        // distance of one frame.
        EXPECT_GT(onScreen, -300.0f);
        EXPECT_LT(onScreen, 100.0f);
    }

    // It does not start while the area still moves fast, nor during a drag.
    World slow;
    slow.view->m_CanAutoScroll = true;
    slow.view->Init();
    slow.view->ShowList(15);
    // Without inertia the velocity does not carry the content, so a change of position would come
    // from the auto scroll.
    slow.scroll->inertia = false;
    slow.scroll->SetVelocity({0, 0.4f});  // squared 0.16
    slow.Frame(0.1);
    EXPECT_EQ(0.0f, slow.Content()->AnchoredPosition().y);
    engine::PointerEventData drag(nullptr);
    slow.view->OnBeginDrag(drag);
    slow.Frame(0.1);
    EXPECT_EQ(0.0f, slow.Content()->AnchoredPosition().y);
    slow.view->OnEndDrag(drag);
    slow.Frame(0.1);
    // With the drag over, scrolling starts: 5 units in 0.1 s, as the view does 50 a second when no
    // speed is set.
    EXPECT_NEAR(5.0f, slow.Content()->AnchoredPosition().y, 1e-4f);
}

TEST(UICircularScrollViewTest, HintsReleaseEventsAndHiding) {
    World w;
    std::vector<std::string> hints;
    w.view->m_ShowTopTipCallBack = [&](bool b) { hints.push_back(std::string("top ") + (b ? "1" : "0")); };
    w.view->m_ShowBottomTipCallBack = [&](bool b) {
        hints.push_back(std::string("bottom ") + (b ? "1" : "0"));
    };
    w.view->Init();
    // Starts the log afresh, so that hints sent during Init do not count.
    hints.clear();
    w.view->m_CellGameObject = w.cell;
    w.view->ShowList(5);  // 250 + 0 < 10 longer than the view
    EXPECT_EQ((std::vector<std::string>{"top 0", "bottom 0"}), hints);
    hints.clear();
    w.view->ShowList(40);
    w.Content()->SetAnchoredPosition({0, 300});
    hints.clear();
    // At 300 of 1750 there is more list on both sides, so both hints come on.
    w.view->OnDragListener({0, 0});
    EXPECT_EQ((std::vector<std::string>{"bottom 1", "top 1"}), hints);

    int top = 0, down = 0;
    w.view->OnReleaseTopCallback.AddListener([&] { ++top; });
    w.view->OnReleaseDownCallback.AddListener([&] { ++down; });
    engine::PointerEventData drag(nullptr);
    // Lies 150 before the start; 1900 below lies 150 past the end at 1750. Each release fires the
    // event of its own side.
    w.Content()->SetAnchoredPosition({0, -150});
    w.view->OnEndDrag(drag);
    EXPECT_EQ(1, top);
    w.Content()->SetAnchoredPosition({0, 1900});
    w.view->OnEndDrag(drag);
    EXPECT_EQ(1, down);

    engine::Node* hidden = engine::Node::Create("hidden");
    // Hiding moves the node far away but leaves it active. Showing it does not bring back its
    // former position, so the caller has to place it anew.
    UIUtils::SetActive(hidden, false);
    EXPECT_EQ(glm::vec3(9999, 9999, 0), hidden->GetTransform().LocalPosition());
    EXPECT_TRUE(hidden->ActiveSelf());
    UIUtils::SetActive(hidden, true);
    EXPECT_EQ(UIUtils::outRangePos, hidden->GetTransform().LocalPosition());
}

TEST(UICircularScrollViewTest, ARowBelowOneIsTakenAsOneWithAWarning) {
    // The capture has to start before Init and ShowList, so that a warning from either is caught.
    World w;
    w.view->m_Row = 0;
    engine::LogCapture log;
    w.view->Init();
    w.view->ShowList(10);
    EXPECT_EQ(1, w.view->m_Row);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Warning, "UICircularScrollView m_Row 0 is below 1, taken as 1"));
    EXPECT_EQ(glm::vec3(0, -100, 0), w.view->GetCellOriPos(2));
}

}  // namespace
}  // namespace QV::UIFramework

namespace QV::UIFramework {
namespace {

TEST(UICircularScrollViewTest, HorizontalViewsLayOutAndTestAlongX) {
    testing_support::ScrollViewWorld<> w({250, 100}, {50, 100});
    w.view->m_Direction = UICircularScrollView::e_Direction::Horizontal;
    w.view->m_SpacingX = 10;
    w.view->m_PaddingLeft = 5;
    w.view->Init();
    w.view->ShowList(20);
    // Cell 3 starts at 5 + 3 * (50 + 10) = 185.
    EXPECT_EQ(glm::vec3(185, 0, 0), w.view->GetCellOriPos(3));
    EXPECT_EQ(5.0f + 20 * 60 - 10 + 5, w.Content()->SizeDelta().x);  // the leading padding twice
    struct Case {
        float pos;
        bool out;
    };
    // The leading side has a margin: a cell stays in range down to -70, its length of 50 plus
    // twice the spacing of 10. The trailing edge at 250 has none.
    const Case cases[] = {{250, false}, {250.5f, true}, {-70, false}, {-70.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(c.out, w.view->IsOutRange(c.pos, 50));
    }
    w.view->Jump2End();
    // Scrolling right makes x negative: the content is 1200 long, so the end lies at 250 - 1200 =
    // -950.
    EXPECT_EQ(250.0f - w.Content()->SizeDelta().x, w.Content()->AnchoredPosition().x);
    w.view->Jump2SpecificItem(2);
    EXPECT_EQ(-125.0f, w.Content()->AnchoredPosition().x);
    // With cell 2 at the left edge (5 + 2 * 60 = 125), cell 1 lies at 65 - 125 = -60, within the
    // -70 limit, and cell 0 at -120, outside it.
    for (int i = 0; i < 8; ++i) w.Frame();
    EXPECT_EQ(1, w.view->MinIndex());  // cell 1 ends 10 units before the view, inside the two-spacing margin
}

}  // namespace
}  // namespace QV::UIFramework
