// The drag, hold, touch and block helpers, driven through the event system and the frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "frame/facade/QVFacade.h"
#include "ui/page/PageManager.h"
#include "ui/page/PageRoot.h"
#include "widgets/input/BlockClickArea.h"
#include "widgets/input/ButtomAnim.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/DragEventScrollRect.h"
#include "widgets/input/DragExchange.h"
#include "widgets/input/DragUI.h"
#include "widgets/input/HoldButton.h"
#include "widgets/input/TouchBox.h"
#include "widgets/tests/input/PointerFixture.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Tests here mix two drivers: pointer calls that take effect at once, and frames that give the
// components their start and per-frame turns.
class DragHelpersTest : public PointerFixture {
  protected:
    ~DragHelpersTest() override {
        engine::World::Current().DestroyAll();
        // The time scale is global, and the hold test sets it to 0. Left like that, it would stop
        // scaled time for the tests that follow.
        engine::Time::SetTimeScale(1.0);
    }
    // The pointer through the input system too, for the helpers that read it there.
    void PointerAt(glm::vec2 at, bool press, bool release) {
        // The position is set before the event is processed, so a handler that reads the input
        // system during the event sees the same point as the event carries.
        engine::Input::SetMousePosition(at);
        system->ProcessPointer({at, press, release});
    }
    // Presses at the first point, moves through the others and releases at the last without a
    // further move. The list must hold at least one point, since front() and back() need an
    // element.
    void DragThrough(const std::vector<glm::vec2>& points) {
        PointerAt(points.front(), true, false);
        for (size_t i = 1; i < points.size(); ++i) PointerAt(points[i], false, false);
        PointerAt(points.back(), false, true);
    }
    // At the default step, 100 frames make one second.
    void Frames(int n, double delta = 0.01) {
        for (int i = 0; i < n; ++i) player.RunFrame(delta);
    }
};

// A 200 x 200 list at (100, 100) scrolling a 200 x 1000 content freely, with a button on the content under
// the point (100, 100).
class ScrollHandOffTest : public DragHelpersTest {
  protected:
    ScrollHandOffTest() {
        Node* view = MakeGraphic("list", nullptr, {100, 100}, {200, 200});
        Node* contentNode = RectTransform::CreateNode("content", view);
        content = RectTransform::Of(contentNode);
        content->SetSizeDelta({200, 1000});
        scroll = view->AddComponent<NR::DragEventScrollRect>();
        scroll->content = contentNode;
        // Without inertia the content stays where the last move put it, so its position can be
        // compared once the drag is over.
        scroll->inertia = false;
        // With no limits on the content, its offset equals the pointer's travel since the drag
        // began and isn't clamped or pulled back.
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        button = MakeGraphic("button", contentNode, {0, 0}, {80, 80})->AddComponent<NR::CustomButton>();
        button->SetEndDragListener([this](engine::PointerEventData&) { ++ends; });
    }
    // Moves from (100, 100) by `step` `steps` times; the button answers `takes` for the distance offered.
    void Drag(glm::vec2 step, int steps) {
        std::vector<glm::vec2> points{{100, 100}};
        // Each point is computed from the start, so rounding errors don't add up. A step of (0,
        // 20) taken 5 times gives y = 120, 140, 160, 180 and 200.
        for (int i = 1; i <= steps; ++i) points.push_back(points.front() + step * static_cast<float>(i));
        DragThrough(points);
    }

    RectTransform* content = nullptr;
    NR::DragEventScrollRect* scroll = nullptr;
    NR::CustomButton* button = nullptr;
    std::vector<float> offered;  // how far from the press the pointer was each time the button was asked
    int ends = 0;
};

// The drag begins 20 px from the press (past the event system's threshold), and the list measures it from
// there: its first move that has gone anywhere is the next one.
TEST_F(ScrollHandOffTest, AnUpwardDragGoesToTheButtonAtItsFirstMoveAndTheListStops) {
    button->SetBeginDragListener([this](engine::PointerEventData& e) {
        // Press at y = 100, drag begun at 120, first measured move at 140: the one offer is made
        // at a distance of 40. The later moves make no further offer because the button has taken
        // the drag.
        offered.push_back(glm::length(e.position - glm::vec2(100, 100)));
        return true;
    });
    Drag({0, 20}, 5);
    EXPECT_EQ(std::vector<float>{40}, offered);
    // The list hands the drag over before scrolling by that first move, so the content hasn't
    // moved at all.
    EXPECT_EQ(glm::vec2(0, 0), content->AnchoredPosition());
    EXPECT_EQ(1, ends);
    EXPECT_FALSE(scroll->IsDrag());
}

