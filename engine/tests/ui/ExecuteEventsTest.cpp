/*
 * Checks how a pointer event sent to a node reaches the handler components on it, how it climbs to
 * a parent when asked to, and how selection changes are announced. A caller names the event by a
 * pointer to an interface's member function, which also decides the interface looked for. The test
 * components append a tagged line to one list at namespace scope, so comparing that list proves
 * both who was reached and in what order. Because the list outlives a single test, the fixture
 * empties it on construction, and tests with several stages empty it again between them.
 */
#include "engine/ui/events/ExecuteEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/events/EventHandlers.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {
namespace {

std::vector<std::string> calls;

// Component comes first here, so the two handler interfaces lie further inside the object. Calling
// one therefore needs a proper cast from Component, which shifts the pointer.
class Clicks : public Component, public IPointerClickHandler, public IPointerDownHandler {
  public:
    explicit Clicks(std::string tag) : tag_(std::move(tag)) {}
    void OnPointerClick(PointerEventData&) override {
        // The call is recorded before the two hooks run, so it shows in the list even when the
        // handler goes on to throw. An unset `then` must be tested, as calling an empty
        // std::function throws by itself.
        calls.push_back(tag_ + " click");
        if (then) then();
        if (throws) throw std::runtime_error("listener broke");
    }
    void OnPointerDown(PointerEventData&) override { calls.push_back(tag_ + " down"); }
    bool throws = false;
    std::function<void()> then;

  private:
    std::string tag_;
};

// Takes presses only, its handler base first: it sits elsewhere in this type than in Clicks.
class Presses : public IPointerDownHandler, public Component {
  public:
    void OnPointerDown(PointerEventData&) override { calls.push_back("presses down"); }
};

class ExecuteEventsTest : public testing::Test {
  protected:
    ExecuteEventsTest() { calls.clear(); }
    // Members are built in declaration order: the player exists before the node is created, and
    // `system` is set before `data` takes it. Moving `data` up would hand it an uninitialised
    // pointer.
    Player player;
    EventSystem* system = Node::Create("events")->AddComponent<EventSystem>();
    PointerEventData data{system};
};

TEST_F(ExecuteEventsTest, ExecuteReachesOnlyTheObjectsOwnLiveHandlers) {
    Node* parent = Node::Create("parent");
    parent->AddComponent<Clicks>("parent");
    Node* child = Node::Create("child", parent);
    child->AddComponent<Clicks>("first");
    // The disabled handler sits between two live ones, so a dispatch that stopped at it instead of
    // passing over it would lose "second click".
    child->AddComponent<Clicks>("disabled")->SetEnabled(false);
    child->AddComponent<Clicks>("second");
    // Has a live handler of its own; its absence from the list shows that events do not travel
    // down to children.
    Node::Create("grandchild", child)->AddComponent<Clicks>("grandchild");

    EXPECT_TRUE(ExecuteEvents::Execute(child, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"first click", "second click"}), calls);

