#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

// Overrides come from a base between it and Component, are protected or sit behind a virtual base: all run.
class DerivedUpdater : public Updater {
  public:
    using Updater::Updater;
};
// Reached only through a virtual base: the frame loop cannot cast down to it and calls through the vtable.
class ThroughVirtualBase : public virtual Component {
  public:
    explicit ThroughVirtualBase(Journal* out) : out_(out) {}
    void OnUpdate() override { out_->push_back("virtual base"); }

  private:
    Journal* out_;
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
    Node::Create("c")->AddComponent<ThroughVirtualBase>(&journal);
    player.RunFrame(0.02);
    EXPECT_EQ((Journal{"derived", "virtual base", "late"}), journal);
}

// Components come from pooled blocks by size: a block given back and taken again by a component of another
// size, an over-aligned one or one too large for the pool must never overlap another object or lose its
// alignment.
template <size_t Bytes, size_t Align>
class Payload : public Component {
  public:
    explicit Payload(unsigned char fill) { std::fill(std::begin(bytes_), std::end(bytes_), fill); }
    bool Holds(unsigned char fill) const {
        return std::all_of(std::begin(bytes_), std::end(bytes_), [&](unsigned char b) { return b == fill; });
    }
    bool Aligned() const { return reinterpret_cast<uintptr_t>(bytes_) % Align == 0; }

  private:
    alignas(Align) unsigned char bytes_[Bytes];
};

TEST_F(WorldTest, PooledComponentsOfMixedSizesKeepTheirMemoryAndAlignment) {
    using Small = Payload<8, 8>;
    using Wide = Payload<200, 8>;
    using Aligned = Payload<24, 64>;
    using Large = Payload<2000, 8>;
    std::vector<std::pair<Ref<Component>, unsigned char>> live;
    auto check = [&](Component* c, unsigned char fill) {
        if (auto* p = dynamic_cast<Small*>(c)) return p->Holds(fill) && p->Aligned();
        if (auto* p = dynamic_cast<Wide*>(c)) return p->Holds(fill) && p->Aligned();
        if (auto* p = dynamic_cast<Aligned*>(c)) return p->Holds(fill) && p->Aligned();
        if (auto* p = dynamic_cast<Large*>(c)) return p->Holds(fill) && p->Aligned();
        return false;
    };
    unsigned char fill = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            Node* node = Node::Create("n");
            ++fill;
            switch ((i + round) % 4) {
                case 0:
                    live.emplace_back(node->AddComponent<Small>(fill), fill);
                    break;
                case 1:
                    live.emplace_back(node->AddComponent<Wide>(fill), fill);
                    break;
                case 2:
                    live.emplace_back(node->AddComponent<Aligned>(fill), fill);
                    break;
                default:
                    live.emplace_back(node->AddComponent<Large>(fill), fill);
                    break;
            }
        }
        // Every other one goes, so the next round reuses the blocks under objects of other sizes.
        for (size_t i = 0; i < live.size(); i += 2) Destroy(live[i].first->GetNode());
        player.RunFrame(0.02);
        for (size_t i = 0; i < live.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", component " << i);
            EXPECT_EQ(i % 2 != 0, static_cast<bool>(live[i].first));
            if (live[i].first) {
                EXPECT_TRUE(check(live[i].first.Get(), live[i].second));
            }
        }
        std::erase_if(live, [](const auto& entry) { return !entry.first; });
    }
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

// Notes its disable and destroy moments, running a hook inside each.
class Dying : public Component {
  public:
    Dying(Journal* out, std::string tag) : out_(out), tag_(std::move(tag)) {}
    void OnDisable() override {
        out_->push_back(tag_ + ":disable");
        if (onDisable) onDisable();
    }
    void OnDestroy() override {
        out_->push_back(tag_ + ":destroy");
        if (onDestroy) onDestroy();
    }
    std::function<void()> onDisable;
    std::function<void()> onDestroy;

  private:
    Journal* out_;
    std::string tag_;
};