TEST_F(ScrollHandOffTest, ASidewaysDragScrollsUntilItIsLongEnoughAndIsThenOfferedAtEveryMove) {
    struct Case {
        const char* what;
        float takesFrom;  // the button takes the drag from this far from the press on; 0: never
        std::vector<float> expectedOffers;
        float expectedContentX;
    };
    // The list follows the pointer from 100 across. At 600 the offer is refused and the content
    // stands at 600 - 100 = 500. Taken at 700, it stays at 500; refused again, it scrolls on to
    // 600.
    const Case cases[] = {
        {"taken at the second offer", 700, {600, 700}, 500},
        {"refused throughout", 0, {600, 700}, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same list serves both cases, so the content's position and the counters are put back
        // before each drag.
        content->SetAnchoredPosition({0, 0});
        offered.clear();
        ends = 0;
        button->SetBeginDragListener([this, c](engine::PointerEventData& e) {
            const float across = e.position.x - 100;
            offered.push_back(across);
            return c.takesFrom > 0 && across >= c.takesFrom;
        });
        // Begins at 100 across; 500 px from there at 600 across. Never within 47.7 degrees of up.
        Drag({100, -10}, 7);
        // Fatal on a mismatch, because the loop below indexes both lists by the length of one.
        ASSERT_EQ(c.expectedOffers.size(), offered.size());
        for (size_t i = 0; i < offered.size(); ++i) EXPECT_NEAR(c.expectedOffers[i], offered[i], 3.0f);
        EXPECT_NEAR(c.expectedContentX, content->AnchoredPosition().x, 0.01f);
        EXPECT_EQ(1, ends);
    }
}

TEST_F(ScrollHandOffTest, WithoutABeginDragListenerTheListScrollsAndTheButtonStillHearsTheEnd) {
    Drag({0, 20}, 5);
    EXPECT_EQ(glm::vec2(0, 80), content->AnchoredPosition());  // from the drag's beginning, 20 px up
    EXPECT_EQ(1, ends);
}

TEST_F(DragHelpersTest, ATouchBoxDecidesItsAxisOnceAndReportsEveryDelta) {
    // The type is 0 while undecided, 1 for horizontal and 2 for vertical. The radius is 10 px:
    // (10, 10) leaves the type at 0, and (11, 0) then makes it 1. In the first case (4, 12)
    // settles on vertical, and 25 px across afterwards doesn't change that.
    struct Case {
        std::vector<glm::vec2> moves;  // from the start (100, 100)
        int expectedFirstType;
        int expectedLastType;
    };
    const Case cases[] = {
        {{{4, 12}, {25, 0}}, 2, 2},   // vertical first, kept
        {{{12, 15}}, 1, 1},           // both past the radius at once: horizontal wins
        {{{10, 10}, {11, 0}}, 0, 1},  // exactly the radius is not past it
    };
    auto* box = Node::Create("box")->AddComponent<NR::TouchBox>();
    std::vector<glm::vec2> deltas;
    box->onDragCallback = [&](float x, float y) { deltas.emplace_back(x, y); };
    for (const Case& c : cases) {
        deltas.clear();
        engine::PointerEventData e(system);
        e.position = {100, 100};
        box->OnBeginDrag(e);
        std::vector<int> types;
        // Moves are given from the start, but the box reports the change since the previous event.
        // So (4, 12) followed by (25, 0) must be reported as (4, 12) and then (21, -12).
        glm::vec2 last = e.position;
        std::vector<glm::vec2> expectedDeltas;
        for (glm::vec2 m : c.moves) {
            e.position = glm::vec2(100, 100) + m;
            box->OnDrag(e);
            types.push_back(box->type);
            expectedDeltas.push_back(e.position - last);
            EXPECT_EQ(e.position - last, box->GetOffset());
            last = e.position;
        }
        EXPECT_EQ(c.expectedFirstType, types.front());
        EXPECT_EQ(c.expectedLastType, types.back());
        EXPECT_EQ(expectedDeltas, deltas);
        // Ending the drag clears both the type and the offset, which is what lets one box serve
        // the next case undecided.
        box->OnEndDrag(e);
        EXPECT_EQ(0, box->type);
        EXPECT_EQ(glm::vec2(0, 0), box->GetOffset());
    }
}

TEST_F(DragHelpersTest, AHoldButtonTellsAHoldFromAClick) {
    auto* hold = MakeGraphic("hold")->AddComponent<UIFramework::HoldButton>();
    hold->enableDebug = true;
    std::vector<std::string> fired;
    double pressedAt = 0;
    hold->onClick.AddListener([&] {
        fired.push_back("click at " +
                        std::to_string(std::lround((engine::Time::UnscaledTime() - pressedAt) * 100)));
    });
    hold->onHoldClick.AddListener([&] {
        fired.push_back("hold at " +
                        std::to_string(std::lround((engine::Time::UnscaledTime() - pressedAt) * 100)));
    });
    engine::LogCapture log;
    engine::Time::SetTimeScale(0.0);  // the hold counts real time
    // The first round is held past the limit and the second is let go before it. The expected list
    // has one entry per round, so the release that follows a completed hold must not count as a
    // click as well.
    for (double seconds : {2.4, 1.3}) {
        engine::Input::PressNextFrame({40, 40});
        // The queued press takes effect in the next frame, whose clock reads 0.01 s later than
        // now.
        pressedAt = engine::Time::UnscaledTime() + 0.01;
        // Adding 0.5 rounds to the nearest frame. A product such as 2.4 * 100 may come out just
        // below 240, and the cast alone would then drop a frame. With 130 frames run, the release
        // lands in frame 131, which is 1.30 s after the press frame.
        Frames(static_cast<int>(seconds * 100 + 0.5));
        engine::Input::ReleaseNextFrame();
        Frames(1);
    }
    // The press frame counts: the hold comes in the first frame past 2 s.
    EXPECT_EQ((std::vector<std::string>{"hold at 200", "click at 130"}), fired);
    EXPECT_TRUE(log.Contains("Hold click") && log.Contains("Normal click") && log.Contains("OnPointerUp"));
}

// The helpers that look through the page camera: rectangles in the page root's normal layer, and screen
// points found through the camera.
class PageCameraHelpersTest : public DragHelpersTest {
  protected:
    PageCameraHelpersTest() {
        root = NR::PageRoot::Instance();
        camera = root->uiCamera.Get();
        layer = root->normalRoot.Get();
    }
    // Falls back to the page root's normal layer when no parent is given.
    Node* Rect(const char* name, glm::vec2 centre, Node* parent = nullptr) {
        return MakeGraphic(name, parent != nullptr ? parent : layer, centre, {100, 100});
    }
    // Goes through the camera, so that tests press where a node is seen instead of assuming that
    // layout units are screen pixels. The depth is dropped, since the pointer has only two
    // coordinates.
    glm::vec2 ScreenOf(const Node* node) const {
        const glm::vec3 s = camera->WorldToScreenPoint(node->GetTransform().Position());
        return {s.x, s.y};
    }

    NR::PageRoot* root = nullptr;
    engine::Camera* camera = nullptr;
    Node* layer = nullptr;
};

TEST_F(PageCameraHelpersTest, DroppingASlotOnAnotherSwapsThemAndEmptySpaceSendsItBack) {
    Node* box = RectTransform::CreateNode("slots", layer);
    auto* manager = box->AddComponent<NR::DragExchangeManager>();
    std::vector<NR::DragExchange*> slots;
    for (int i = 1; i <= 5; ++i) {
        // Centres at -150, 0, 150, 300 and 450. The slots are 100 wide, which leaves gaps of 50
        // between them.
        slots.push_back(Rect(("slot" + std::to_string(i)).c_str(), {-300.0f + 150.0f * i, 0}, box)
                            ->AddComponent<NR::DragExchange>());
        slots.back()->index = i;
    }
    std::vector<std::pair<int, int>> exchanges;
    // The callback is set on the first slot alone, the one that is dragged in both parts of the
    // test.
    slots[0]->SetExchangedAction([&](int from, int to) { exchanges.emplace_back(from, to); });
    Frames(1);  // start
    // The slots know their manager once the first frame has run, and the drags below depend on it.
    ASSERT_EQ(manager, slots[0]->dragMgr());
    auto anchored = [](NR::DragExchange* s) { return RectTransform::Of(s->GetNode())->AnchoredPosition(); };
    // Taken before the drag, because the two slots trade places and these values are then the
    // targets for each other.
    const glm::vec2 first = anchored(slots[0]), fourth = anchored(slots[3]);

    // Both screen points are read before anything moves.
    const glm::vec2 from = ScreenOf(slots[0]->GetNode()), to = ScreenOf(slots[3]->GetNode());
    // The midpoint lies at 75, in the gap between the second and third slots. The release point is
    // over the fourth slot, and that is the one exchanged.
    DragThrough({from, from + (to - from) * 0.5f, to});
    EXPECT_EQ(nullptr, manager->draging());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 4}}), exchanges);
    // The indexes are swapped at the release, while the slots themselves still have to travel to
    // their new places.
    EXPECT_EQ(4, slots[0]->index);
    EXPECT_EQ(1, slots[3]->index);
    // 15 frames are 0.15 s, in the middle of the movement. The 20 after them bring it to 0.35 s,
    // by which time both slots must have arrived.
    Frames(15);
    EXPECT_NE(fourth, anchored(slots[0])) << "still moving at 0.15 s";
    Frames(20);
    EXPECT_NEAR(0, glm::distance(fourth, anchored(slots[0])), 0.01f);
    EXPECT_NEAR(0, glm::distance(first, anchored(slots[3])), 0.01f);

    // Now at the fourth place; dropped where no slot is, it goes back there.
    const glm::vec2 start = ScreenOf(slots[0]->GetNode());
    // The point 300 px above the row has no slot under it.
    DragThrough({start, start + glm::vec2(0, 300)});
    Frames(35);
    // Still the one exchange from before: going back to its own place isn't reported.
    EXPECT_EQ(1u, exchanges.size());
    EXPECT_NEAR(0, glm::distance(fourth, anchored(slots[0])), 0.01f);
}

