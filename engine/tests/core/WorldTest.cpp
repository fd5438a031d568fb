#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

using Journal = std::vector<std::string>;

class Updater : public Component {
  public:
    Updater(Journal* out, std::string tag) : out_(out), tag_(std::move(tag)) {}
    void OnUpdate() override {
        out_->push_back(tag_);
        if (onUpdate) onUpdate();
    }
    std::function<void()> onUpdate;

  private:
    Journal* out_;
    std::string tag_;
};

// Overrides come from a base between it and Component, or are protected: both still run.
class DerivedUpdater : public Updater {
  public:
    using Updater::Updater;
};
class LateOnly : public Component {
  public:
    explicit LateOnly(Journal* out) : out_(out) {}

  protected:
    void OnLateStep() override { out_->push_back("late"); }

  private:
    Journal* out_;
};

class WorldTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    Player player;
    Journal journal;
};

TEST_F(WorldTest, MomentsReachOverridesThroughBasesAndProtectedOnes) {
    Node::Create("a")->AddComponent<DerivedUpdater>(&journal, "derived");
    Node::Create("b")->AddComponent<LateOnly>(&journal);
    player.RunFrame(0.02);
    EXPECT_EQ((Journal{"derived", "late"}), journal);
}

TEST_F(WorldTest, ComponentsDisabledOrDestroyedDuringAWalkAreSkippedAtOnce) {
    auto* a = Node::Create("a")->AddComponent<Updater>(&journal, "a");
    auto* b = Node::Create("b")->AddComponent<Updater>(&journal, "b");
    Node* c = Node::Create("c");
    c->AddComponent<Updater>(&journal, "c");
    Node::Create("d")->AddComponent<Updater>(&journal, "d");
    player.RunFrame(0.01);
    journal.clear();

    a->onUpdate = [&] {
        b->SetEnabled(false);
        DestroyImmediate(c);
        // Added during the walk: not started, so not updated this frame.
        Node::Create("e")->AddComponent<Updater>(&journal, "e");
        a->onUpdate = nullptr;
    };
    player.RunFrame(0.01);
    EXPECT_EQ((Journal{"a", "d"}), journal);

    journal.clear();
    b->SetEnabled(true);
    player.RunFrame(0.01);
    EXPECT_EQ((Journal{"a", "b", "d", "e"}), journal) << "b keeps its place when enabled again";
}

TEST_F(WorldTest, UpdateOrderSurvivesManyDestructions) {
    std::vector<Node*> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(Node::Create("n"));
        nodes.back()->AddComponent<Updater>(&journal, std::to_string(i));
    }
    player.RunFrame(0.01);
    // Destroy three of every four over several frames, so the list fills with holes and is compacted.
    Journal expected;
    for (int i = 0; i < 40; ++i) {
        if (i % 4 != 0) {
            Destroy(nodes[static_cast<size_t>(i)]);
            player.RunFrame(0.01);
        } else {
            expected.push_back(std::to_string(i));
        }
    }
    Node::Create("late")->AddComponent<Updater>(&journal, "late");
    expected.push_back("late");
    player.RunFrame(0.01);  // starts it
    journal.clear();
    player.RunFrame(0.01);
    EXPECT_EQ(expected, journal);
}

TEST_F(WorldTest, DestructionFlushedInsideAnUpdateLeavesTheWalkIntact) {
    auto* a = Node::Create("a")->AddComponent<Updater>(&journal, "a");
    Node* b = Node::Create("b");
    b->AddComponent<Updater>(&journal, "b");
    Node* c = Node::Create("c");
    c->AddComponent<Updater>(&journal, "c");
    Node::Create("d")->AddComponent<Updater>(&journal, "d");
    player.RunFrame(0.01);
    journal.clear();
    a->onUpdate = [&] {
        Destroy(b);
        Destroy(c);
        player.GetWorld().FlushDestroyed();  // enough holes to compact, but the walk is still running
        a->onUpdate = nullptr;
    };
    player.RunFrame(0.01);
    EXPECT_EQ((Journal{"a", "d"}), journal);
    journal.clear();
    player.RunFrame(0.01);
    EXPECT_EQ((Journal{"a", "d"}), journal);
}

}  // namespace
}  // namespace engine
