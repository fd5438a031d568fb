/*
 * Drives the grid list frame by frame and checks where cells are placed, how scroll requests move
 * the view, and when display objects are made, pooled or destroyed. A test builds a GridListWorld,
 * adjusts the list and its layout group in the constructor's callback, adds elements and then
 * usually runs a frame, since the results of placement and loading are read after one. Elements
 * made from Number let a test tell which data was kept or dropped.
 */
#include "ui/list/ScrollGridList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "ui/page/PageRoot.h"
#include "ui/support/UiRenderHooks.h"
#include "ui/tests/list/GridListWorld.h"

namespace QV::UIFramework {
namespace {

using testing_support::GridListWorld;

// Equality goes by content, so Remove(N(1)) finds an element that was added from a different
// object; a value of another type fails the cast and never matches.
struct Number final : ScriptValue {
    explicit Number(int n) : value(n) {}
    bool Same(const ScriptValue& other) const override {
        const auto* o = dynamic_cast<const Number*>(&other);
        return o != nullptr && o->value == value;
    }
    int value;
};

ScriptValuePtr N(int n) {
    return std::make_shared<const Number>(n);
}

// Yields -1 for a null pointer or another type of value, which no element can be mistaken for
// because the tests number theirs from 0.
int ValueOf(const ScriptValuePtr& v) {
    const auto* n = dynamic_cast<const Number*>(v.get());
    return n != nullptr ? n->value : -1;
}

class ScrollGridListTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
    }
    // Hooks and time scale are process-wide, so they are reset here, where a test that stopped at
    // a failed ASSERT is covered too.
    void TearDown() override {
        UiRenderHooks::Current() = {};
        engine::Time::SetTimeScale(1.0);
        engine::Log::SetConsoleEnabled(true);
    }
};

// A vertical grid 400 x 300 of cells 100 x 50 (spacing 0 x 10): 4 columns, 6 rows shown, 24 objects.
TEST_F(ScrollGridListTest, AVerticalGridPlacesElementsInRowsOfItsColumns) {
    GridListWorld w(false, {400, 300}, [](ScrollGridList&, engine::GridLayoutGroup& g) {
        g.padding.left = 5;
        g.padding.top = 7;
    });
    w.Bind();
    w.AddElements(11);
    w.Frame();
    // 400 / 100 gives 4 columns; 300 / 60 gives 5 whole lines, and a sixth covers a view that
    // starts partway through a line.
    EXPECT_EQ(glm::ivec2(4, 6), w.list->DisplayAreaSize());
    EXPECT_EQ(24, w.list->MaxDisplayObjectCount());
    EXPECT_EQ(7.0f + 60.0f * 3 - 10.0f, w.list->ListSize());         // 3 lines
    // 9 / 4 is row 2 and 9 % 4 is column 1, so x = 5 + 100 and y = -(7 + 2 x 60).
    EXPECT_EQ(glm::vec3(105, -127, 0), w.list->GetItemPosition(9));  // row 2, column 1
    EXPECT_EQ(11u, w.Held().size());
    engine::Node* ninth = w.list->Get(9)->DisplayObject();
    EXPECT_EQ("e9", ninth->Name());
    EXPECT_EQ(glm::vec2(105, -127), engine::RectTransform::Of(ninth)->AnchoredPosition());
    EXPECT_EQ(glm::vec2(100, 50), engine::RectTransform::Of(ninth)->SizeDelta());
}

TEST_F(ScrollGridListTest, CentreingPutsAFewCellsInTheMiddleOfTheView) {
    GridListWorld w(false, {400, 300}, [](ScrollGridList& l, engine::GridLayoutGroup&) { l.center = true; });
    // Under the page root, as a page's list is: its scale divides out.
    w.viewNode->SetParent(NR::PageRoot::Instance()->GetNode(), false);
    w.AddElements(2);
    w.Frame();
    // The content's top-left corner is the view's: the two cells span 100..300 across and sit about the
    // middle.
    for (int i = 0; i < 2; ++i) {
        // Across, (400 - 200) / 2 = 100 is the first cell's left edge; down, (300 - 50) / 2 = 125
        // is the top of the single row.
        const glm::vec3 at = w.list->GetItemPosition(i);
        EXPECT_NEAR(100.0f + 100.0f * static_cast<float>(i), at.x, 1e-3) << i;
        EXPECT_NEAR(-125.0f, at.y, 1e-3) << i;
    }
}

