/*
 * Drives a button through its click event: when a click gets through, in which order the listeners
 * run, and what they may do to the event, the button or its node while they run. Click() checks
 * the button's state and then invokes onClick, whereas invoking onClick directly skips that check.
 * The list of listeners is settled when an invocation starts, so changes made by a listener show
 * up in the next one. The last test goes through the component registry, which creates a button by
 * name and reads and writes its fields as JSON.
 */
#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

class ButtonTest : public testing::Test {
  protected:
    Button* MakeButton(const char* name = "button") { return Node::Create(name)->AddComponent<Button>(); }
    Player player;
};

TEST_F(ButtonTest, ClickRunsTheListenersInOrderOnlyWhenTheButtonCanBeClicked) {
    struct Case {
        const char* what;
        bool interactable, nodeActive, enabled, runs;
    };
    // Each row after the first switches off one of the three conditions, so a failure points to
    // the condition that was ignored.
    const Case cases[] = {
        {"clickable", true, true, true, true},
        {"not interactable", false, true, true, false},
        {"inactive node", true, false, true, false},
        {"disabled", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Button* button = MakeButton();
        std::vector<int> calls;
        button->onClick.AddListener([&] { calls.push_back(1); });
        button->onClick.AddListener([&] { calls.push_back(2); });
        button->interactable = c.interactable;
        button->GetNode()->SetActive(c.nodeActive);
        button->SetEnabled(c.enabled);
        EXPECT_EQ(c.runs, button->Click());
        EXPECT_EQ((c.runs ? std::vector<int>{1, 2} : std::vector<int>{}), calls);
        // Invoking the event directly ignores the button's state.
        calls.clear();
        button->onClick.Invoke();
        EXPECT_EQ((std::vector<int>{1, 2}), calls);
    }
}

TEST_F(ButtonTest, ListenersChangedDuringAClickCountFromTheNextClick) {
    Button* button = MakeButton();
    std::vector<std::string> calls;
    // Id of the listener to be removed; 0 means there is nothing to swap, which keeps the first
    // listener from adding "third" more than once.
    int second = 0;
    button->onClick.AddListener([&] {
        calls.push_back("first");
        if (second != 0) {
            // At this point the click is already under way: "second" still runs although it has
            // just been removed, and "third" stays silent although it has just been added.
            EXPECT_TRUE(button->onClick.RemoveListener(second));
            second = 0;
            button->onClick.AddListener([&] { calls.push_back("third"); });
        }
    });
    second = button->onClick.AddListener([&] { calls.push_back("second"); });
    button->Click();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), calls);
    calls.clear();
    button->Click();
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), calls);
    // An id that was never handed out is refused with false and removes nothing.
    EXPECT_FALSE(button->onClick.RemoveListener(12345));
    button->onClick.RemoveAllListeners();
    EXPECT_EQ(0u, button->onClick.ListenerCount());
}

TEST_F(ButtonTest, ThrowingListenerIsLoggedAsAnExceptionAndTheOthersStillRun) {
    // Has to exist before the click, since it is searched afterwards for what was logged
    // meanwhile.
    LogCapture log;
    Button* button = MakeButton();
    bool after = false;
    button->onClick.AddListener([] { throw std::runtime_error("boom"); });
    button->onClick.AddListener([&] { after = true; });
    button->Click();
    EXPECT_TRUE(after);
    EXPECT_TRUE(log.Contains(LogType::Exception, "Exception in click listener: boom"));
}

TEST_F(ButtonTest, ListenerMayDeactivateOrDestroyTheButtonsNode) {
    Node* panel = Node::Create("panel");
    Button* close = Node::Create("Close", panel)->AddComponent<Button>();
    close->onClick.AddListener([panel] { panel->SetActive(false); });
    EXPECT_TRUE(close->Click());
    EXPECT_FALSE(panel->ActiveSelf());
    // The button's own node was not switched off; the inactive parent alone is enough to refuse
    // the click.
    EXPECT_FALSE(close->Click());  // now inside an inactive panel

    Button* gone = MakeButton("gone");
    // Taken before the click, because the button can't be asked for its node once it is freed. The
    // listener holds its own copy, and the Ref turns empty when the node is destroyed.
    Ref<Node> node = gone->GetNode();
    bool laterListenerRan = false;
    gone->onClick.AddListener([node] { DestroyImmediate(node.Get()); });
    gone->onClick.AddListener([&] { laterListenerRan = true; });
    gone->Click();  // the listeners of this click still run; nothing touches the freed button
    EXPECT_FALSE(node);
    EXPECT_TRUE(laterListenerRan);
}

TEST_F(ButtonTest, RegisteredAsButtonWithItsInteractableFlag) {
    RegisterEngineComponents();
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find("Button");
    ASSERT_NE(nullptr, entry);
    auto component = entry->create();
    auto* button = dynamic_cast<Button*>(component.get());
    ASSERT_NE(nullptr, button);
    // Fields are written from the button's current values, so this also pins the default: a new
    // button is interactable.
    EXPECT_EQ(R"({"interactable":true})", entry->writeFields(*button));
    std::string error;
    ASSERT_TRUE(entry->readFields(R"({"interactable":false})", *button, &error)) << error;
    EXPECT_FALSE(button->interactable);
}

}  // namespace
}  // namespace engine
