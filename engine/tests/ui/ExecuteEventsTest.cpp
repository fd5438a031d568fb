#include "engine/ui/events/ExecuteEvents.h"

#include <gtest/gtest.h>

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

class Clicks : public Component, public IPointerClickHandler, public IPointerDownHandler {
  public:
    explicit Clicks(std::string tag) : tag_(std::move(tag)) {}
    void OnPointerClick(PointerEventData&) override {
        calls.push_back(tag_ + " click");
        if (throws) throw std::runtime_error("listener broke");
    }
    void OnPointerDown(PointerEventData&) override { calls.push_back(tag_ + " down"); }
    bool throws = false;

  private:
    std::string tag_;
};

class ExecuteEventsTest : public testing::Test {
  protected:
    ExecuteEventsTest() { calls.clear(); }
    Player player;
    EventSystem* system = Node::Create("events")->AddComponent<EventSystem>();
    PointerEventData data{system};
};

TEST_F(ExecuteEventsTest, ExecuteReachesOnlyTheObjectsOwnLiveHandlers) {
    Node* parent = Node::Create("parent");
    parent->AddComponent<Clicks>("parent");
    Node* child = Node::Create("child", parent);
    child->AddComponent<Clicks>("first");
    child->AddComponent<Clicks>("disabled")->SetEnabled(false);
    child->AddComponent<Clicks>("second");
    Node::Create("grandchild", child)->AddComponent<Clicks>("grandchild");

    EXPECT_TRUE(ExecuteEvents::Execute(child, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"first click", "second click"}), calls);

    calls.clear();
    Node* bare = Node::Create("bare", parent);
    EXPECT_FALSE(ExecuteEvents::Execute(bare, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_TRUE(calls.empty()) << "no parent is searched";

    child->SetActive(false);
    EXPECT_FALSE(ExecuteEvents::Execute(child, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_TRUE(calls.empty()) << "an inactive object takes nothing";
    EXPECT_FALSE(ExecuteEvents::Execute(nullptr, data, &IPointerClickHandler::OnPointerClick));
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
    middleClicks->SetEnabled(false);
    EXPECT_EQ(top, ExecuteEvents::ExecuteHierarchy(leaf, data, &IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"top click"}), calls);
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
        button->onClick.AddListener([&] { ++clicked; });
        data.button = c.button;
        ExecuteEvents::Execute(button->GetNode(), data, &IPointerClickHandler::OnPointerClick);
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
    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(b);
    EXPECT_EQ(b, system->CurrentSelectedGameObject());
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ((std::vector<std::string>{"a select", "a deselect", "b select", "b deselect"}), calls);
    EXPECT_EQ(nullptr, system->CurrentSelectedGameObject());
}

}  // namespace
}  // namespace engine
