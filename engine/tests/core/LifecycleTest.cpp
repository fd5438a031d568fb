/*
 * Checks the order in which a player calls component moments over a frame, and what creation,
 * activation, destruction and quitting add to it. Journal components write tagged entries into one
 * shared vector, and the tests compare that vector with the expected sequence. Many tests run a
 * first frame to get past the start moments, clear the journal, and then look at the frame of
 * interest. Later tests cover hierarchy lookups and the notice sent when a subtree changes parent.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

// Records every moment it sees, in one shared journal.
class Journal : public Component {
  public:
    Journal(std::vector<std::string>* out, std::string tag) : out_(out), tag_(std::move(tag)) {}
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override {
        Note("update");
        // Runs after the note, so the update is on record even when the hook throws or adds
        // components.
        if (onUpdate) onUpdate();
    }
    void OnFixedStep() override { Note("fixed"); }
    void OnLateStep() override { Note("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
    void OnFocus(bool focused) override { Note(focused ? "focus" : "blur"); }
    void OnQuit() override { Note("quit"); }

    std::function<void()> onUpdate;

  private:
    void Note(const char* moment) { out_->push_back(tag_ + ":" + moment); }
    std::vector<std::string>* out_;
    std::string tag_;
};

Routine NoteEachFrame(std::vector<std::string>* out) {
    for (;;) {
        // Waits before writing, so starting the routine leaves no entry; the first one comes from
        // the next frame.
        co_await NextFrame{};
        out->push_back("routine");
    }
}

class LifecycleTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    std::vector<std::string> journal;  // outlives the player, whose teardown still writes moments
    // Node::Create is given no world, yet its nodes turn up in this player's world, so the player
    // has to exist before a test creates any.
    Player player;
};

TEST_F(LifecycleTest, CreationAndEnableRunInsideAdd) {
    Node* node = Node::Create("n");
    node->AddComponent<Journal>(&journal, "a");
    // No frame has run, so both moments must have come from AddComponent itself, create before
    // enable.
    EXPECT_EQ((std::vector<std::string>{"a:create", "a:enable"}), journal);
}

TEST_F(LifecycleTest, OneFrameRunsMomentsInOrder) {
    Node* old = Node::Create("old");
    auto* a = old->AddComponent<Journal>(&journal, "a");
    a->StartRoutine(NoteEachFrame(&journal));
    // This frame uses up exactly one fixed step of 0.02 s, so nothing is carried into the frame
    // measured below.
    player.RunFrame(0.02);  // a starts and updates
    Node* fresh = Node::Create("fresh");
    fresh->AddComponent<Journal>(&journal, "b");
    // Destroyed before its first frame, yet it still starts, updates and gets its late step, since
    // destruction waits for the end of the frame.
    Destroy(fresh);
    journal.clear();

    player.RunFrame(0.05);
    // Component b has no fixed entries because the fixed steps run before it has started. Within a
    // moment, a comes before b, in order of creation.
    const std::vector<std::string> expected = {
        "a:fixed",   "a:fixed",    // two steps of 0.02 s, 0.01 s carried
        "b:start",                 //
        "a:update",  "b:update",   //
        "routine",                 //
        "a:late",    "b:late",     //
        "b:disable", "b:destroy",  // deferred destruction at the end of the frame
    };
    EXPECT_EQ(expected, journal);

    journal.clear();
    player.RunFrame(0.01);  // 0.01 carried + 0.01 makes one more step
    EXPECT_EQ("a:fixed", journal.front());
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    Node* node = Node::Create("n");
    auto* a = node->AddComponent<Journal>(&journal, "a");
    bool added = false;
    a->onUpdate = [&] {
        // Adds b once only; without this guard the second frame would add another component and
        // change the expected journal.
        if (added) return;
        added = true;
        node->AddComponent<Journal>(&journal, "b");
    };
    // Two frames of 0.005 s make 0.01 s, so no fixed entry appears in either journal.
    player.RunFrame(0.005);  // below one fixed step
    // Component b is created and enabled on the spot, inside a's update, but gets neither an
    // update nor a late step until it has started in the next frame.
    EXPECT_EQ((std::vector<std::string>{"a:create", "a:enable", "a:start", "a:update", "b:create", "b:enable",
                                        "a:late"}),
              journal);
    journal.clear();
    player.RunFrame(0.005);  // below one fixed step
    EXPECT_EQ((std::vector<std::string>{"b:start", "a:update", "b:update", "a:late", "b:late"}), journal);
}

TEST_F(LifecycleTest, DestroyTakesChildrenAndEmptiesRefs) {
    Node* parent = Node::Create("parent");
    Node* child = Node::Create("child", parent);
    auto* pc = parent->AddComponent<Journal>(&journal, "p");
    auto* cc = child->AddComponent<Journal>(&journal, "c");
    // The refs turn empty once their target is gone, while the raw pointers above would dangle
    // after the second frame.
    Ref<Node> parentRef(parent), childRef(child);
    Ref<Journal> pcRef(pc), ccRef(cc);
    player.RunFrame(0.016);
    journal.clear();

    Destroy(parent);
    EXPECT_TRUE(parentRef && childRef && pcRef && ccRef) << "destruction waits for the end of the frame";
    player.RunFrame(0.016);
    EXPECT_FALSE(parentRef || childRef || pcRef || ccRef);
    // Looks at the last four entries only, since the same frame first writes the updates and late
    // steps of both components. The whole subtree is disabled before anything is destroyed, with
    // the parent ahead of the child in both passes.
    const std::vector<std::string> tail(journal.end() - 4, journal.end());
    EXPECT_EQ((std::vector<std::string>{"p:disable", "c:disable", "p:destroy", "c:destroy"}), tail);
    EXPECT_EQ(0u, player.GetWorld().NodeCount());
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndNextComponentRuns) {
    LogCapture log;
    Node* node = Node::Create("n");
    auto* a = node->AddComponent<Journal>(&journal, "a");
    node->AddComponent<Journal>(&journal, "b");
    // The exception must stay within a's update: it is logged once, and b, next in line, still
    // gets its own update in the same frame.
    a->onUpdate = [] { throw std::runtime_error("boom"); };
    player.RunFrame(0.016);
    EXPECT_TRUE(log.Contains(LogType::Exception, "boom"));
    EXPECT_EQ(1u, log.Count(LogType::Exception));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b:update"), journal.end());
}

TEST_F(LifecycleTest, InactiveNodesDeferCreationAndDisableOnDeactivate) {
    Node* parent = Node::Create("parent");
    parent->SetActive(false);
    Node* child = Node::Create("child", parent);
    // The node is active itself but its parent is not, so even the create moment is held back
    // until the parent is activated.
    child->AddComponent<Journal>(&journal, "c");
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"c:create", "c:enable"}), journal);
    // Deactivating disables at once, without waiting for a frame.
    parent->SetActive(false);
    EXPECT_EQ("c:disable", journal.back());
    player.RunFrame(0.016);
    EXPECT_EQ("c:disable", journal.back()) << "inactive components neither start nor update";
}

TEST_F(LifecycleTest, ApplicationMomentsReachLiveComponents) {
    Node::Create("n")->AddComponent<Journal>(&journal, "a");
    player.RunFrame(0.016);
    journal.clear();
    // Pause, Focus and Quit reach the component directly, with no frame in between.
    player.Pause(true);
    player.Focus(false);
    player.Quit();
    EXPECT_EQ((std::vector<std::string>{"a:pause", "a:blur", "a:quit"}), journal);
}

TEST_F(LifecycleTest, QuitAlsoReachesComponentsThatHaveNotStartedYet) {
    Node::Create("n")->AddComponent<Journal>(&journal, "a");
    player.RunFrame(0.016);
    Node* late = Node::Create("late");
    late->AddComponent<Journal>(&journal, "b");
    // Disabled after being added, so it was created but must not hear the quit. Component b,
    // enabled but not yet started, must.
    Node::Create("off")->AddComponent<Journal>(&journal, "c")->SetEnabled(false);
    journal.clear();
    player.Quit();
    EXPECT_EQ((std::vector<std::string>{"a:quit", "b:quit"}), journal);
}

TEST_F(LifecycleTest, LookupsFollowHierarchyOrder) {
    Node* root = Node::Create("root");
    Node* a = Node::Create("a", root);
    Node* b = Node::Create("b", root);
    Node* a1 = Node::Create("a1", a);
    auto* inB = b->AddComponent<Journal>(&journal, "b");
    auto* inA1 = a1->AddComponent<Journal>(&journal, "a1");
    // Node a1 lies deeper than b but under the earlier child a, so depth first order finds it
    // before b.
    EXPECT_EQ(inA1, root->GetComponentInChildren<Journal>()) << "depth first, in child order";
    // Deactivating a also hides a1 below it, so the default lookup falls through to b; passing
    // true takes inactive nodes in again.
    a->SetActive(false);
    EXPECT_EQ(inB, root->GetComponentInChildren<Journal>());
    EXPECT_EQ(inA1, root->GetComponentInChildren<Journal>(true));
    EXPECT_EQ(2u, root->GetComponentsInChildren<Journal>(true).size());
    // The search upward begins at the node itself, so b finds its own component.
    EXPECT_EQ(inB, b->GetComponentInParent<Journal>());
    EXPECT_EQ(inB, player.GetWorld().FindFirst<Journal>());
    EXPECT_EQ(b, player.GetWorld().FindNode("b"));
    EXPECT_EQ(nullptr, player.GetWorld().FindNode("a1")) << "inactive nodes are not found by name";
    // A name with slashes is followed as a path from a root.
    EXPECT_EQ(b, player.GetWorld().FindNode("root/b"));
}

class ParentWatcher : public Component, public IParentChangedHandler {
  public:
    std::vector<std::string>* out = nullptr;
    void OnTransformParentChanged() override { out->push_back(GetNode()->Name()); }
};

TEST(ParentChangedTest, TellsTheMovedSubtreeLiveHandlersInDepthFirstOrder) {
    Player player;
    std::vector<std::string> out;
    Node* moved = Node::Create("moved");
    Node* a = Node::Create("a", moved);
    Node* a1 = Node::Create("a1", a);
    Node* b = Node::Create("b", moved);
    Node* other = Node::Create("other");
    // Node a gets no watcher, to show that the walk passes through it and still reaches a1.
    for (Node* n : {moved, a1, b, other}) n->AddComponent<ParentWatcher>()->out = &out;
    b->GetComponent<ParentWatcher>()->SetEnabled(false);  // disabled: not told

    // The new parent has a watcher too but did not move, so it is not told.
    moved->SetParent(other);
    EXPECT_EQ((std::vector<std::string>{"moved", "a1"}), out);
    out.clear();
    moved->SetParent(other);  // the same parent: no move
    // Moving a to the roots tells a1 below it, while the former ancestor moved hears nothing.
    a->SetParent(nullptr);
    EXPECT_EQ((std::vector<std::string>{"a1"}), out);
}

}  // namespace
}  // namespace engine