TEST_F(ScrollGridListTest, ScrollRequestsJumpEaseOrMoveOnlyAsFarAsNeeded) {
    GridListWorld w(false, {400, 300},
                    [](ScrollGridList&, engine::GridLayoutGroup& g) { g.padding.top = 20; });
    w.AddElements(100);  // 25 lines: one line is 60 / 1220 of the scroll
    w.Frame();
    // The range of 1220 is 20 of padding plus 25 lines of 60 less the 300 of the view. The
    // normalized position is 1 at the start and falls towards 0, so moving on subtracts.
    const float line = 60.0f / 1220.0f;

    w.list->ScrollTo(12);  // line 3
    w.Frame();
    EXPECT_NEAR(1.0f - 20.0f / 1220.0f - 3 * line, w.Vertical(), 1e-4);
    w.list->ScrollTo(2);  // the first line: the very start, whatever the padding
    w.Frame();
    EXPECT_NEAR(1.0f, w.Vertical(), 1e-5);

    // Eased: 90 % of what is left each frame, ending in the frame that began within 0.001.
    w.list->ScrollToByAnim(40);
    const float target = 1.0f - 20.0f / 1220.0f - 10 * line;
    std::vector<float> left;
    for (int i = 0; i < 6; ++i) {
        w.Frame();
        left.push_back(std::abs(target - w.Vertical()));
    }
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(left[i - 1] * 0.1f, left[i], 2e-5) << i;
    EXPECT_NEAR(left[3], left[4], 1e-6);  // frame 4 began within 0.001: its move was the last
    // Moving the view by hand shows whether the request is still live: if it were, the next frame
    // would pull the position back towards the target.
    w.scroll->SetVerticalNormalizedPosition(0.8f);
    w.Frame();
    EXPECT_NEAR(0.8f, w.Vertical(), 1e-5);  // the request had ended

    // Nearest: an element in view stays put; one further down is brought to the view's end.
    w.scroll->SetVerticalNormalizedPosition(1.0f);
    w.list->ScrollToNearest(5);
    w.Frame();
    EXPECT_NEAR(1.0f, w.Vertical(), 1e-5);
    w.list->ScrollToNearest(40);
    w.Frame();
    EXPECT_NEAR(target + 300.0f / 1220.0f - line, w.Vertical(), 1e-4);
}

TEST_F(ScrollGridListTest, WithoutReuseLeavingObjectsAreDestroyedAndRemadeAtTheLoadersRate) {
    GridListWorld w(false, {400, 300});
    w.Bind();
    std::vector<int> gone;
    w.list->AddDestroyCallback([&](const ScriptValuePtr& data) { gone.push_back(ValueOf(data)); });
    for (int i = 0; i < 100; ++i) w.list->Add(N(i));
    w.Frame();
    ASSERT_EQ(24, w.list->CountOfDisplayObject());
    // Lowered only after the first frame, which has to put up all 24 objects at once; from here on
    // two are made at a time.
    w.list->loadCountPerFrame = 2;
    w.list->useInterval = true;
    w.list->loadingInterval = 0.1f;
    engine::Time::SetTimeScale(0.0);  // the loader keeps unscaled time

    w.scroll->SetVerticalNormalizedPosition(1.0f - 70.0f / 1200.0f);  // a line and a bit down
    w.Frame();
    // 70 units is past the first line of 60 but not the second, so only elements 0 to 3 leave,
    // before any replacement is made.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), gone);
    EXPECT_EQ(20, w.list->CountOfDisplayObject());
    std::vector<int> madeAtFrame;
    int count = 20;
    for (int frame = 1; frame <= 20 && count < 24; ++frame) {
        w.Frame();
        if (w.list->CountOfDisplayObject() != count) {
            EXPECT_EQ(count + 2, w.list->CountOfDisplayObject());
            count = w.list->CountOfDisplayObject();
            madeAtFrame.push_back(frame);
        }
    }
    ASSERT_EQ(2u, madeAtFrame.size());
    EXPECT_GE(madeAtFrame[1] - madeAtFrame[0], 5);
    const auto held = w.Held();
    EXPECT_EQ(4, held.front());
    EXPECT_EQ(27, held.back());
    EXPECT_EQ(24u, held.size());
}

