/*
 * Checks the looping scroll list and its variable-length variant by running frames and reading
 * back records, object names and content positions. The worlds come from LoopListWorld, which sets
 * the fields before the list wakes. SetAmount or ScrollToItem only files a request, so nearly
 * every test runs a frame before it looks. Object names are serial numbers, which lets the tests
 * tell a recycled object from a new one. Paging is driven by calling the drag handlers directly
 * around content moves.
 */
#include "ui/list/LoopScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "ui/support/UiRenderHooks.h"
#include "ui/tests/list/LoopListWorld.h"

namespace QV::UIFramework {
namespace {

using testing_support::LoopListWorld;

class LoopScrollViewTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
    }
    void TearDown() override {
        // The hooks are one set for the whole process, and a test here installs lambdas that refer
        // to its own locals, so they must not outlive it.
        UiRenderHooks::Current() = {};
        engine::Log::SetConsoleEnabled(true);
    }
};

// A vertical list 420 x 300 of items 100 x 50 with spacing 10 x 10: three columns, rows of 60, rows 0..5 in
// view.
LoopListWorld<> VerticalGrid() {
    return LoopListWorld<>(false, {420, 300}, {100, 50}, [](LoopScrollView& v) {
        // Zero asks the list to fit the columns itself: three need 3 * 100 + 2 * 10 = 320 of the
        // 420, a fourth would need 430. Row 5 starts at 300, exactly on the view's edge, and still
        // counts as in view.
        v.fixedLineCount = 0;
        v.spacing = {10, 10};
    });
}

// Looks for an exact entry anywhere, leaving the order open.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(LoopScrollViewTest, FittedColumnsStayForTheListsLife) {
    auto w = VerticalGrid();
    w.view->SetAmount(30);
    w.Frame();
    EXPECT_EQ(3, w.view->fixedLineCount);
    // At 900 wide, eight columns would fit (8 * 100 + 7 * 10 = 870), but the first fit has already
    // been written into fixedLineCount and holds.
    engine::RectTransform::Of(w.viewNode)->SetSizeDelta({900, 300});
    w.view->ReloadBySizeChange(true);
    w.Frame();
    EXPECT_EQ(3, w.view->fixedLineCount);
    EXPECT_EQ(glm::vec2(220, -60), w.view->ItemInfos()[5].anchordPos);  // row 1, column 2
}

TEST_F(LoopScrollViewTest, ObjectsAreNamedBySerialKeptThroughRecyclingAndRefreshedWithIt) {
    auto w = VerticalGrid();
    w.RecordRefreshes();
    w.view->SetAmount(30);
    w.Frame();
    ASSERT_EQ(18u, w.Shown().size());  // rows 0..5
    // Ten rows of 60 less the last spacing.
    EXPECT_EQ(590.0f, w.Content()->SizeDelta().y);
    EXPECT_EQ("0:0:0", w.refreshes.front());
    EXPECT_EQ("17:17:17", w.refreshes.back());

    // Two rows up: rows 0 and 1 go to the pool, rows 6 and 7 take their objects, last pooled first.
    w.refreshes.clear();
    // The start position is minus the content's height, so adding 120 scrolls two rows on. Rows 2
    // to 7 are then in view.
    w.Content()->SetAnchoredPosition({0, -590 + 120});
    w.Frame();
    const auto shown = w.Shown();
    EXPECT_EQ(18u, shown.size());
    // Items 0 to 5 were pooled in order and are taken from the end: item 18 gets object 5, item 19
    // object 4, and so on to item 23 with object 0.
    EXPECT_TRUE(Has(shown, "18=5") && Has(shown, "23=0")) << testing::PrintToString(shown);
    // The middle number follows the object, not the item: it stays equal to the serial in the
    // name.
    EXPECT_TRUE(Has(w.refreshes, "5:5:18") && Has(w.refreshes, "0:0:23"))
        << testing::PrintToString(w.refreshes);
    EXPECT_EQ(18u, w.ContentChildren());  // nothing made beyond the first fill
}

