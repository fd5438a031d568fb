/*
 * Drives a paging carousel through simulated frames and checks which page it picks, where its
 * content comes to rest and which callbacks fire. Tests set the view's fields before Init and
 * ShowList, then run frames so that a slide can progress. Two logs tell the steps of a page turn
 * apart: chosen grows as soon as a page is picked, arrived once a slide ends. Both hold 1-based
 * pages, whereas NowIndex counts from 0.
 */
#include "ui/scroll/FlipPageCircularScrollView.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "ui/scroll/UIUtils.h"
#include "ui/tests/scroll/ScrollViewWorld.h"

namespace QV::UIFramework {
namespace {

// A vertical carousel whose 100-unit cells fill the 100-unit view, so page p sits at content y = 100 p.
struct FlipWorld : testing_support::ScrollViewWorld<FlipPageCircularScrollView> {
    explicit FlipWorld(int perPage = 1) : ScrollViewWorld({200, 100}, {200, 100}) {
        engine::RegisterEngineComponents();
        view->m_OnePageCount = perPage;
    }
    // The callbacks go in before ShowList because the list's set-up already chooses a page, and
    // chosen must catch it.
    void Show(int cells) {
        view->Init();
        view->m_FuncOnClickCallBack = [this](int page) { chosen.push_back(page); };
        view->m_FuncPageMoveEndCallBack = [this](int page) { arrived.push_back(page); };
        view->ShowList(cells);
        for (int i = 0; i < 4; ++i) Frame();
    }
    // Runs frames until the content arrives where it slides to (bounded).
    void Settle() {
        // An arrival left over from an earlier slide also meets the second condition, since
        // arrived is not cleared here; from then on the position alone ends the loop.
        for (int i = 0; i < 400 && (Content()->AnchoredPosition() != view->TargetPos() || arrived.empty());
             ++i)
            Frame();
        Frame();
    }
    // contentY is where the content lies on release, pointerY gives the direction of the drag. The
    // content is moved by hand because the events go straight to the view. No frame runs, so a
    // page turn seen right afterwards was decided inside these calls.
    void Drag(float contentY, float pointerY) {
        engine::PointerEventData e(nullptr);
        view->OnBeginDrag(e);
        Content()->SetAnchoredPosition({0, contentY});
        e.position = {0, pointerY};
        view->OnDrag(e);
        view->OnEndDrag(e);
    }
    std::vector<int> chosen, arrived;
};

TEST(FlipPageCircularScrollViewTest, PagesAreWindowsAndPageNumbersWrap) {
    struct Case {
        int cells, perPage, request;
        int pages, page;  // page reported, 1-based; 0 for none
    };
    // A page begins at each cell that still has a full window from there on: 5 cells at 3 a page
    // give 5 - 3 + 1 = 3 pages, 2 cells give none. Requests wrap round the page count: 11 of 4
    // pages becomes 11 - 8 = 3, 0 the last page and -1 the one before it.
    for (const Case c : {Case{4, 1, 11, 4, 3}, Case{5, 1, 7, 5, 2}, Case{4, 1, 0, 4, 4}, Case{4, 1, -1, 4, 3},
                         Case{5, 3, 3, 3, 3}, Case{2, 3, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.cells << " cells, " << c.perPage << " a page, page " << c.request);
        FlipWorld w(c.perPage);
        w.Show(c.cells);
        EXPECT_EQ(c.pages, w.view->AllPageCount());
        // Drops the page 1 that set-up chose, so the log holds the request's result alone.
        w.chosen.clear();
        w.view->SetToPageIndex(c.request, true);
        w.Frame();
        w.Frame();
        if (c.page == 0) {
            EXPECT_TRUE(w.chosen.empty());
            EXPECT_EQ(glm::vec2(0, 0), w.Content()->AnchoredPosition());
            continue;
        }
        EXPECT_EQ(std::vector<int>{c.page}, w.chosen);
        EXPECT_EQ(c.page - 1, w.view->NowIndex());
        EXPECT_EQ(glm::vec2(0, 100.0f * static_cast<float>(c.page - 1)), w.Content()->AnchoredPosition());
    }
}

TEST(FlipPageCircularScrollViewTest, ASlideArrivesOnceAndShowListStaysAtTheStart) {
    FlipWorld w;
    w.Show(4);
    EXPECT_EQ(std::vector<int>{1}, w.chosen);  // the list's set-up chooses the first page
    EXPECT_TRUE(w.arrived.empty());
    w.view->SetToPageIndex(3, false);
    w.Frame();
    const float partWay = w.Content()->AnchoredPosition().y;
    EXPECT_GT(partWay, 0.0f);
    EXPECT_LT(partWay, 200.0f);  // a slide, not a jump
    w.Settle();
    // A view that kept reporting after its slide had ended would add a second arrival in these
    // frames.
    for (int i = 0; i < 10; ++i) w.Frame();
    EXPECT_EQ(glm::vec2(0, 200), w.Content()->AnchoredPosition());
    EXPECT_EQ(std::vector<int>{3}, w.arrived);

    // A new list starts at the first page and stays there: the old target is not slid back to.
    w.view->ShowList(6);
    for (int i = 0; i < 20; ++i) w.Frame();
    EXPECT_EQ(glm::vec2(0, 0), w.Content()->AnchoredPosition());
    EXPECT_EQ(0, w.view->NowIndex());
    EXPECT_EQ(std::vector<int>{3}, w.arrived);
}

TEST(FlipPageCircularScrollViewTest, ADragTurnsAPageOnlyWhenItEndsOffTheCurrentOne) {
    FlipWorld w;
    w.Show(4);
    w.chosen.clear();
    w.Drag(0, 10);  // back exactly on page 0
    for (int i = 0; i < 20; ++i) w.Frame();
    EXPECT_EQ(0, w.view->NowIndex());
    EXPECT_TRUE(w.chosen.empty());
    EXPECT_TRUE(w.arrived.empty());
    EXPECT_EQ(glm::vec2(0, 0), w.Content()->AnchoredPosition());

    // At 30 the content is still nearer to page 0, so it is the direction that decides, not the
    // distance.
    w.Drag(30, 20);  // pulled towards page 1
    EXPECT_EQ(1, w.view->NowIndex());
    EXPECT_EQ(std::vector<int>{2}, w.chosen);
    w.Settle();
    EXPECT_EQ(glm::vec2(0, 100), w.Content()->AnchoredPosition());

    // Likewise 80 is nearer to page 1 at 100, yet the page turns back.
    w.Drag(80, -10);  // pushed back towards page 0
    EXPECT_EQ(0, w.view->NowIndex());
    EXPECT_EQ((std::vector<int>{2, 1}), w.chosen);

    w.view->m_IsMaxRange = true;  // the nearest page, however far the drag went
    // The nearest page to 280 is index 3 at 300, three turns from page 0 in one drag.
    w.Drag(280, 30);
    EXPECT_EQ(3, w.view->NowIndex());
    w.Settle();
    EXPECT_EQ(glm::vec2(0, 300), w.Content()->AnchoredPosition());
}

TEST(FlipPageCircularScrollViewTest, TheAutoFlipWaitsItsPauseInGameTime) {
    FlipWorld w;
    w.view->m_CanAutoScroll = true;
    w.view->m_AutoScrollSpeed = 1.0f;
    w.view->Init();
    w.view->m_FuncPageMoveEndCallBack = [&w](int page) { w.arrived.push_back(page); };
    const double shown = engine::Time::TimeSeconds();
    w.view->ShowList(4);
    // Steps of 0.25 s are exact in binary, so the bounds below admit a flip after 1.25 or 1.5 s.
    // The limit of 40 steps ends the loop if no flip comes.
    for (int i = 0; i < 40 && w.view->NowIndex() == 0; ++i) w.Frame(0.25);
    const double waited = engine::Time::TimeSeconds() - shown;
    EXPECT_EQ(1, w.view->NowIndex());
    EXPECT_GT(waited, 1.0);
    EXPECT_LE(waited, 1.5);
    w.Settle();
    EXPECT_EQ(glm::vec2(0, 100), w.Content()->AnchoredPosition());
    EXPECT_EQ(std::vector<int>{2}, w.arrived);
}

// Dots 10 wide, the current page's 30 wide, 4 apart, page 1 current.
TEST(FlipPageCircularScrollViewTest, DotsLineUpAroundTheAlignmentAndTurnPagesWhenClicked) {
    struct Case {
        NavAlignment alignment;
        std::vector<float> centres;
    };
    // The row is 3 * 10 + 30 + 3 * 4 = 72 long. Left starts at 0, which gives the centres 5, 10 +
    // 4 + 15 = 29, 44 + 4 + 5 = 53 and 67. Middle shifts these by -36, Right by -72.
    for (const Case& c :
         {Case{NavAlignment::Middle, {-31, -7, 17, 31}}, Case{NavAlignment::Left, {5, 29, 53, 67}},
          Case{NavAlignment::Right, {-67, -43, -19, -5}}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        FlipWorld w;
        engine::Node* normal = engine::RectTransform::CreateNode("dot");
        engine::RectTransform::Of(normal)->SetSizeDelta({10, 10});
        normal->AddComponent<engine::Button>();
        engine::Node* selected = engine::RectTransform::CreateNode("current");
        engine::RectTransform::Of(selected)->SetSizeDelta({30, 10});
        w.view->m_NavNormalPrefab = normal;
        w.view->m_NavSelectedPrefab = selected;
        w.view->m_ObjNavigationParent = engine::RectTransform::CreateNode("dots", w.viewNode);
        w.view->m_IsOpenNavIcon = true;
        w.view->m_NavSpacing = 4;
        w.view->m_CurNavAlignment = c.alignment;
        w.Show(4);
        ASSERT_EQ(4u, w.view->NavDots().size());
        w.view->SetToPageIndex(2, false);
        for (int i = 0; i < 4; ++i) {
            // The wide dot stands in the current page's place, while the normal dot of that page
            // is parked out of range.
            engine::Node* dot =
                i == 1 ? w.view->NavSelectedDot() : w.view->NavDots()[static_cast<size_t>(i)].Get();
            EXPECT_EQ(glm::vec3(c.centres[static_cast<size_t>(i)], 0, 0),
                      dot->GetTransform().LocalPosition());
        }
        EXPECT_EQ(UIUtils::outRangePos, w.view->NavDots()[1].Get()->GetTransform().LocalPosition());
        EXPECT_EQ("2", w.view->NavDots()[2].Get()->Name());

        // Dots count from 0, so dot 2 opens page index 2 and the callback hears page 3.
        w.view->NavDots()[2].Get()->GetComponent<engine::Button>()->Click();
        EXPECT_EQ(2, w.view->NowIndex());
        EXPECT_EQ(3, w.chosen.back());
        w.view->ShowList(1);  // one page: no dots
        EXPECT_FALSE(w.view->NavDots()[1].Get()->ActiveSelf());
    }
}

}  // namespace
}  // namespace QV::UIFramework
