// Bullet comments on a real content area, driven frame by frame with a chosen delta.

#include "widgets/chat/BulletChatView.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "widgets/chat/KbrRotate.h"

namespace QV::UIFramework {
namespace {

// A content area hanging from its top-left corner, a cell template with a button, and the view.
struct ChatWorld {
    // The defaults give a 300 by 200 area and 60 by 30 cells, so with the default line spacing of
    // 10 the view gets 200 / (30 + 10) = 5 lanes. Tests that need a single lane pass a height of
    // 30.
    explicit ChatWorld(glm::vec2 contentSize = {300, 200}, glm::vec2 cellSize = {60, 30}) {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();  // the cells are copies of a template with a button
        root = engine::RectTransform::CreateNode("chat");
        content = engine::RectTransform::CreateNode("content", root);
        engine::RectTransform* rect = engine::RectTransform::Of(content);
        // Both anchors sit on the same point, so the size delta below is the content's real size,
        // whatever its parent measures.
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta(contentSize);
        cell = engine::RectTransform::CreateNode("cell");
        engine::RectTransform::Of(cell)->SetSizeDelta(cellSize);
        cell->AddComponent<engine::Button>();
        // Init is left to the tests, because spacing, speeds and the content's pivot have to be
        // set before the lanes are built from them.
        view = root->AddComponent<BulletChatView>();
        view->m_CellParentTrans = content;
        view->m_CellGameObject = cell;
    }
    // Each refresh adds one entry to launchedAt, cells and launchedPos, so index i means the i-th
    // launch, not the i-th item: a reused cell shows up again under a later index. Positions are
    // copied at launch because the cells move on in later frames.
    void Record() {
        view->m_RefreshItemCallBack = [this](engine::Node* c, int i) {
            calls.push_back("refresh " + std::to_string(i));
            launchedAt.push_back(static_cast<float>(engine::Time::TimeSeconds()));
            cells.push_back(c);
            launchedPos.push_back(c->GetTransform().LocalPosition());
        };
        view->m_RemoveItemCallBack = [this](engine::Node*, int i) {
            calls.push_back("remove " + std::to_string(i));
        };
        view->m_OnItemPauseCallBack = [this](int i) { calls.push_back("pause " + std::to_string(i)); };
        view->m_OnItemResumeCallBack = [this](int i) { calls.push_back("resume " + std::to_string(i)); };
    }
    void Frame(double dt = 0.05) { player.RunFrame(dt); }
    // Frames until the condition holds, at most a generous number of them.
    template <typename Condition>
    bool FrameUntil(Condition&& condition, int maxFrames = 2000) {
        // The condition is tested before each frame, so one that already holds costs no time. The
        // default 2000 frames of 0.05 s allow 100 seconds.
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            Frame();
        }
        // The loop ends right after a frame, whose outcome still has to be tested.
        return condition();
    }
    float X(size_t i) const { return cells[i]->GetTransform().LocalPosition().x; }

