/*
 * Checks that a listener component passes pointer, drag, selection, scroll, visibility and
 * destruction events on to its callback fields. Most sequences are checked by filling those fields
 * with recorders that append their names to a list in the fixture, which is then compared as a
 * whole. Tests that need counts or a callback with its own behaviour set single fields instead.
 * The recorders write into the fixture, so it destroys the world's objects before its own members
 * go.
 */
#include "widgets/input/EventTriggerListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "widgets/tests/input/PointerFixture.h"

namespace QV::test {
namespace {

using NR::EventTriggerListener;

class EventTriggerListenerTest : public PointerFixture {
  protected:
    // The callbacks point into the test: the objects go before it does.
    ~EventTriggerListenerTest() override { engine::World::Current().DestroyAll(); }

    // Every callback of the listener appends its name (once per call) to calls.
    EventTriggerListener* Listen(engine::Node* node) {
        // Returns the listener already on the node if there is one, so a test may place a derived
        // listener first and have it filled here.
        EventTriggerListener* l = EventTriggerListener::Get(node);
        // These helpers differ only in the argument type that the field hands over. The name is
        // kept as a pointer, which stays valid because string literals are passed.
        auto pointer = [this](const char* name) {
            return [this, name](engine::Node* n, engine::PointerEventData&) { Record(n, name); };
        };
        auto plain = [this](const char* name) { return [this, name](engine::Node* n) { Record(n, name); }; };
        auto base = [this](const char* name) {
            return [this, name](engine::Node* n, engine::BaseEventData&) { Record(n, name); };
        };
        l->onClick = pointer("onClick");
        l->onDown = pointer("onDown");
        l->onEnter = plain("onEnter");
        l->onExit = plain("onExit");
        l->onUp = plain("onUp");
        l->onSelect = base("onSelect");
        l->onUpdateSelect = base("onUpdateSelect");
        l->onDeSelect = base("onDeSelect");
        l->onDragBegin = pointer("onDragBegin");
        l->onDrag = pointer("onDrag");
        l->onDragEnd = pointer("onDragEnd");
        l->onDrop = pointer("onDrop");
        l->onScroll = pointer("onScroll");
        l->onMove = [this](engine::Node* n, engine::AxisEventData&) { Record(n, "onMove"); };
        l->onBecameInvisible = plain("onBecameInvisible");
        l->onBecameVisible = plain("onBecameVisible");
        l->onDestroy = plain("onDestroy");
        l->onCustom = plain("onCustom");
        // Record compares against this single node, so only one listened object can be checked at
        // a time.
        owner = node;
        return l;
    }
    void Record(engine::Node* n, const char* name) {
        EXPECT_EQ(owner, n) << name << ": the first argument is the listener's object";
        // Repeated drags collapse into one entry, so sequences read the same for any number of moves.
        if (!calls.empty() && calls.back() == name && calls.back() == "onDrag") return;
        calls.emplace_back(name);
    }