TEST_F(PageCameraHelpersTest, ADraggedItemReportsItsDistancesToTheDropBoxItemsAndComesBack) {
    Node* boxNode = RectTransform::CreateNode("box", layer);
    std::vector<Node*> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(Rect(("item" + std::to_string(i)).c_str(), {-200.0f + 200.0f * i, 0}, boxNode));
    for (Node* item : items) item->AddComponent<NR::DragUI>();
    boxNode->AddComponent<NR::DropBox>();
    // Its parent is the layer itself, so there is no drop box above it.
    Node* loose = Rect("loose", {0, 250});
    auto* lonely = loose->AddComponent<NR::DragUI>();
    Frames(1);  // start

    auto* dragged = items[0]->GetComponent<NR::DragUI>();
    std::vector<float> distances;
    // No reported index is negative here, so -1 means that the callback hasn't run.
    int reported = -1;
    dragged->SetDragEndCallBack([&](std::vector<float> d, int index) {
        distances = std::move(d);
        reported = index;
    });
    const glm::vec3 startWorld = items[0]->GetTransform().Position();
    const glm::vec2 from = ScreenOf(items[0]), to = ScreenOf(items[2]);
    DragThrough({from, from + (to - from) * 0.5f, to});
    ASSERT_EQ(3u, distances.size());
    // Measured in world units, because the camera's canvas may scale the 200 units set above. The
    // item is back in its place by now, so this is the distance between two neighbours at rest.
    const float spacing =
        glm::distance(items[0]->GetTransform().Position(), items[1]->GetTransform().Position());
    // The item was let go over the third one. Its own starting place is then two spacings away,
    // the second item one and the third none.
    EXPECT_NEAR(2 * spacing, distances[0], 0.01f * spacing);
    EXPECT_NEAR(spacing, distances[1], 0.01f * spacing);
    EXPECT_NEAR(0, distances[2], 0.01f * spacing);
    // The index is that of the dragged item, although the third item was the nearest.
    EXPECT_EQ(0, reported);
    EXPECT_EQ(startWorld, items[0]->GetTransform().Position());
    // Its order among its siblings must be restored as well as its position, since the indexes of
    // the whole box depend on it.
    EXPECT_EQ(0, items[0]->GetTransform().SiblingIndex());

    // Closed, it gets no drag at all; without a drop box it never drags.
    dragged->Close();
    reported = -1;
    DragThrough({from, to});
    EXPECT_EQ(-1, reported);
    EXPECT_FALSE(dragged->Enabled());
    EXPECT_FALSE(lonely->Interactabel());
    const glm::vec3 looseStart = loose->GetTransform().Position();
    const glm::vec2 looseAt = ScreenOf(loose);
    // The press and the move are sent separately so that the position can be read in mid-drag.
    // After a release, an item that had moved might already be back.
    PointerAt(looseAt, true, false);
    PointerAt(looseAt + glm::vec2(0, 100), false, false);
    EXPECT_EQ(looseStart, loose->GetTransform().Position());
    PointerAt(looseAt + glm::vec2(0, 100), false, true);
}