TEST_F(LoopScrollViewTest, AmountZeroPoolsEveryObjectAndLeavesTheViewsSize) {
    auto w = VerticalGrid();
    w.view->SetAmount(30);
    w.Frame();
    w.view->SetAmount(0);
    w.Frame();
    EXPECT_TRUE(w.view->ItemInfos().empty());
    // Pooled objects stay children of the content and are merely inactive.
    EXPECT_EQ(18u, w.view->PoolCount());
    EXPECT_EQ(300.0f, w.Content()->SizeDelta().y);
    for (engine::Node* child : w.contentNode->Children()) EXPECT_FALSE(child->ActiveSelf());
}

TEST_F(LoopScrollViewTest, StayPosKeepsTheContentAfterTheFirstLayoutOnly) {
    auto w = VerticalGrid();
    w.view->SetAmount(30, true);  // the first layout goes to the start all the same
    w.Frame();
    // Minus the content's height is the start, even though staying was asked for.
    EXPECT_EQ(-590.0f, w.Content()->AnchoredPosition().y);
    w.Content()->SetAnchoredPosition({0, -470});
    w.Frame();
    w.view->SetAmount(40, true);
    w.Frame();
    EXPECT_EQ(-470.0f, w.Content()->AnchoredPosition().y);
    w.view->SetAmount(40, false);
    w.Frame();
    // Forty items fill 14 rows, the last one partly: 14 * 60 - 10 = 830, so the start has moved
    // from -590 to -830.
    EXPECT_EQ(-830.0f, w.Content()->AnchoredPosition().y);
}

TEST_F(LoopScrollViewTest, AnItemHoldingItsObjectIsRefreshedWhereItStands) {
    auto w = VerticalGrid();
    w.RecordRefreshes();
    w.view->SetAmount(30);
    w.Frame();
    engine::Node* first = w.view->ItemInfos()[0].transform.Get();
    // A deliberately wrong place: if the layout moved objects that are already attached, it would
    // be overwritten.
    engine::RectTransform::Of(first)->SetAnchoredPosition({7, 7});
    w.refreshes.clear();
    w.view->SetAmount(30, true);
    w.Frame();
    EXPECT_TRUE(Has(w.refreshes, "0:0:0"));
    EXPECT_EQ(first, w.view->ItemInfos()[0].transform.Get());
    EXPECT_EQ(glm::vec2(7, 7), engine::RectTransform::Of(first)->AnchoredPosition());
}

TEST_F(LoopScrollViewTest, ClearItemsDestroysTheChildrenAtOnceAndKeepsTheCounter) {
    auto w = VerticalGrid();
    w.view->SetAmount(30);
    w.Frame();
    w.view->ClearItems();
    // Checked without running a frame, so the destruction must not be deferred.
    EXPECT_EQ(0u, w.ContentChildren());
    EXPECT_TRUE(w.view->ItemInfos().empty());
    EXPECT_EQ(0u, w.view->PoolCount());
    w.view->SetAmount(2);
    w.Frame();
    // Serials 0 to 17 went to the destroyed objects and are not given out again.
    EXPECT_EQ((std::vector<std::string>{"0=18", "1=19"}), w.Shown());
}

TEST_F(LoopScrollViewTest, FrameLoadingAttachesAFewPerFrameAndSkipsThoseThatLeftTheView) {
    auto w = LoopListWorld<>(false, {420, 300}, {100, 50}, [](LoopScrollView& v) {
        v.fixedLineCount = 0;
        v.spacing = {10, 10};
        v.frameLoadEnabled = true;
        v.loadCountPerFrame = 3;
    });
    std::vector<int> refreshed;
    w.view->SetRefreshAction(
        [&](engine::Node*, const ScriptValuePtr&, int, int i) { refreshed.push_back(i); });
    w.view->SetAmount(30);
    w.Frame();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), refreshed);
    // Three rows up before the rest came: rows 1 and 2 are loaded this frame, row 2 then leaves, and rows
    // 6 to 8 join the queue.
    w.Content()->SetAnchoredPosition({0, -590 + 180});
    w.Frame();
    // Three from the first frame and three from this one: the limit holds even while the view
    // moves.
    EXPECT_EQ(6u, refreshed.size());
    // The 18 items now in view need six frames at three each, so twelve leave room to spare.
    for (int i = 0; i < 12; ++i) {
        const size_t before = refreshed.size();
        w.Frame();
        EXPECT_LE(refreshed.size() - before, 3u);
    }
    EXPECT_TRUE(w.view->WaitForLoadItems().empty());
    // These are the items of row 2, queued by the first layout but out of view before their turn.
    // They are dropped from the queue without a refresh.
    for (int skipped : {6, 7, 8})
        EXPECT_EQ(0, std::count(refreshed.begin(), refreshed.end(), skipped)) << skipped;
    EXPECT_EQ(18u, w.Shown().size());  // rows 3..8
}

