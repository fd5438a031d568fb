#include "engine/core/Node.h"

#include <cassert>
#include <typeinfo>
#include <vector>

#include "engine/core/World.h"

namespace engine {

Node::Node(std::string name, World* world) : Object(std::move(name)), world_(world) {}

Node::~Node() = default;

Node* Node::Create(std::string name, Node* parent) {
    return World::Current().CreateNode(std::move(name), parent);
}

Node* Node::CreateWithTransform(std::string name, Node* parent, TransformMaker make) {
    return World::Current().CreateNode(std::move(name), parent, make);
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    ++world_->treeVersion_;
    RefreshActiveInHierarchy();
}

void Node::RefreshActiveInHierarchy() {
    if (UpdateActiveInHierarchy() && !(components_.empty() && children_.empty())) RefreshContents();
}

void Node::NotifyParentChanged() {
    // Handlers first collected by reference: one may move, destroy or add nodes.
    std::vector<Ref<Component>> handlers;
    std::vector<const Node*> stack{this};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        for (const auto& c : node->components_)
            if (c->IsActiveAndEnabled() && dynamic_cast<IParentChangedHandler*>(c.get()) != nullptr)
                handlers.emplace_back(c.get());
        for (size_t i = node->children_.size(); i-- > 0;) stack.push_back(node->children_[i]);
    }
    for (const Ref<Component>& handler : handlers)
        if (Component* c = handler.Get(); c != nullptr && c->IsActiveAndEnabled())
            detail::GuardMoment(c,
                                [c] { dynamic_cast<IParentChangedHandler*>(c)->OnTransformParentChanged(); });
}

void Node::RefreshContents() {
    // Components, then children, each of a copy of the list: moments may add, move or destroy components
    // and children. The copies are plain pointers on stacks kept per thread (nested refreshes push above and
    // pop back), so a refresh allocates nothing once the stack has grown and counts no references. A copied
    // pointer is trusted while the world has freed nothing since the copy (the world marks objects destroyed
    // only as it frees them); after a free it is looked up first. Refreshing an object that merely took a
    // freed one's address is harmless: a refresh only brings an object in line with its own parent.
    if (components_.empty() && AllChildrenBare()) {
        // Nothing below runs a moment, so nothing can change the list while it is walked.
        for (Node* child : children_) child->UpdateActiveInHierarchy();
        return;
    }
    World& world = *world_;
    if (!components_.empty()) {
        thread_local std::vector<Component*> pending;
        const size_t base = pending.size();
        for (const auto& c : components_) pending.push_back(c.get());
        const uint64_t epoch = world.freeEpoch_;
        const size_t end = pending.size();
        for (size_t i = base; i < end; ++i) {
            Component* c = pending[i];
            if (world.freeEpoch_ == epoch || (HoldsComponent(c) && !c->IsDestroyed())) c->RefreshLive();
        }
        pending.resize(base);
    }
    if (children_.empty()) return;
    thread_local std::vector<Node*> pending;
    const size_t base = pending.size();
    for (Node* child : children_) pending.push_back(child);
    const uint64_t epoch = world.freeEpoch_;
    const size_t end = pending.size();
    for (size_t i = base; i < end; ++i) {
        Node* child = pending[i];
        if (world.freeEpoch_ != epoch && !(world.OwnsNode(child) && !child->IsDestroyed())) continue;
        // A bare leaf (most of a large tree) only takes its flag: no call, no copy.
        if (child->UpdateActiveInHierarchy() && !(child->components_.empty() && child->children_.empty()))
            child->RefreshContents();
    }
    pending.resize(base);
}

bool Node::AllChildrenBare() const {
    for (const Node* child : children_)
        if (!child->components_.empty() || !child->children_.empty()) return false;
    return true;
}

bool Node::HoldsComponent(const Component* component) const {
    for (const auto& c : components_)
        if (c.get() == component) return true;
    return false;
}

void Node::SetSurvivesSceneLoads(bool survives) {
    Node* root = this;
    while (root->parent_) root = root->parent_;
    root->survivesSceneLoads_ = survives;
}

bool Node::SurvivesSceneLoads() const {
    const Node* root = this;
    while (root->parent_) root = root->parent_;
    return root->survivesSceneLoads_;
}

int Node::SceneHandle() const {
    const Node* root = this;
    while (root->parent_) root = root->parent_;
    return root->sceneHandle_;
}

Node* Node::FindChild(std::string_view path) const {
    Transform* t = transform_->Find(path);
    return t ? t->GetNode() : nullptr;
}

Component* Node::AddComponentObject(std::unique_ptr<Component> component) {
    assert(!IsDestroyed());
    Component* raw = component.get();
    raw->exactType_ = &typeid(*raw);
    raw->Attach(this);
    components_.push_back(std::move(component));
    ++world_->treeVersion_;
    world_->Register(raw);
    raw->RefreshLive();
    return raw;
}

void Node::DetachFromParent() {
    (parent_ != nullptr ? parent_->children_ : world_->roots_).Remove(this);
    parent_ = nullptr;
    ++world_->treeVersion_;
}

void Node::AttachToParent(Node* parent, int index) {
    parent_ = parent;
    NodeList& list = parent ? parent->children_ : world_->roots_;
    if (index < 0)
        list.PushBack(this);
    else
        list.Insert(this, static_cast<size_t>(index));
    ++world_->treeVersion_;
}

}  // namespace engine