    calls.clear();
    Node* bare = Node::Create("bare", parent);
    EXPECT_FALSE(ExecuteEvents::Execute(bare, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_TRUE(calls.empty()) << "no parent is searched";

    // The components on the child stay enabled; the inactive node alone is enough to refuse the
    // event.
    child->SetActive(false);
    EXPECT_FALSE(ExecuteEvents::Execute(child, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_TRUE(calls.empty()) << "an inactive object takes nothing";
    EXPECT_FALSE(ExecuteEvents::Execute(nullptr, data, &IPointerClickHandler::OnPointerClick));
}

TEST_F(ExecuteEventsTest, AHandlerEndingAnotherOfItsObjectSkipsItAndALoneThrowingHandlerIsLogged) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because none of the lambdas below captures anything.
        void (*end)(Clicks& other);
    };
    const Case cases[] = {
        {"destroyed", [](Clicks& other) { DestroyImmediate(&other); }},
        {"disabled", [](Clicks& other) { other.SetEnabled(false); }},
        {"its object deactivated", [](Clicks& other) { other.GetNode()->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        Node* node = Node::Create("node");
        Clicks* first = node->AddComponent<Clicks>("first");
        Clicks* second = node->AddComponent<Clicks>("second");
        // The second handler is ended from inside the first one's call, when dispatch is already
        // under way. Whether a handler is live must therefore be judged right before its own turn:
        // a list of targets checked once at the start would still call the second, which in the
        // first case no longer exists.
        first->then = [second, &c] { c.end(*second); };
        EXPECT_TRUE(ExecuteEvents::Execute(node, data, &IPointerClickHandler::OnPointerClick));
        EXPECT_EQ((std::vector<std::string>{"first click"}), calls);
        DestroyImmediate(node);
    }

    calls.clear();
    LogCapture log;
    Node* alone = Node::Create("alone");
    // No other handler follows this one, so the true result below can come only from the handler
    // that threw: having been called counts, even if it failed.
    alone->AddComponent<Clicks>("alone")->throws = true;
    EXPECT_TRUE(ExecuteEvents::Execute(alone, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"alone click"}), calls);
    EXPECT_TRUE(log.Contains(LogType::Exception, "listener broke"));
}

TEST_F(ExecuteEventsTest, HandlersAtDifferentPlacesInTheirTypesAreEachReachedInTurn) {
    Node* clicks = Node::Create("clicks");
    clicks->AddComponent<Clicks>("clicks");
    Node* presses = Node::Create("presses");
    presses->AddComponent<Presses>();
    Node* both = Node::Create("both");
    both->AddComponent<Presses>();
    both->AddComponent<Clicks>("both");
    // The second round sends the same events to the same types again, so what the first round
    // found for a type must still hold when it is met again. In between, CanHandle asks about an
    // interface that Presses lacks.
    for (int round = 0; round < 2; ++round) {
        for (Node* node : {clicks, presses, both})
            EXPECT_TRUE(ExecuteEvents::Execute(node, data, &IPointerDownHandler::OnPointerDown));
        EXPECT_FALSE(ExecuteEvents::CanHandle<IPointerClickHandler>(presses));
    }
    // One round gives four lines from three nodes: `both` answers twice, in the order its
    // components were added. Two rounds make eight.
    const std::vector<std::string> once{"clicks down", "presses down", "presses down", "both down"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, calls);
}

TEST_F(ExecuteEventsTest, ExecuteHierarchyGoesUpToTheNearestObjectWithALiveHandler) {
    Node* top = Node::Create("top");
    top->AddComponent<Clicks>("top");
    Node* middle = Node::Create("middle", top);
    Clicks* middleClicks = middle->AddComponent<Clicks>("middle");
    Node* leaf = Node::Create("leaf", middle);

    EXPECT_EQ(middle, ExecuteEvents::ExecuteHierarchy(leaf, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"middle click"}), calls);

    calls.clear();
    // The middle node stays active, but its one handler is now off, so it counts as having none
    // and the search goes on to the top.
    middleClicks->SetEnabled(false);
    EXPECT_EQ(top, ExecuteEvents::ExecuteHierarchy(leaf, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"top click"}), calls);
    // Nothing from the leaf up to the root takes drags, so the search ends with null.
    EXPECT_EQ(nullptr, ExecuteEvents::GetEventHandler<IDragHandler>(leaf));
}

TEST_F(ExecuteEventsTest, AThrowingHandlerIsLoggedAndTheNextStillRuns) {
    LogCapture log;
    Node* node = Node::Create("node");
    node->AddComponent<Clicks>("first")->throws = true;
    node->AddComponent<Clicks>("second");
    EXPECT_TRUE(ExecuteEvents::Execute(node, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"first click", "second click"}), calls);
    EXPECT_TRUE(log.Contains(LogType::Exception, "listener broke"));
}

TEST_F(ExecuteEventsTest, AButtonClicksThroughItsHandlerUnlessAGroupAboveTakesInteractionAway) {
    struct Case {
        const char* what;
        PointerButton button;
        bool groupInteractable, groupEnabled, clicks;
    };
    const Case cases[] = {
        {"primary button", PointerButton::Left, true, true, true},
        {"secondary button", PointerButton::Right, true, true, false},
        {"group not interactable", PointerButton::Left, false, true, false},
        {"disabled group", PointerButton::Left, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node* panel = Node::Create("panel");
        CanvasGroup* group = panel->AddComponent<CanvasGroup>();
        group->interactable = c.groupInteractable;
        group->SetEnabled(c.groupEnabled);
        Button* button = Node::Create("button", panel)->AddComponent<Button>();
        int clicked = 0;
        // The listener holds a reference to a local of this pass, and the button is not destroyed
        // at its end. Each case builds its own panel and button, so that no earlier button is
        // clicked again once its counter is gone.
        button->onClick.AddListener([&] { ++clicked; });
        // The event data is shared by the cases, so the button has to be set anew each time.
        data.button = c.button;
        ExecuteEvents::Execute(button->GetNode(), data, &IPointerClickHandler::OnPointerClick);
        // The counter decides rather than the result of Execute, since an event may reach the
        // button without firing onClick. In the last case the group forbids interaction but is
        // itself disabled, so it has no say and the click counts.
        EXPECT_EQ(c.clicks ? 1 : 0, clicked);
    }
}

TEST_F(ExecuteEventsTest, SelectionSendsDeselectThenSelectOnce) {
    struct Selects : Component, ISelectHandler, IDeselectHandler {
        explicit Selects(std::string tag) : tag(std::move(tag)) {}
        void OnSelect(BaseEventData& e) override {
            calls.push_back(tag + " select");
            // A change asked for while one is being sent is ignored.
            e.GetEventSystem()->SetSelectedGameObject(nullptr);
        }
        void OnDeselect(BaseEventData&) override { calls.push_back(tag + " deselect"); }
        std::string tag;
    };
    Node* a = Node::Create("a");
    a->AddComponent<Selects>("a");
    Node* b = Node::Create("b");
    b->AddComponent<Selects>("b");
    system->SetSelectedGameObject(a);
    // Selecting the node already selected sends nothing, which is why "a select" appears once
    // below.
    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(b);
    // Select handlers try to clear the selection while it is being sent; had that taken effect,
    // null would be current here instead of `b`.
    EXPECT_EQ(b, system->CurrentSelectedGameObject());
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ((std::vector<std::string>{"a select", "a deselect", "b select", "b deselect"}), calls);
    EXPECT_EQ(nullptr, system->CurrentSelectedGameObject());
}

}  // namespace
}  // namespace engine