TEST_F(LoopScrollViewTest, ScrollRequestsAreClampedAndDroppedOnAnEmptyList) {
    auto w = VerticalGrid();
    w.view->SetAmount(30);
    w.Frame();
    struct Case {
        int request;
        float y;
    };
    // Item 12 opens row 4: -590 + 4 * 60 = -350. Request 1000 is held to the end, where the last
    // 300 units fill the view: -590 + 290 = -300.
    const Case cases[] = {{12, -350}, {1000, -300}, {0, -590}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        w.view->ScrollToItem(c.request);
        w.Frame();
        EXPECT_EQ(c.y, w.Content()->AnchoredPosition().y);
    }
    w.view->SetAmount(0);
    w.Frame();
    const glm::vec2 before = w.Content()->AnchoredPosition();
    // With no items there is nothing to scroll to; the request must neither move the content nor
    // fail.
    w.view->ScrollToItem(5);
    w.Frame();
    EXPECT_EQ(before, w.Content()->AnchoredPosition());
}

// A horizontal paged list: view 300 x 100, items 300 x 100, spacing 20: pages of 320, half a page 150.
LoopListWorld<> Pages(bool clamp) {
    // One item fills the view, so each item is a page and five items make five pages.
    return LoopListWorld<>(true, {300, 100}, {300, 100}, [clamp](LoopScrollView& v) {
        v.spacing = {20, 0};
        v.isMagnetic = true;
        v.isMagneticClamp = clamp;
    });
}

// Drags the content by dx over `frames` frames of 0.01 s and lets go.
void Drag(LoopListWorld<>& w, float dx, int frames) {
    engine::PointerEventData event(nullptr);
    w.view->OnBeginDrag(event);
    // Read after OnBeginDrag, which stops a running snap, so the drag starts from where the
    // content was caught.
    const float start = w.Content()->AnchoredPosition().x;
    for (int i = 1; i <= frames; ++i) {
        w.Content()->SetAnchoredPosition(
            {start + dx * static_cast<float>(i) / static_cast<float>(frames), 0});
        // Frames of 0.01 s let the list see the movement over time: -40 in two frames is 2000
        // units per second, in twenty only 200.
        w.Frame(0.01);
    }
    // No frame follows, so callers see the chosen page and target before the snap has moved
    // anything.
    w.view->OnEndDrag(event);
}

TEST_F(LoopScrollViewTest, DragsTurnPagesByTheirSpeedAndLength) {
    struct Case {
        bool clamp;
        float dx;
        int frames;
        int page;
    };
    const Case cases[] = {
        {true, -40, 2, 1},    // 2000 units/s: one page, however short
        {true, -40, 20, 0},   // slow and short: stays
        {true, -600, 2, 1},   // long: still one page with the clamp
        {false, -40, 2, 0},   // fast but shorter than spacing + half a page: stays, reported
        {false, -500, 2, 2},  // 330 past that: 0.97 of a page step rounds to one more
        {true, 40, 2, 0},     // backwards from the first page: clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clamp << " " << c.dx << " " << c.frames);
        // A new world per case, so each drag starts from page 0.
        auto w = Pages(c.clamp);
        std::vector<int> reported;
        w.view->SetPageChangeAction([&](int page) { reported.push_back(page); });
        w.view->SetAmount(5);
        w.Frame();
        EXPECT_EQ(5, w.view->TotalPages());
        Drag(w, c.dx, c.frames);
        EXPECT_EQ(c.page, w.view->CurPage());
        // A drag counts when it is fast, as the two-frame ones are, or at least half a page long.
        // A counted drag reports its page even if that page is unchanged, so two cases report 0.
        const bool qualifies = c.frames == 2 || std::abs(c.dx) >= 150;
        EXPECT_EQ(qualifies ? std::vector<int>{c.page} : std::vector<int>{}, reported);
        EXPECT_EQ(-320.0f * static_cast<float>(c.page), w.view->DestinyDragPosition());
    }
}

