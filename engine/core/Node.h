#pragma once
// An object in a scene: name, active flag, a place in the hierarchy, a transform, components and a layer.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SiblingList.h"
#include "engine/core/Transform.h"

namespace engine {

class World;
class Node;
using NodeList = SiblingList<Node>;

// A component told when its node, or one of its ancestors, was moved under another parent. Live components
// only, the moved node's first and then its descendants' depth first, after the move is complete.
class IParentChangedHandler {
  public:
    IParentChangedHandler() { ++liveCount_; }
    IParentChangedHandler(const IParentChangedHandler&) : IParentChangedHandler() {}
    IParentChangedHandler& operator=(const IParentChangedHandler&) = default;
    virtual ~IParentChangedHandler() { --liveCount_; }
    virtual void OnTransformParentChanged() = 0;
    // While no handler exists, a move walks nothing.
    static int LiveCount() { return liveCount_; }

  private:
    static inline int liveCount_ = 0;
};

class Node : public Object, public detail::PooledAllocation {
  public:
    // Creates a node in the current world, under parent (keeping local placement) or at the root.
    static Node* Create(std::string name, Node* parent = nullptr);
    // Same, with a transform of kind T: a Transform of a higher folder (the UI toolkit's RectTransform).
    template <typename T>
    static Node* CreateWith(std::string name, Node* parent = nullptr) {
        static_assert(std::is_base_of_v<Transform, T>);
        return CreateWithTransform(std::move(name), parent, [](Node* node) -> std::unique_ptr<Transform> {
            return std::make_unique<T>(node);
        });
    }
    ~Node() override;

    Transform& GetTransform() const { return *transform_; }
    // The transform as kind T; null when it is of another kind.
    template <typename T>
    T* GetTransformAs() const {
        return dynamic_cast<T*>(transform_.get());
    }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    std::string Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    // Nodes marked so are kept when a single scene load replaces the others. Applies to the root of the node.
    void SetSurvivesSceneLoads(bool survives);
    bool SurvivesSceneLoads() const;
    // Scene this node belongs to (roots carry it; children take their root's).
    int SceneHandle() const;
    void SetSceneHandle(int handle) { sceneHandle_ = handle; }

    Node* Parent() const { return parent_; }
    const NodeList& Children() const { return children_; }
    void SetParent(Node* parent, bool keepWorld = true) {
        transform_->SetParent(parent ? &parent->GetTransform() : nullptr, keepWorld);
    }
    Node* FindChild(std::string_view path) const;

    // Adds a component; its creation moment runs inside this call when the node is active.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        raw->frameMoments_ = detail::FrameMomentsOf<T>();
        raw->momentRuns_ = &detail::kMomentRunsOf<T>;
        AddComponentObject(std::move(component));
        return raw;
    }
    Component* AddComponentObject(std::unique_ptr<Component> component);

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = c->template As<T>(); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = c->template As<T>(); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    // This node first, then descendants depth first in child order.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Node* child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This node first, then its parents up to the root.
    template <typename T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }

    World& GetWorld() const { return *world_; }

  private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend class SiblingList<Node>;

    Node(std::string name, World* world);
    using TransformMaker = std::unique_ptr<Transform> (*)(Node*);
    static Node* CreateWithTransform(std::string name, Node* parent, TransformMaker make);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Node* child : children_) child->CollectInChildren<T>(out, includeInactive);
    }
    void RefreshActiveInHierarchy();
    // Tells the parent-changed handlers of this subtree.
    void NotifyParentChanged();
    // Takes the flag from the node's own state and its parent's; true when it changed.
    bool UpdateActiveInHierarchy() {
        const bool active = activeSelf_ && (parent_ == nullptr || parent_->activeInHierarchy_);
        if (active == activeInHierarchy_) return false;
        activeInHierarchy_ = active;
        return true;
    }
    // The components' and children's part of a change of the flag.
    void RefreshContents();
    bool HoldsComponent(const Component* component) const;
    // No child has components or children of its own.
    bool AllChildrenBare() const;
    void DetachFromParent();
    void AttachToParent(Node* parent, int index);

    World* world_;
    std::unique_ptr<Transform> transform_;
    std::vector<std::unique_ptr<Component>> components_;
    Node* parent_ = nullptr;
    NodeList children_;
    size_t siblingSlot_ = 0;  // kept by the list holding the node: its parent's children or the world's roots
    std::string tag_ = "Untagged";
    int layer_ = 0;
    int sceneHandle_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool survivesSceneLoads_ = false;
    bool pendingDestroy_ = false;
};

}  // namespace engine
