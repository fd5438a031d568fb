// Activating and deactivating trees: every node's effective state, and moments that change the tree while the
// activation walks it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Notes enable and disable, and runs a hook inside its enable moment.
class Hook : public Component {
  public:
    Hook(std::vector<std::string>* out, std::string tag) : out_(out), tag_(std::move(tag)) {}
    void OnEnable() override {
        out_->push_back(tag_ + ":enable");
        if (onEnable) {
            auto run = std::move(onEnable);  // once
            run();
        }
    }
    void OnDisable() override { out_->push_back(tag_ + ":disable"); }
    void OnDestroy() override { out_->push_back(tag_ + ":destroy"); }
    std::function<void()> onEnable;

  private:
    std::vector<std::string>* out_;
    std::string tag_;
};

// What the flag must be: the node and every ancestor active.
bool Expected(const Node* node) {
    for (const Node* n = node; n != nullptr; n = n->Parent())
        if (!n->ActiveSelf()) return false;
    return true;
}

void ExpectConsistent(const Node* node) {
    EXPECT_EQ(Expected(node), node->ActiveInHierarchy()) << node->Name();
    for (const Node* child : node->Children()) ExpectConsistent(child);
}

class ActivationTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    std::vector<std::string> journal;
    Player player;
};

TEST_F(ActivationTest, EveryNodeFollowsItsAncestorsThroughToggles) {
    // Bare leaves, bare inner nodes, a switched-off inner node and a node with a component, mixed.
    Node* root = Node::Create("root");
    std::vector<Node*> nodes{root};
    for (int i = 0; i < 4; ++i) {
        Node* inner = Node::Create("inner" + std::to_string(i), root);
        nodes.push_back(inner);
        for (int j = 0; j < 3; ++j)
            nodes.push_back(Node::Create("leaf" + std::to_string(i) + std::to_string(j), inner));
    }
    nodes[5]->SetActive(false);  // inner1: its leaves stay off whatever the root does
    nodes[8]->AddComponent<Hook>(&journal, "leaf12");
    Node* deep = Node::Create("deep", nodes[2]);  // below leaf00, so leaf00 is no longer a leaf

    struct Step {
        Node* node;
        bool active;
    };
    const Step steps[] = {{root, false}, {nodes[5], true}, {root, true}, {nodes[2], false},
                          {root, false}, {nodes[2], true}, {root, true}, {nodes[5], false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.node->Name() + (step.active ? " on" : " off"));
        step.node->SetActive(step.active);
        ExpectConsistent(root);
    }
    EXPECT_TRUE(deep->ActiveInHierarchy());
    // leaf12 sits under inner1: on only while inner1 and the root both are.
    EXPECT_EQ(
        (std::vector<std::string>{"leaf12:enable", "leaf12:disable", "leaf12:enable", "leaf12:disable"}),
        journal);
}

TEST_F(ActivationTest, MomentsMayDestroyMoveAndAddWhileTheWalkRuns) {
    Node* elsewhere = Node::Create("elsewhere");
    elsewhere->SetActive(false);
    Node* parent = Node::Create("parent");
    parent->SetActive(false);
    Node* a = Node::Create("a", parent);
    Node* b = Node::Create("b", parent);
    Node* c = Node::Create("c", parent);
    Node* d = Node::Create("d", parent);
    auto* first = a->AddComponent<Hook>(&journal, "a1");
    auto* second = a->AddComponent<Hook>(&journal, "a2");
    b->AddComponent<Hook>(&journal, "b");
    Node::Create("b-child", b)->AddComponent<Hook>(&journal, "b-child");
    c->AddComponent<Hook>(&journal, "c");
    d->AddComponent<Hook>(&journal, "d");
    Node* added = nullptr;
    first->onEnable = [&] {
        DestroyImmediate(second);  // a later component of the same node
        DestroyImmediate(b);       // a later sibling, with a child
        c->SetParent(elsewhere);   // a later sibling, moved under an inactive root
        added = Node::Create("added", parent);
        added->AddComponent<Hook>(&journal, "added");
    };

    parent->SetActive(true);

    EXPECT_EQ((std::vector<std::string>{"a1:enable", "added:enable", "d:enable"}), journal);
    ASSERT_NE(nullptr, added);
    EXPECT_TRUE(added->ActiveInHierarchy());
    EXPECT_FALSE(c->ActiveInHierarchy());
    ExpectConsistent(parent);
    ExpectConsistent(elsewhere);
    EXPECT_EQ((std::vector<Node*>{a, d, added}),
              std::vector<Node*>(parent->Children().begin(), parent->Children().end()));

    journal.clear();
    parent->SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"a1:disable", "d:disable", "added:disable"}), journal);
}

TEST_F(ActivationTest, ASubtreeWhoseStateDoesNotChangeRunsNoMoments) {
    Node* root = Node::Create("root");
    Node* off = Node::Create("off", root);
    off->SetActive(false);
    Node::Create("below", off)->AddComponent<Hook>(&journal, "below");
    root->AddComponent<Hook>(&journal, "root");
    journal.clear();
    root->SetActive(false);
    root->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"root:disable", "root:enable"}), journal);
}

}  // namespace
}  // namespace engine