TEST_F(LoopScrollViewTest, TheSnapTakesPointThreeSecondsWhateverSnapTimeSaysAndADragStopsIt) {
    auto w = Pages(true);
    w.view->SnapTime = 5.0f;
    w.view->SetAmount(5);
    w.Frame();
    Drag(w, -40, 2);
    ASSERT_EQ(1, w.view->CurPage());
    double elapsed = 0.0;
    // The two-second bound ends the loop if the snap never arrives, and the check below then
    // fails.
    while (std::abs(w.Content()->AnchoredPosition().x + 320.0f) > 0.001f && elapsed < 2.0) {
        w.Frame(0.01);
        elapsed += 0.01;
    }
    EXPECT_NEAR(0.3, elapsed, 0.025);

    // A second page turn, interrupted: the content stays where the drag caught it.
    Drag(w, -40, 2);
    ASSERT_EQ(2, w.view->CurPage());
    // A sixth of the snap's 0.3 s: the content has left -360, where the drag let go, and is not
    // yet at -640.
    for (int i = 0; i < 5; ++i) w.Frame(0.01);
    engine::PointerEventData event(nullptr);
    w.view->OnBeginDrag(event);
    const float caught = w.Content()->AnchoredPosition().x;
    EXPECT_GT(caught, -640.0f);
    EXPECT_LT(caught, -360.0f);
    // 0.4 s is longer than a whole snap, so one that was still running would show.
    for (int i = 0; i < 40; ++i) w.Frame(0.01);
    EXPECT_EQ(caught, w.Content()->AnchoredPosition().x);
}

TEST_F(LoopScrollViewTest, AMagneticScrollRequestIsTakenAsAPage) {
    auto w = Pages(true);
    w.view->magneticGroupCount = 1;
    std::vector<int> reported;
    w.view->SetPageChangeAction([&](int page) { reported.push_back(page); });
    w.view->SetAmount(5);
    w.Frame();
    w.view->ScrollToItem(3);
    w.Frame();
    EXPECT_EQ(3, w.view->CurPage());
    EXPECT_EQ(std::vector<int>{3}, reported);
    // Page 3 times the step of 320.
    EXPECT_EQ(-960.0f, w.view->DestinyDragPosition());
}

TEST_F(LoopScrollViewTest, BothDirectionsAreReportedAndTreatedAsHorizontal) {
    // The world's constructor already wakes the list, so the capture has to be in place before it.
    engine::LogCapture log;
    auto w = LoopListWorld<>(true, {300, 100}, {100, 100},
                             [](LoopScrollView& v) { v.scrollRect->vertical = true; });
    EXPECT_TRUE(log.Contains(engine::LogType::Error, LoopScrollView::kBothDirectionsError));
    w.view->SetAmount(4);
    w.Frame();
    EXPECT_TRUE(w.view->Horizontal());
    EXPECT_EQ(glm::vec2(200, 0), w.view->ItemInfos()[2].anchordPos);
}

TEST_F(LoopScrollViewTest, SoftMaskParticipantsJoinEveryGraphicBelowItExceptTheExcluded) {
    engine::Player player;
    engine::Node* maskNode = engine::RectTransform::CreateNode("mask");
    auto* mask = maskNode->AddComponent<engine::SoftMask>();
    maskNode->AddComponent<engine::Image>();
    auto child = [&](const char* name, engine::Node* parent) {
        engine::Node* n = engine::RectTransform::CreateNode(name, parent);
        n->AddComponent<engine::Image>();
        return n;
    };
    engine::Node* plain = child("plain", maskNode);
    engine::Node* hidden = child("hidden", plain);
    hidden->SetActive(false);
    engine::Node* already = child("already", maskNode);
    already->AddComponent<engine::SoftMaskable>();
    engine::Node* innerMask = child("innerMask", maskNode);
    innerMask->AddComponent<engine::Mask>()->showMaskGraphic = false;
    engine::Node* shownMask = child("shownMask", maskNode);
    shownMask->AddComponent<engine::Mask>();

    LoopScrollView::AddSoftMaskParticipants(*mask);
    struct Case {
        engine::Node* node;
        size_t participants;
    };
    // Counting shows more than presence: the child that already had a participant must not get a
    // second. Inactive children are included, while the mask's own graphic and an inner mask that
    // hides its graphic are left out.
    const Case cases[] = {{maskNode, 0}, {plain, 1},     {hidden, 1},
                          {already, 1},  {innerMask, 0}, {shownMask, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->Name());
        EXPECT_EQ(c.participants, c.node->GetComponents<engine::SoftMaskable>().size());
    }
}

