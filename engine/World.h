#pragma once
// Owns the nodes of a frame loop and the per-frame list of their components.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Node.h"

namespace engine {

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the current Player.
    static World& Current();

    Node* CreateNode(std::string name, Node* parent, bool rect);
    const std::vector<Node*>& Roots() const { return roots_; }

    // Deferred: the object (a node with its children, or a component) goes at the end of the frame.
    void Destroy(Object* object);
    // At once; disable then destroy moments run inside this call.
    void DestroyImmediate(Object* object);
    // Runs the deferred destructions; called by the Player at the end of a frame.
    void FlushDestroyed();
    void DestroyAll();

    // First node with that name, active ones only, roots first then depth first. A "a/b" path starts at a root.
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

    // Per-frame walk over live components, in the order they were added.
    template <typename Fn>
    void ForEachLive(Fn&& fn) {
        // Index loop: components added while walking join the list but are not started yet.
        const size_t count = components_.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = components_[i];
            if (c != nullptr && c->live_ && c->started_) fn(c);
        }
    }
    void RunStarts();
    // Calls a moment on a component, logging an exception thrown out of it and going on.
    static void Guard(Component* component, void (Component::*moment)());
    template <typename Arg>
    static void Guard(Component* component, void (Component::*moment)(Arg), Arg arg);

private:
    friend class Node;
    friend class Component;

    void Register(Component* component);
    void Unregister(Component* component);
    void DestroyNodeNow(Node* node);
    void DestroyComponentNow(Component* component);
    void CompactComponents();

    std::unordered_map<const Node*, std::unique_ptr<Node>> nodes_;
    std::vector<Node*> roots_;
    std::vector<Component*> components_;  // null holes are compacted at the end of a frame
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Object>> destroyQueue_;
    bool hasHoles_ = false;
};

// Shorthands for the current world.
inline void Destroy(Object* object) { World::Current().Destroy(object); }
inline void DestroyImmediate(Object* object) { World::Current().DestroyImmediate(object); }

}  // namespace engine
