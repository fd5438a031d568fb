/*
 * Implements a node's place in the tree: creation through the current World, activity, parent
 * links and the values shared by a whole tree. Activity combines the node's own flag with its
 * parent's computed state, and a change runs down through components and then children. A node
 * without a parent is listed in the World's roots_ instead of a parent's children_.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cassert>

#include "engine/RectTransform.h"
#include "engine/World.h"

namespace engine {

Node::Node(std::string name, World* world) : Object(std::move(name)), world_(world) {}

Node::~Node() = default;

Node* Node::Create(std::string name, Node* parent) {
    return World::Current().CreateNode(std::move(name), parent, false);
}

Node* Node::CreateRect(std::string name, Node* parent) {
    return World::Current().CreateNode(std::move(name), parent, true);
}

// Null when the node has a plain Transform.
RectTransform* Node::GetRectTransform() const { return dynamic_cast<RectTransform*>(transform_.get()); }

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
}

void Node::RefreshActiveInHierarchy() {
    // Reads the parent's computed state, so a parent must store its own before its children are
    // refreshed.
    const bool active = activeSelf_ && (parent_ == nullptr || parent_->activeInHierarchy_);
    // An unchanged result ends the walk, since nothing below depends on anything else up here.
    if (active == activeInHierarchy_) return;
    activeInHierarchy_ = active;
    // Components, then children, each of a copy of the list: moments may add components or children. The
    // copies share one stack per thread (nested refreshes push above and pop back), so a refresh allocates
    // nothing once the stack has grown.
    thread_local std::vector<Ref<Object>> pending;
    // With 2 components and 3 children on an empty stack, base is 0, componentsEnd 2 and
    // childrenEnd 5. A refresh nested in a child starts at 5 and shrinks back to 5. Entries are
    // read by index because nested pushes may reallocate the vector.
    const size_t base = pending.size();
    for (const auto& c : components_) pending.emplace_back(c.get());
    const size_t componentsEnd = pending.size();
    for (size_t i = base; i < componentsEnd; ++i)
        if (Object* c = pending[i].Get()) static_cast<Component*>(c)->RefreshLive();
    // Collected only after the components have run, so children added by their moments are
    // included.
    for (Node* child : children_) pending.emplace_back(child);
    const size_t childrenEnd = pending.size();
    for (size_t i = componentsEnd; i < childrenEnd; ++i)
        if (Object* child = pending[i].Get()) static_cast<Node*>(child)->RefreshActiveInHierarchy();
    pending.resize(base);
}

void Node::SetSurvivesSceneLoads(bool survives) {
    // The flag is kept on the root, so setting it on any node affects the whole tree.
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
    // Attach comes first and RefreshLive last: creation and enable moments may run in it, and by
    // then the component knows its node, is owned and is registered.
    raw->Attach(this);
    components_.push_back(std::move(component));
    world_->Register(raw);
    raw->RefreshLive();
    return raw;
}

// Leaves the node in no list, so AttachToParent has to follow. Neither of the two refreshes
// activity.
void Node::DetachFromParent() {
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    } else {
        auto& roots = world_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    }
}

void Node::AttachToParent(Node* parent, int index) {
    parent_ = parent;
    auto& list = parent ? parent->children_ : world_->roots_;
    // Any index out of range means append: with 3 entries, both -1 and 7 become 3.
    if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
    list.insert(list.begin() + index, this);
}

}  // namespace engine
