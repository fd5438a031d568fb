#pragma once
// Owns the nodes of a frame loop and the per-frame list of their components.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Node.h"

namespace engine {

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the current Player.
    static World& Current();

    // make builds the node's transform; null: a plain Transform.
    Node* CreateNode(std::string name, Node* parent, Node::TransformMaker make = nullptr);
    const NodeList& Roots() const { return roots_; }

    // Deferred: the object (a node with its children, or a component) goes at the end of the frame.
    void Destroy(Object* object);
    // At once; disable then destroy moments run inside this call.
    void DestroyImmediate(Object* object);
    // Runs the deferred destructions; called by the Player at the end of a frame.
    void FlushDestroyed();
    void DestroyAll();

    // First node with that name, active ones only, roots first then depth first. A "a/b" path starts at a
    // root.
    Node* FindNode(std::string_view name) const;
    // The first loaded active component of a type.
    template <typename T>
    T* FindFirst() const {
        for (Node* root : roots_)
            if (T* t = root->GetComponentInChildren<T>(false)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Node* root : roots_)
            for (T* t : root->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        return out;
    }
    size_t NodeCount() const { return nodes_.size(); }
    // Changes whenever a node is made, freed, moved (parent or sibling place) or (de)activated, or a
    // component is added, freed or enabled or disabled, so a walk of the tree may keep its result while it
    // reads the same.
    uint64_t TreeVersion() const { return treeVersion_; }

    // Walk over live, started components, in the order they were added. Components added while walking
    // are not started yet, so they are not visited; fn may add or destroy components.
    template <typename Fn>
    void ForEachLive(Fn&& fn) {
        const WalkScope walk(walkDepth_);
        const size_t count = registered_.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = registered_[i];  // read each time: fn may grow the list
            if (c != nullptr && c->live_ && c->started_) fn(c);
        }
    }
    // Calls a per-frame moment on the components whose type overrides it, with the same rules, each call
    // guarded.
    void RunMoment(FrameMoment moment);
    // Over the live components still waiting for their start (made since the last start pass), in the order
    // they became live; fn may add or destroy components.
    template <typename Fn>
    void ForEachLiveNotStarted(Fn&& fn) {
        const WalkScope walk(walkDepth_);
        const std::vector<Ref<Component>> pending = pendingStart_;  // a copy: fn may add components
        std::vector<const Component*> seen;                         // a component may be queued twice
        for (const Ref<Component>& ref : pending) {
            Component* c = ref.Get();
            if (c == nullptr || !c->live_ || c->started_) continue;
            if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            fn(c);
        }
    }
    void RunStarts();
    // Calls a moment on a component, logging an exception thrown out of it and going on.
    static void Guard(Component* component, void (Component::*moment)()) {
        detail::GuardMoment(component, [&] { (component->*moment)(); });
    }
    template <typename Arg>
    static void Guard(Component* component, void (Component::*moment)(Arg), Arg arg);

    // Moves each time nodes or components are freed: plain pointers taken at one value stay valid while it
    // reads the same.
    uint64_t FreeEpoch() const { return freeEpoch_; }

  private:
    friend class Node;
    friend class Component;

    void Register(Component* component);
    void Unregister(Component* component);
    void RefreshRunnable(Component* component);
    void SetRunnableEntries(const Component* component, Component* entry);
    void DestroyNodeNow(Node* node);
    // Runs fn on each of a node's components, over a copy: fn runs moments, which may add or destroy some.
    template <typename Fn>
    void ForEachComponentCopy(Node* node, Fn&& fn);
    void DestroyComponentNow(Component* component);
    void CompactComponents();
    bool OwnsNode(const Node* node) const { return nodes_.count(node) != 0; }

    std::unordered_map<const Node*, std::unique_ptr<Node>> nodes_;
    NodeList roots_;
    // Every registered component in registration order, and per moment the components overriding it in the
    // same order, each entry the component while it is live and started and null otherwise. A component
    // keeps its entries (Component::frameSlot_, momentSlots_) for its whole registration, so it keeps its
    // place when it runs again. Unregistered components leave holes, compacted at the end of a frame once
    // they make up a quarter of the list.
    std::vector<Component*> registered_;
    std::array<std::vector<detail::MomentEntry>, kFrameMomentCount> runnable_;
    size_t holes_ = 0;
    int walkDepth_ = 0;  // compaction waits while a walk runs: it would move slots under the walk
    struct WalkScope {
        explicit WalkScope(int& depth) : depth_(depth) { ++depth_; }
        ~WalkScope() { --depth_; }
        int& depth_;
    };
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Object>> destroyQueue_;
    // What an immediate destruction is working through: the nodes of the subtree, and the components of one
    // node. Stacks kept between destructions (a moment destroying more pushes above and pops back), so a
    // large destruction allocates and frees no large block.
    std::vector<Ref<Node>> dyingNodes_;
    std::vector<Ref<Component>> dyingComponents_;
    // Counts the times nodes or components were freed, so a walk over copied pointers knows when it must
    // check them before use.
    uint64_t freeEpoch_ = 0;
    uint64_t treeVersion_ = 0;
};

// Shorthands for the current world.
inline void Destroy(Object* object) {
    World::Current().Destroy(object);
}
inline void DestroyImmediate(Object* object) {
    World::Current().DestroyImmediate(object);
}

}  // namespace engine