TEST_F(LoopScrollViewTest, LoadingReclipsTheCollectorAndFixesASoftMask) {
    int clips = 0;
    engine::Node* collectorOwner = nullptr;
    // Installed before the world is built, so the hook is there whenever the list first asks for a
    // collector.
    UiRenderHooks::Current().findParticlesCollector = [&](engine::Node* n) -> engine::Component* {
        collectorOwner = n;
        return n->GetComponent<engine::ScrollRect>();  // any component stands for the collector
    };
    UiRenderHooks::Current().clipSelf = [&](engine::Component*) { ++clips; };
    auto w = LoopListWorld<>(false, {100, 100}, {100, 50}, [](LoopScrollView& v) {
        v.scrollMask = v.GetNode()->AddComponent<engine::SoftMask>();
    });
    // Added to the template before the first objects are made, so that both carry a graphic the
    // soft mask has to reach.
    w.item->AddComponent<engine::Image>();
    w.view->SetAmount(2);
    w.Frame();
    EXPECT_EQ(w.viewNode, collectorOwner);
    // Two items were loaded in the frame, but the collector is clipped once.
    EXPECT_EQ(1, clips);
    for (const auto& info : w.view->ItemInfos())
        EXPECT_NE(nullptr, info.transform.Get()->GetComponent<engine::SoftMaskable>());
}

TEST_F(LoopScrollViewTest, ListViewLaysOutLengthsFromItsSizeCallback) {
    engine::LogCapture log;
    auto w = LoopListWorld<ListView>(false, {200, 300}, {200, 40}, [](ListView& v) {
        v.spacing = {0, 10};
        v.padding.top = 5;
    });
    w.view->SetAmount(4);
    w.Frame();
    // Without lengths nothing can be laid out, so the request ends in an error and no records. It
    // makes no objects either, which is why the names below start at 0.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, ListView::kNoSizeCallbackError));
    EXPECT_TRUE(w.view->ItemInfos().empty());

    std::vector<std::string> calls;
    // The first callback gives each item's length along the scroll direction: 20, 30, 40 and 50.
    w.view->BindAction([](engine::Node*, const ScriptValuePtr&, int i, float) { return 20.0f + 10.0f * i; },
                       [&](engine::Node* o, const ScriptValuePtr&, int t, int i, float wh) {
                           calls.push_back(std::to_string(t) + ":" + std::to_string(i) + ":" +
                                           std::to_string(static_cast<int>(wh)) + ":" + o->Name());
                       });
    w.view->SetAmount(4);
    w.Frame();
    EXPECT_EQ(1, w.view->fixedLineCount);
    EXPECT_EQ((std::vector<float>{20, 30, 40, 50}), w.view->ItemsWH());
    const auto& infos = w.view->ItemInfos();
    ASSERT_EQ(4u, infos.size());
    EXPECT_EQ(glm::vec2(0, -5), infos[0].anchordPos);
    EXPECT_EQ(glm::vec2(0, -75), infos[2].anchordPos);  // 5 + 20 + 10 + 30 + 10
    EXPECT_EQ(glm::vec2(200, 50), infos[3].size);
    EXPECT_EQ(295.0f, w.Content()->SizeDelta().y);  // 5 + 140 + 30 is shorter than the view less its padding
    // The number passed to the refresh callback is the item's width of 200, not the length from
    // the size callback.
    EXPECT_EQ((std::vector<std::string>{"0:0:200:0", "1:1:200:1", "2:2:200:2", "3:3:200:3"}), calls);
}

}  // namespace
}  // namespace QV::UIFramework