    engine::Node* owner = nullptr;
    std::vector<std::string> calls;
};

TEST_F(EventTriggerListenerTest, APressInPlaceIsDownUpClickAndADragIsNoClick) {
    struct Case {
        const char* what;
        glm::vec2 to;
        int steps;
        std::vector<std::string> expected;
    };
    // Zero steps make a press and release on the spot, and 3 steps to (70, 40) are moves of 10 px.
    // In the third case the pointer ends outside the item, which still hears the release and the
    // end of the drag but gets no drop. In neither drag does a click follow.
    const Case cases[] = {
        {"in place", {40, 40}, 0, {"onDown", "onUp", "onClick"}},
        {"drag released over it",
         {70, 40},
         3,
         {"onDown", "onDragBegin", "onDrag", "onUp", "onDrop", "onDragEnd"}},
        {"drag released outside",
         {300, 40},
         4,
         {"onDown", "onDragBegin", "onDrag", "onExit", "onUp", "onDragEnd"}},
    };
    Listen(MakeGraphic("item"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the pointer onto the item before the list is cleared, because the previous case
        // may have left it elsewhere.
        MoveTo({40, 40});
        calls.clear();
        DragAlong({40, 40}, c.to, c.steps);
        std::vector<std::string> seen;
        // Whether the item is entered depends on where the pointer was before, so that event is
        // left out of the comparison.
        for (const std::string& s : calls)
            if (s != "onEnter") seen.push_back(s);
        // A drag released outside leaves the object; only the order of its own events matters here.
        std::erase(seen, std::string("onExit"));
        std::vector<std::string> expected = c.expected;
        std::erase(expected, std::string("onExit"));
        EXPECT_EQ(expected, seen);
        EXPECT_FALSE(EventTriggerListener::Get(owner)->IsDrag());
    }
}

TEST_F(EventTriggerListenerTest, ADragCallsDragOncePerMove) {
    // Counts with its own callback, because Record would collapse repeated drags into one entry.
    EventTriggerListener* l = EventTriggerListener::Get(MakeGraphic("item"));
    int drags = 0;
    bool draggingInside = false;
    l->onDrag = [&](engine::Node*, engine::PointerEventData&) {
        ++drags;
        // Read inside the callback, since the flag is false again once the drag is over.
        draggingInside = l->IsDrag();
    };
    DragAlong({40, 40}, {80, 40}, 4);  // the first move (10 px) begins the drag and drags
    EXPECT_EQ(4, drags);
    EXPECT_TRUE(draggingInside);
}

TEST_F(EventTriggerListenerTest, GetGivesOneListenerPerObject) {
    engine::Node* node = engine::Node::Create("plain");
    EventTriggerListener* first = EventTriggerListener::Get(node);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, EventTriggerListener::Get(node));
    EXPECT_EQ(1u, node->GetComponents<EventTriggerListener>().size());
    // A null node gives null back and not a failure.
    EXPECT_EQ(nullptr, EventTriggerListener::Get(nullptr));
}

// Reads the fields as they are when the destruction step has run, before the engine frees the component.
struct AfterDestroy {
    // Starts as true, so the test fails if the destruction step never runs.
    bool anyCallbackSet = true;
    int parameter = 0;
};
class WatchedListener : public EventTriggerListener {
  public:
    // The results go through a pointer because the component is gone when the test looks at them.
    // The target must therefore outlive it.
    explicit WatchedListener(AfterDestroy* out) : out_(out) {}
    void OnDestroy() override {
        // The base step runs first: it calls the onDestroy callback and then empties the fields,
        // and that outcome is what is read next.
        EventTriggerListener::OnDestroy();
        out_->anyCallbackSet = onClick || onDown || onEnter || onExit || onUp || onSelect || onUpdateSelect ||
                               onDeSelect || onDragBegin || onDrag || onDragEnd || onDrop || onScroll ||
                               onMove || onBecameInvisible || onBecameVisible || onDestroy || onCustom;
        // This cast throws if the parameter has been emptied or holds something other than an int.
        out_->parameter = std::any_cast<int>(parameter);
    }

  private:
    AfterDestroy* out_;
};

TEST_F(EventTriggerListenerTest, DestructionCallsOnDestroyOnceAndEmptiesEveryCallbackButKeepsTheParameter) {
    engine::Node* node = MakeGraphic("item");
    AfterDestroy after;
    auto* watched = node->AddComponent<WatchedListener>(&after);
    EXPECT_EQ(watched, Listen(node));  // Get finds the placed listener
    watched->parameter = 42;
    engine::Destroy(watched);
    // The frame gives the requested destruction its turn before the results are read.
    player.RunFrame(0.02);
    std::erase(calls, std::string("onEnter"));  // the frame's pointer rests on the item's corner
    EXPECT_EQ(std::vector<std::string>{"onDestroy"}, calls);
    EXPECT_FALSE(after.anyCallbackSet);
    EXPECT_EQ(42, after.parameter);
}

TEST_F(EventTriggerListenerTest, SelectionScrollCustomAndVisibilityReachTheirCallbacks) {
    engine::Node* node = MakeGraphic("item");
    Listen(node);
    auto* renderer = node->AddComponent<engine::Renderer>();
    system->SetSelectedGameObject(node);
    player.RunFrame(0.02);  // the selection's per-frame event
    // Sent while the node is still selected, because move events go to the selected object. After
    // the next line it would hear nothing.
    system->Move({1, 0});
    system->SetSelectedGameObject(nullptr);
    // The last pair is the scroll amount, with the pointer over the item and no button pressed or
    // released.
    system->ProcessPointer({{40, 40}, false, false, {0, 1}});
    EventTriggerListener::Get(node)->OnCustom();
    renderer->SetVisible(true);
    renderer->SetVisible(true);  // no change, no moment
    renderer->SetVisible(false);
    std::erase(calls, std::string("onEnter"));
    EXPECT_EQ((std::vector<std::string>{"onSelect", "onUpdateSelect", "onMove", "onDeSelect", "onScroll",
                                        "onCustom", "onBecameVisible", "onBecameInvisible"}),
              calls);
}

TEST_F(EventTriggerListenerTest, ACallbackMayReplaceItselfWhileItRuns) {
    EventTriggerListener* l = EventTriggerListener::Get(MakeGraphic("item"));
    int first = 0, second = 0;
    l->onDown = [&, l](engine::Node*, engine::PointerEventData&) {
        ++first;
        // The assignment overwrites the stored callback while its body is still running, so the
        // listener must not rely on the field during the call. The first press counts in the old
        // callback and the second in the new one.
        l->onDown = [&](engine::Node*, engine::PointerEventData&) { ++second; };
    };
    Press({40, 40});
    Release({40, 40});
    Press({40, 40});
    Release({40, 40});
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, second);
}

}  // namespace
}  // namespace QV::test