TEST_F(ScrollGridListTest, ElementsAreKeptReplacedAndRemovedByIndexOrValue) {
    GridListWorld w(false, {400, 300});
    for (int i = 0; i < 5; ++i) w.list->Add(N(i));
    w.list->ClearByCount(2);
    ASSERT_EQ(2, w.list->Count());
    EXPECT_EQ(1, ValueOf(w.list->Get(1)->Data()));
    EXPECT_EQ(nullptr, w.list->Get(2));
    w.list->Set(0, N(10));
    w.list->Set(50, N(11));  // past the count: appended
    EXPECT_EQ(3, w.list->Count());
    EXPECT_EQ(10, ValueOf(w.list->Get(0)->Data()));
    EXPECT_EQ(11, ValueOf(w.list->Get(2)->Data()));
    // The list now reads 10, 1, 11, 1. Had Remove taken the first match, index 1 would hold 11
    // afterwards.
    w.list->Add(N(1));
    EXPECT_TRUE(w.list->Remove(N(1)));  // the last one of that value
    EXPECT_EQ(3, w.list->Count());
    EXPECT_EQ(1, ValueOf(w.list->Get(1)->Data()));
    EXPECT_FALSE(w.list->Remove(N(99)));
    w.list->Clear();
    EXPECT_EQ(0, w.list->Count());
}

TEST_F(ScrollGridListTest, WarningsAndTheMissingDisplayObjectAreReported) {
    engine::LogCapture log;
    GridListWorld bare(false, {400, 300},
                       [](ScrollGridList& l, engine::GridLayoutGroup&) { l.itemObject = nullptr; });
    bare.AddElements(3);
    bare.Frame();
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, ScrollGridList::kNoTemplateWarning));
    EXPECT_FALSE(bare.list->Initialized());
    EXPECT_EQ(0, bare.list->CountOfDisplayObject());

    GridListWorld padded(false, {400, 300}, [](ScrollGridList& l, engine::GridLayoutGroup& g) {
        g.padding.bottom = 60;
        l.reuseItem = true;
        l.loadCountPerFrame = 2;
    });
    padded.AddElements(2);
    padded.Frame();
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, ScrollGridList::kPaddingWarning));
    EXPECT_EQ(2u, padded.Held().size());  // layout goes on
    // Taken before RemoveAt, because with one element left Get(1) returns null and the pooled
    // object could not be reached this way.
    engine::Node* second = padded.list->Get(1)->DisplayObject();
    padded.list->RemoveAt(1);          // its object goes to the pool ...
    engine::DestroyImmediate(second);  // ... and is destroyed there
    // The new element needs an object while the pooled one is destroyed: the list logs an error
    // and leaves the element without one.
    padded.list->Add(nullptr);
    padded.Frame();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, ScrollGridList::kNoDisplayObjectError));
    EXPECT_FALSE(padded.list->Get(1)->IsHoldingDisplayObject());
}

TEST_F(ScrollGridListTest, PooledObjectsParkOutsideTheContentWithAnimatorAndParticlesOff) {
    UiRenderHooks::Current().findParticlesCollector = [](engine::Node* n) -> engine::Component* {
        return n->GetComponent<engine::Animator>();  // any component stands for the collector
    };
    UiRenderHooks::Current().particleObjects = [](engine::Component* c) {
        return std::vector<engine::Node*>{c->GetNode()->FindChild("fx")};
    };
    GridListWorld w(false, {400, 300});
    w.item->AddComponent<engine::Animator>();
    engine::RectTransform::CreateNode("fx", w.item);
    w.AddElements(10);
    w.Frame();
    ASSERT_EQ(14u, w.list->PoolCount());
    for (engine::Node* child : w.contentNode->Children()) {
        // Parked objects stay active and are told apart by position: kCachePos shifts them far to
        // the side, so x above -5000 means held.
        const bool held = child->GetTransform().Position().x > -5000.0f;
        SCOPED_TRACE(child->Name());
        EXPECT_TRUE(child->ActiveSelf());
        EXPECT_EQ(held, child->GetComponent<engine::Animator>()->Enabled());
        EXPECT_EQ(held, child->FindChild("fx")->ActiveSelf());
        if (!held) {
            EXPECT_EQ(w.Content()->Position() - ScrollGridList::kCachePos, child->GetTransform().Position());
        }
    }
}

TEST_F(ScrollGridListTest, AGridShorterThanItsViewStaysAtTheStart) {
    // Three cells fit in one line in either direction, so there is no scroll range to divide by.
    // ScrollTo must leave the content at zero and produce no NaN.
    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal);
        GridListWorld w(horizontal, {400, 300});
        w.AddElements(3);
        w.Frame();
        w.list->ScrollTo(2);
        w.Frame();
        const glm::vec2 at = w.Content()->AnchoredPosition();
        EXPECT_EQ(glm::vec2(0, 0), at);
        EXPECT_EQ(glm::ivec2(0, 3), w.list->Window());
        EXPECT_EQ(3u, w.Held().size());
        for (int i = 0; i < 3; ++i) {
            const glm::vec3 at = w.list->GetItemPosition(i);
            EXPECT_FALSE(std::isnan(at.x) || std::isnan(at.y));
        }
    }
}

}  // namespace
}  // namespace QV::UIFramework