TEST_F(PageCameraHelpersTest, BlockAreasFireForPressesOutsideThemLastAddedFirstAndAnswerIsBlocked) {
    // The areas are looked up with the help of the page manager, so the facade has to be running
    // before any check. The last lines of the test show the answer without it.
    QVFacade::Install<NR::PageManager>();
    QVFacade::Init();
    ASSERT_NE(nullptr, QVFacade::PageMgr());
    Node* a = Rect("A", {-200, 0});
    Node* b = Rect("B", {200, 0});
    auto* area = Node::Create("blocks")->AddComponent<NR::BlockClickArea>();
    std::vector<std::string> fired;
    area->SetBlockArea(a, [&] { fired.push_back("A"); });
    area->SetBlockArea(b, [&] { fired.push_back("first B"); });
    // A second call for the same node replaces its callback: the count stays at two and "first B"
    // is never heard.
    area->SetBlockArea(b, [&] { fired.push_back("B"); });
    EXPECT_EQ(2u, area->blockers.size());

    engine::Input::PressNextFrame(ScreenOf(a));
    Frames(1);
    // The press is inside A and outside B, so only B's callback fires.
    EXPECT_EQ(std::vector<std::string>{"B"}, fired);
    EXPECT_TRUE(area->IsBlocked(ScreenOf(a)));
    EXPECT_TRUE(area->IsBlocked(ScreenOf(b)));
    EXPECT_FALSE(area->IsBlocked(ScreenOf(a) + glm::vec2(0, 400)));

    // Outside both, last added first; a callback may remove blockers under way.
    fired.clear();
    // Replaces B's callback with one that removes B while the presses are being handed out. A
    // still has to get its turn after that.
    area->SetBlockArea(b, [&] {
        fired.push_back("B");
        area->RemoveBlockArea(b);
    });
    // Only a new press fires the callbacks, so the one still held must be let go first.
    engine::Input::ReleaseNextFrame();
    Frames(1);
    engine::Input::PressNextFrame(ScreenOf(a) + glm::vec2(0, 400));
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), fired);
    EXPECT_EQ(1u, area->blockers.size());
    Frames(3);  // a held button presses nothing new
    EXPECT_EQ(2u, fired.size());

    // A's blocker is still registered and the point is inside it, yet without a page manager the
    // answer is false.
    QVFacade::UnInit();
    EXPECT_FALSE(area->IsBlocked(ScreenOf(a))) << "no page manager";
}