    // As the first member it exists before the constructor body creates nodes, and it is destroyed
    // last.
    engine::Player player;
    engine::LogCapture log;
    engine::Node* root = nullptr;
    engine::Node* content = nullptr;
    engine::Node* cell = nullptr;
    BulletChatView* view = nullptr;
    std::vector<std::string> calls;
    std::vector<float> launchedAt;
    std::vector<engine::Node*> cells;
    std::vector<glm::vec3> launchedPos;
};

// Lanes start one spacing below the top and step down by cell height plus spacing. With height
// 200, cell 30 and spacing 10 they lie at -10, -50 and so on to -170, where the last cell ends
// exactly at -200.
TEST(BulletChatViewTest, LanesFillTheContentWithSeededStartsAndSpeeds) {
    struct Case {
        float contentHeight, cellHeight, spacing;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {200, 30, 10, {-10, -50, -90, -130, -170}},
        {300, 40, 10, {-10, -60, -110, -160, -210, -260}},
        {20, 30, 10, {-10}},  // lower than a cell: still one lane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentHeight);
        ChatWorld w({300, c.contentHeight}, {60, c.cellHeight});
        w.view->m_LineSpacing = c.spacing;
        // The draws the lanes take, per lane: its start in [0, 1], then its extra speed in [0, 50].
        engine::Random::Seed(99);
        std::vector<std::pair<float, float>> draws;
        for (size_t i = 0; i < c.ys.size(); ++i) {
            // Drawn in a statement of its own: C++ leaves the evaluation order of function
            // arguments open, so two draws inside one call could swap start and speed.
            const float start = engine::Random::Range(0.0f, 1.0f);
            draws.emplace_back(start, engine::Random::Range(0.0f, 50.0f));
        }
        // Seeding again rewinds the generator, so Init meets the very numbers collected above.
        engine::Random::Seed(99);
        w.view->Init();
        ASSERT_EQ(c.ys.size(), w.view->ChannelList().size());
        for (size_t i = 0; i < c.ys.size(); ++i) {
            const auto& lane = w.view->ChannelList()[i];
            EXPECT_FLOAT_EQ(c.ys[i], lane.YPos) << i;
            // A lane's first launch time is absolute, the current time plus its start draw, which
            // staggers the lanes within one second.
            EXPECT_FLOAT_EQ(static_cast<float>(engine::Time::TimeSeconds()) + draws[i].first,
                            lane.NextBulletTime);
            EXPECT_FLOAT_EQ(120.0f + draws[i].second, lane.CurSpeed);
        }
        EXPECT_EQ(c.cellHeight, w.view->CellObjectHeight());
        // Init leaves the template with its pivot in the top-left corner, so a cell's local
        // position is that corner and YPos is its top edge.
        EXPECT_EQ(glm::vec2(0, 1), engine::RectTransform::Of(w.cell)->Pivot());
    }
}

// The rows fit a gap of the width plus the smaller of the width and the default spacing of 80,
// divided by the lane speed: (60 + 60) / 120 = 1, (100 + 80) / 150 = 1.2, (50 + 50) / 100 = 1.
TEST(BulletChatViewTest, ALaunchWaitsForTheItemsWidthAndSpacingAtTheLaneSpeed) {
    struct Case {
        float measured;  // what the width callback returns; below 0 takes the template's 60
        float speed;
        float expectedGap;
    };
    const Case cases[] = {{60, 120, 1.0f}, {100, 150, 1.2f}, {50, 100, 1.0f}, {-1, 120, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        ChatWorld w({300, 30});  // one lane
        // Without a random share the lane runs at exactly m_BaseCellSpeed. This must precede Init,
        // which draws the lane speeds.
        w.view->m_SpeedRandomRange = 0;
        w.view->m_BaseCellSpeed = c.speed;
        w.Record();
        std::vector<int> asked;
        w.view->m_GetItemAdaptingSize = [&](int i) {
            asked.push_back(i);
            return c.measured;
        };
        w.view->Init();
        w.view->ShowList(3);
        // ShowList queues the items; the launch comes in a later frame, once the lane's start time
        // is reached.
        ASSERT_TRUE(w.FrameUntil([&] { return !w.launchedAt.empty(); }));
        const auto& lane = w.view->ChannelList()[0];
        EXPECT_NEAR(w.launchedAt[0] + c.expectedGap, lane.NextBulletTime, 1e-4);
        EXPECT_EQ(std::vector<std::string>{"refresh 1"}, w.calls);
        // One launch asks for one width, with the same one-based index that the refresh callback
        // gets.
        EXPECT_EQ(std::vector<int>{1}, asked);
        // The cell starts at the content's right edge, on the lane.
        EXPECT_EQ(glm::vec3(300, -10, 0), w.launchedPos[0]);
        EXPECT_EQ(w.content, w.cells[0]->GetTransform().Parent()->GetNode());
    }
}

TEST(BulletChatViewTest, ALaneWithNothingWaitingRetriesASecondLater) {
    ChatWorld w({300, 30});
    w.Record();
    // ShowList is not called, so the lane finds an empty queue when its time comes.
    w.view->Init();
    const float first = w.view->ChannelList()[0].NextBulletTime;
    ASSERT_TRUE(w.FrameUntil([&] { return w.view->ChannelList()[0].NextBulletTime != first; }));
    EXPECT_NEAR(engine::Time::TimeSeconds() + 1.0, w.view->ChannelList()[0].NextBulletTime, 1e-4);
    EXPECT_TRUE(w.calls.empty());
}

// Crossing 300 + 60 = 360 units at 120 per second takes 3 seconds, so item 2, launched after 1
// second, is still on its way when item 1 leaves.
TEST(BulletChatViewTest, AnItemPastItsWidthLeavesGivesItsCellBackAndQueuesAgain) {
    ChatWorld w({300, 30});
    w.view->m_SpeedRandomRange = 0;
    w.Record();
    w.view->Init();
    w.view->ShowList(2);
    ASSERT_TRUE(w.FrameUntil([&] { return w.cells.size() == 1; }));
    engine::Node* first = w.cells[0];
    // Moving left at 120 per second.
    const float x0 = w.X(0);
    w.Frame(0.05);
    EXPECT_NEAR(x0 - 6.0f, w.X(0), 1e-3);
    ASSERT_TRUE(w.FrameUntil([&] { return !w.calls.empty() && w.calls.back() == "remove -1"; }));
    // Item 1 went back behind item 2 (launched 1 s after it), and its cell waits in the pool, hidden.
    EXPECT_EQ((std::vector<std::string>{"refresh 1", "refresh 2", "remove -1"}), w.calls);
    ASSERT_EQ(1u, w.view->WaitingCells().size());
    // Records count items from 0 while the callbacks count from 1. The remove callback gets -1
    // here, so it cannot tell which item left.
    EXPECT_EQ(0, w.view->WaitingCells().front()->ItemIndex);
    // A queued record no longer holds its cell. The node is not destroyed but parked at the hidden
    // position, ready for another launch.
    EXPECT_EQ(nullptr, w.view->WaitingCells().front()->ObjTrans.Get());
    EXPECT_EQ(PoolRecyclable::kHiddenPosition, first->GetTransform().LocalPosition());
    // The next launch reuses that cell: the items cycle.
    ASSERT_TRUE(w.FrameUntil([&] { return w.cells.size() == 3; }));
    EXPECT_EQ("refresh 1", w.calls.back());
    EXPECT_EQ(first, w.cells[2]);
    EXPECT_EQ(glm::vec3(300, -10, 0), w.launchedPos[2]);
}

TEST(BulletChatViewTest, ClicksPauseResumeAndSwitchThePausedItem) {
    ChatWorld w({300, 30});
    w.view->m_SpeedRandomRange = 0;
    w.Record();
    w.view->Init();
    w.view->ShowList(2);
    // Item 1 needs 3 seconds to cross and item 2 follows 1 second behind, so both are in flight
    // here.
    ASSERT_TRUE(w.FrameUntil([&] { return w.cells.size() == 2; }));
    w.calls.clear();
    // A failed assertion returns from the lambda alone, so the test carries on after it.
    auto click = [&](size_t i) { ASSERT_TRUE(w.cells[i]->GetComponent<engine::Button>()->Click()); };

    click(0);
    EXPECT_EQ(std::vector<std::string>{"pause 1"}, w.calls);
    const float paused = w.X(0);
    const float other = w.X(1);
    w.Frame();
    EXPECT_EQ(paused, w.X(0));
    EXPECT_LT(w.X(1), other);
    // Drawn on top of the other cells.
    EXPECT_EQ(w.cells[0],
              w.content->GetTransform().GetChild(w.content->GetTransform().ChildCount() - 1)->GetNode());

    click(0);
    EXPECT_EQ((std::vector<std::string>{"pause 1", "resume 1"}), w.calls);
    EXPECT_EQ(nullptr, w.view->LastPauseCell());
    w.Frame();
    EXPECT_LT(w.X(0), paused);

    // Clicking a second item while one is paused resumes the first before pausing the second,
    // hence "resume 1" ahead of "pause 2".
    click(0);
    click(1);
    EXPECT_EQ((std::vector<std::string>{"pause 1", "resume 1", "pause 1", "resume 1", "pause 2"}), w.calls);
    ASSERT_NE(nullptr, w.view->LastPauseCell());
    EXPECT_EQ(1, w.view->LastPauseCell()->ItemIndex);
    // The scrolling list is in launch order here: index 0 is item 1 and index 1 is item 2.
    EXPECT_FALSE(w.view->InScrollingCellList()[0]->bPaused);

    w.view->Resume();
    EXPECT_EQ("resume 2", w.calls.back());
    EXPECT_FALSE(w.view->InScrollingCellList()[1]->bPaused);

    // Restarting ends a pause; the old cells' buttons no longer reach the view's records.
    click(0);
    w.view->ShowList(1);
    EXPECT_EQ("resume 1", w.calls.back());
    EXPECT_TRUE(w.view->InScrollingCellList().empty());
    ASSERT_EQ(1u, w.view->WaitingCells().size());
    EXPECT_FALSE(w.view->WaitingCells().front()->bPaused);
    // Invoke raises the click event directly on item 2's old cell; the unchanged last entry shows
    // that no pause came of it.
    w.cells[1]->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ("resume 1", w.calls.back());
}

TEST(BulletChatViewTest, AContentResizeQueuesTheShownItemsAndRebuildsTheLanes) {
    ChatWorld w({300, 30});
    w.Record();
    w.view->Init();
    w.view->ShowList(3);
    ASSERT_TRUE(w.FrameUntil([&] { return w.cells.size() == 2; }));
    ASSERT_EQ(1u, w.view->WaitingCells().size());
    // The height grows from 30 to 200, so one lane becomes 200 / 40 = 5. No frame runs before the
    // checks: the new state must be there as soon as the size is set.
    engine::RectTransform::Of(w.content)->SetSizeDelta({300, 200});
    EXPECT_EQ(5u, w.view->ChannelList().size());
    EXPECT_TRUE(w.view->InScrollingCellList().empty());
    // Waiting item 3 first, then the shown ones from last to first.
    std::vector<int> order;
    for (const auto* item : w.view->WaitingCells()) order.push_back(item->ItemIndex);
    EXPECT_EQ((std::vector<int>{2, 1, 0}), order);
    EXPECT_EQ(PoolRecyclable::kHiddenPosition, w.cells[0]->GetTransform().LocalPosition());
}

TEST(BulletChatViewTest, AContentPivotOtherThanTopLeftIsReportedAndUsed) {
    ChatWorld w;
    engine::RectTransform::Of(w.content)->SetPivot({0.5f, 0.5f});
    w.view->Init();
    EXPECT_TRUE(w.log.Contains(engine::LogType::Error, "content的pivot 需要是（0，1）"));
    // The wrong pivot logs an error but does not stop Init, which still builds the 200 / 40 = 5
    // lanes.
    EXPECT_EQ(5u, w.view->ChannelList().size());
}

TEST(BulletChatViewTest, DisposeAllKeepsOnlyTheResumeCallback) {
    ChatWorld w;
    w.Record();
    // Record leaves this callback unset, so it is set here; otherwise its check below would hold
    // even if DisposeAll did nothing.
    w.view->m_GetItemAdaptingSize = [](int) { return 1.0f; };
    w.view->DisposeAll();
    EXPECT_FALSE(w.view->m_RefreshItemCallBack || w.view->m_RemoveItemCallBack ||
                 w.view->m_OnItemPauseCallBack || w.view->m_GetItemAdaptingSize);
    EXPECT_TRUE(w.view->m_OnItemResumeCallBack);
}

TEST(KbrRotateTest, TurnsAboutTheBackAxisBySpeedTimesScaledTime) {
    engine::Player player;
    engine::Node* spinner = engine::Node::Create("spinner");
    auto* rotate = spinner->AddComponent<WChat::Support::KbrRotate>();
    rotate->Speed = 90.0f;
    // The time scale is static, so it is put back after the loop; later tests in the process would
    // otherwise run at half speed.
    engine::Time::SetTimeScale(0.5);
    for (int i = 0; i < 10; ++i) player.RunFrame(0.2);
    engine::Time::SetTimeScale(1.0);
    // 10 frames of 0.1 scaled seconds at 90 degrees per second: a quarter turn, clockwise seen from the
    // front.
    const glm::vec3 right = spinner->GetTransform().LocalRotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(0.0f, right.x, 1e-4);
    EXPECT_NEAR(-1.0f, right.y, 1e-4);
}

}  // namespace
}  // namespace QV::UIFramework