TEST_F(WorldTest, DestructionMomentsThatDestroyMoreInsideTheSubtreeAndOutside) {
    Node* parent = Node::Create("parent");
    auto* p = parent->AddComponent<Dying>(&journal, "p");
    Node* a = Node::Create("a", parent);
    auto* a1 = a->AddComponent<Dying>(&journal, "a1");
    a->AddComponent<Dying>(&journal, "a2");
    Node* b = Node::Create("b", parent);
    auto* bc = b->AddComponent<Dying>(&journal, "b");
    Node* c = Node::Create("c", parent);
    c->AddComponent<Dying>(&journal, "c");
    Node::Create("c-child", c)->AddComponent<Dying>(&journal, "c-child");
    Node* other = Node::Create("other");
    other->AddComponent<Dying>(&journal, "other");
    Node::Create("other-child", other)->AddComponent<Dying>(&journal, "other-child");
    Node* last = Node::Create("last");
    last->AddComponent<Dying>(&journal, "last");
    a1->onDisable = [&] {
        DestroyImmediate(c);      // later in the subtree, with a child
        DestroyImmediate(other);  // outside it
    };
    bc->onDestroy = [&] { DestroyImmediate(last); };
    p->onDestroy = [&] { DestroyImmediate(b); };  // already disabled: it is only destroyed, once
    Ref<Node> refs[] = {parent, a, b, c, other, last};

    DestroyImmediate(parent);

    const Journal expected = {
        "p:disable",     "a1:disable",                                               //
        "c:disable",     "c-child:disable",     "c:destroy",     "c-child:destroy",  // inside a1's disable
        "other:disable", "other-child:disable", "other:destroy", "other-child:destroy",  //
        "a2:disable",    "b:disable",                                                    //
        "p:destroy",     "b:destroy",                                                    // b at once
        "last:disable",  "last:destroy",                                                 // inside b's destroy
        "a1:destroy",    "a2:destroy",                                                   //
    };
    EXPECT_EQ(expected, journal);
    for (const Ref<Node>& ref : refs) EXPECT_FALSE(ref);
    EXPECT_EQ(0u, player.GetWorld().NodeCount());
    EXPECT_TRUE(player.GetWorld().Roots().empty());
}

// What the frame walk model test's components share: the moments they noted, a check run as each update
// begins, and what a component does in its next update.
struct WalkLog {
    std::vector<std::pair<char, int>> visits;  // moment ('f', 'u', 'l') and component id
    std::function<void(int)> onUpdate;
    std::map<int, std::function<void()>> actions;
    void Update(int id) {
        visits.emplace_back('u', id);
        if (onUpdate) onUpdate(id);
        if (auto it = actions.find(id); it != actions.end()) {
            auto run = std::move(it->second);
            actions.erase(it);
            run();
        }
    }
};
// Two types, so the walk meets runs of one type broken by the other.
class WalkUpdateLate : public Component {
  public:
    WalkUpdateLate(WalkLog* log, int id) : log_(log), id_(id) {}
    void OnUpdate() override { log_->Update(id_); }
    void OnLateStep() override { log_->visits.emplace_back('l', id_); }

  private:
    WalkLog* log_;
    int id_;
};
class WalkFixedUpdate : public Component {
  public:
    WalkFixedUpdate(WalkLog* log, int id) : log_(log), id_(id) {}
    void OnFixedStep() override { log_->visits.emplace_back('f', id_); }
    void OnUpdate() override { log_->Update(id_); }

  private:
    WalkLog* log_;
    int id_;
};