TEST_F(DragHelpersTest, ButtonAnimationPlaysInAndOutOneStatePerFrameAndNothingWhenNotInteractable) {
    Node* node = MakeGraphic("button");
    // This red and the node's untouched scale are the looks that disabling the component must
    // bring back at the end.
    node->AddComponent<engine::Image>()->SetColor({1, 0, 0, 1});
    auto* animator = node->AddComponent<engine::Animator>();
    auto* button = node->AddComponent<engine::Button>();
    auto* anim = node->AddComponent<NR::ButtomAnim>();
    auto stateIs = [&](const char* name) {
        return animator->GetCurrentAnimatorStateInfo(0).fullPathHash == engine::Animator::StringToHash(name);
    };
    engine::PointerEventData e = EventAt({40, 40});
    // Gives the components their start before they receive events.
    Frames(1);
    anim->OnPointerEnter(e);
    anim->OnPointerDown(e);
    EXPECT_TRUE(stateIs("button_in"));
    anim->OnPointerExit(e);  // leaving while pressed changes nothing
    EXPECT_TRUE(stateIs("button_in"));
    anim->OnPointerUp(e);  // in the same frame: waits for the next one
    EXPECT_TRUE(stateIs("button_in"));
    Frames(1);
    EXPECT_TRUE(stateIs("button_out"));
    EXPECT_EQ(NR::ButtomAnim::ButtonState::idle, anim->state);

    // The events below must be ignored: the animator keeps the "button_out" state it was left in,
    // and the component stays idle.
    button->interactable = false;
    Frames(1);
    anim->OnPointerEnter(e);
    anim->OnPointerDown(e);
    Frames(1);
    EXPECT_TRUE(stateIs("button_out"));
    EXPECT_EQ(NR::ButtomAnim::ButtonState::idle, anim->state);

    // Stands for what a half-played animation could leave behind. Disabling must undo it in the
    // same call, with no frame in between.
    node->GetTransform().SetLocalScale({1.2f, 1.2f, 1});
    node->GetComponent<engine::Image>()->SetColor({0, 0, 1, 1});
    anim->SetEnabled(false);
    EXPECT_EQ(glm::vec3(1, 1, 1), node->GetTransform().LocalScale());
    EXPECT_EQ(glm::vec4(1, 0, 0, 1), node->GetComponent<engine::Image>()->Color());
}

}  // namespace
}  // namespace QV::test
