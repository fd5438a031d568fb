// Sibling order of children and roots across removals, moves and insertions, against a plain list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

std::string Names(const std::vector<Node*>& nodes) {
    std::string out;
    for (const Node* n : nodes) out += n->Name() + " ";
    return out;
}

std::string Names(const NodeList& nodes) {
    return Names(std::vector<Node*>(nodes.begin(), nodes.end()));
}

class SiblingOrderTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
};

// Random removals (immediate, deferred in batches, from either end, moved away) and insertions (appended,
// at a position, moved back in, moved within) on a node's children and on the world's roots; after each,
// the order read by walking must be the plain list's. Reads by position close the list up, so they are made
// only now and then: most steps work on a list that still has empty slots.
TEST_F(SiblingOrderTest, MixedRemovalsAndInsertionsMatchAPlainList) {
    for (const bool asRoots : {false, true}) {
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(std::string(asRoots ? "roots" : "children") + ", seed " + std::to_string(seed));
            Player local;  // a fresh world, so the roots are only these
            std::mt19937 random(seed);
            auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
            Node* away = Node::Create("away");  // where nodes moved out wait; a root itself
            Node* owner = asRoots ? nullptr : Node::Create("owner");
            const NodeList& list = asRoots ? local.GetWorld().Roots() : owner->Children();
            std::vector<Node*> model(list.begin(), list.end());  // the roots start with away and owner
            auto movable = [&] {
                std::vector<Node*> out;
                for (Node* n : model)
                    if (n != away && n != owner) out.push_back(n);
                return out;
            };
            int made = 0;
            for (int step = 0; step < 400; ++step) {
                const std::vector<Node*> members = movable();
                const size_t what = members.empty() ? 0 : pick(10);
                std::string did;
                if (what == 0 || what == 1) {
                    Node* n = Node::Create("n" + std::to_string(made++), owner);
                    model.push_back(n);
                    did = "append " + n->Name();
                } else if (what == 2) {
                    Node* n = Node::Create("n" + std::to_string(made++), owner);
                    const size_t at = pick(model.size());
                    n->GetTransform().SetSiblingIndex(static_cast<int>(at));
                    model.insert(model.begin() + static_cast<long>(at), n);
                    did = "insert " + n->Name() + " at " + std::to_string(at);
                } else if (what == 3) {
                    Node* n = members[pick(members.size())];
                    const size_t at = pick(model.size() + 2);  // past the end: last
                    std::erase(model, n);
                    model.insert(model.begin() + static_cast<long>(std::min(at, model.size())), n);
                    if (at == 0)
                        n->GetTransform().SetAsFirstSibling();
                    else if (at > model.size())
                        n->GetTransform().SetAsLastSibling();
                    else
                        n->GetTransform().SetSiblingIndex(static_cast<int>(at));
                    did = "move " + n->Name() + " to " + std::to_string(at);
                } else if (what == 4) {
                    Node* n = members[pick(members.size())];
                    std::erase(model, n);
                    DestroyImmediate(n);
                    did = "destroy one";
                } else if (what == 5) {
                    // A batch destroyed at the end of the frame, in the order given.
                    std::vector<Node*> batch;
                    for (size_t k = 1 + pick(std::min<size_t>(members.size(), 8)); k > 0; --k)
                        batch.push_back(members[pick(members.size())]);
                    for (Node* n : batch) {
                        std::erase(model, n);
                        Destroy(n);
                    }
                    local.GetWorld().FlushDestroyed();
                    did = "destroy a batch";
                } else if (what == 6) {
                    // From the ends, as lists are emptied.
                    Node* n = pick(2) == 0 ? members.front() : members.back();
                    std::erase(model, n);
                    DestroyImmediate(n);
                    did = "destroy an end";
                } else if (what == 7) {
                    Node* n = members[pick(members.size())];
                    std::erase(model, n);
                    n->SetParent(away);
                    did = "move away " + n->Name();
                } else if (!away->Children().empty()) {
                    Node* n = away->Children()[pick(away->Children().size())];
                    n->SetParent(owner);
                    model.push_back(n);
                    did = "move back " + n->Name();
                }
                SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
                ASSERT_EQ(Names(model), Names(list));
                ASSERT_EQ(model.size(), list.size());
                if (!model.empty()) {
                    ASSERT_EQ(model.front(), list.front());
                    ASSERT_EQ(model.back(), list.back());
                }
                if (pick(4) != 0) continue;
                for (size_t i = 0; i < model.size(); ++i) {
                    ASSERT_EQ(model[i], list[i]) << i;
                    ASSERT_EQ(static_cast<int>(i), model[i]->GetTransform().SiblingIndex())
                        << model[i]->Name();
                    if (owner != nullptr) {
                        ASSERT_EQ(&model[i]->GetTransform(),
                                  owner->GetTransform().GetChild(static_cast<int>(i)));
                        ASSERT_EQ(model[i], owner->FindChild(model[i]->Name()));
                    }
                }
                if (owner != nullptr) {
                    ASSERT_EQ(static_cast<int>(model.size()), owner->GetTransform().ChildCount());
                }
            }
        }
    }
}

// A loop over the children keeps its place when a read inside it closes the list up, and skips children
// destroyed while it runs.
TEST_F(SiblingOrderTest, ALoopOverChildrenSurvivesReadsAndRemovalsInside) {
    Player local;
    Node* parent = Node::Create("parent");
    std::vector<Node*> children;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        children.push_back(Node::Create(name, parent));
    DestroyImmediate(children[2]);  // empty slots in the middle: the first position read closes them up
    DestroyImmediate(children[5]);

    std::string seen;
    std::vector<int> indices;
    for (Node* child : parent->Children()) {
        seen += child->Name();
        indices.push_back(child->GetTransform().SiblingIndex());
        if (child == children[1]) DestroyImmediate(children[6]);  // a later sibling: not visited
    }
    EXPECT_EQ("abdeh", seen);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), indices);
    EXPECT_EQ("a b d e h ", Names(parent->Children()));
}

}  // namespace
}  // namespace engine