// The frame walk against a plain list in add order: components of two types, one also added without its
// type (called through the vtable), are added, disabled, enabled and destroyed between frames and by other
// components' updates during the pass, often many at once, so the lists move and their holes are compacted.
// The model takes each change when the world does; each update must be the model's next live entry.
TEST_F(WorldTest, FrameWalkMatchesAPlainListWhileUpdatesChangeIt) {
    enum Kind { UpdateLate, FixedUpdate, UntypedUpdateLate };
    struct Entry {
        int id;
        Kind kind;
        Node* node;
        Component* component;
        bool enabled = true;
        bool alive = true;
        bool started = false;
    };
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Player local;
        std::mt19937 random(seed);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
        WalkLog log;
        std::vector<Entry> model;
        std::vector<Node*> nodes;
        auto add = [&] {
            const int id = static_cast<int>(model.size());
            const auto kind = static_cast<Kind>(pick(3));
            if (nodes.empty() || pick(2) == 0) nodes.push_back(Node::Create("n" + std::to_string(id)));
            Node* node = nodes[pick(nodes.size())];
            Component* c = nullptr;
            if (kind == UpdateLate)
                c = node->AddComponent<WalkUpdateLate>(&log, id);
            else if (kind == FixedUpdate)
                c = node->AddComponent<WalkFixedUpdate>(&log, id);
            else
                c = node->AddComponentObject(std::make_unique<WalkUpdateLate>(&log, id));
            model.push_back({id, kind, node, c});
        };
        auto live = [](const Entry& e) { return e.alive && e.enabled && e.started; };
        // One change to the world and the model alike. A component making it spares itself and its node.
        auto change = [&](const Entry* actor) {
            std::vector<size_t> targets;
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i].alive && (actor == nullptr || model[i].node != actor->node))
                    targets.push_back(i);
            // Adds come in bursts, so the lists grow under the walk, while the world stays near its size.
            const size_t what = targets.size() > 80 ? 1 + pick(4) : pick(5);
            if (what == 0 || targets.empty()) {
                for (size_t n = 1 + pick(24); n > 0; --n) add();
                return;
            }
            Entry& target = model[targets[pick(targets.size())]];
            if (what == 1 || what == 2) {
                target.enabled = what == 2;
                target.component->SetEnabled(target.enabled);
            } else if (what == 3) {
                target.alive = false;
                DestroyImmediate(target.component);
            } else {
                Node* node = target.node;
                for (Entry& e : model)
                    if (e.node == node) e.alive = false;
                std::erase(nodes, node);
                DestroyImmediate(node);
            }
        };

        for (int i = 0; i < 20; ++i) add();
        for (int frame = 0; frame < 80; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            for (size_t n = pick(3); n > 0; --n) change(nullptr);
            std::vector<std::pair<char, int>> expected;
            for (const Entry& e : model)
                if (live(e) && e.kind == FixedUpdate) expected.emplace_back('f', e.id);
            for (Entry& e : model)
                if (e.alive && e.enabled) e.started = true;  // the start pass, before the updates
            for (const Entry& e : model)
                if (live(e) && pick(10) == 0) {
                    const size_t at = static_cast<size_t>(e.id);
                    log.actions[e.id] = [&, at] { change(&model[at]); };
                }
            // Components added during the pass have not started and are not visited.
            const size_t passed = model.size();
            size_t cursor = 0;
            log.onUpdate = [&](int) {
                while (cursor < passed && !live(model[cursor])) ++cursor;
                expected.emplace_back('u', cursor < passed ? model[cursor].id : -1);
                ++cursor;
            };
            log.visits.clear();
            local.RunFrame(0.02);  // one fixed step
            log.onUpdate = nullptr;
            for (; cursor < passed; ++cursor)
                if (live(model[cursor])) expected.emplace_back('u', model[cursor].id);
            for (const Entry& e : model)
                if (live(e) && e.kind != FixedUpdate) expected.emplace_back('l', e.id);
            ASSERT_EQ(expected, log.visits);
        }
    }
}

// Every change a walk of the tree could see moves the version; reading and placing nodes, or writing a
// component's own data, does not.
TEST_F(WorldTest, TreeVersionMovesWithEveryChangeOfTheTree) {
    World& world = player.GetWorld();
    Node* top = Node::Create("Top");
    Node* a = Node::Create("A", top);
    Node* b = Node::Create("B", top);
    Node* c = Node::Create("C", b);
    auto* updater = a->AddComponent<Updater>(&journal, "a");
    Updater* spare = nullptr;
    const struct {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"a node made", [&] { Node::Create("D", top); }, true},
        {"a root made", [&] { Node::Create("Root2"); }, true},
        {"a node moved to another parent", [&] { c->SetParent(a); }, true},
        {"a node made a root", [&] { c->SetParent(nullptr); }, true},
        {"a sibling place changed", [&] { b->GetTransform().SetAsFirstSibling(); }, true},
        {"a node deactivated", [&] { a->SetActive(false); }, true},
        {"a node activated", [&] { a->SetActive(true); }, true},
        {"a component added", [&] { spare = b->AddComponent<Updater>(&journal, "b"); }, true},
        {"a component disabled", [&] { updater->SetEnabled(false); }, true},
        {"a component enabled", [&] { updater->SetEnabled(true); }, true},
        {"a component freed", [&] { DestroyImmediate(spare); }, true},
        {"a deferred destruction runs",
         [&] {
             Destroy(c);
             world.FlushDestroyed();
         },
         true},
        {"a node freed", [&] { DestroyImmediate(b); }, true},
        {"a node placed",
         [&] {
             a->GetTransform().SetLocalPosition({1, 2, 3});
         },
         false},
        {"a node renamed and relayered",
         [&] {
             a->SetName("A2");
             a->SetLayer(5);
         },
         false},
        {"a node found and its components read",
         [&] {
             (void)top->FindChild("A2");
             (void)a->GetComponent<Updater>();
         },
         false},
        {"activation unchanged", [&] { a->SetActive(true); }, false},
        {"a destruction queued, not yet run", [&] { Destroy(a); }, false},
    };
    for (const auto& item : cases) {
        const uint64_t before = world.TreeVersion();
        item.change();
        EXPECT_EQ(item.moves, world.TreeVersion() != before) << item.what;
    }
}

}  // namespace
}  // namespace engine
