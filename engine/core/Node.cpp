#include "engine/core/Node.h"

#include <cassert>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "engine/core/World.h"

namespace engine {

Node::Node(std::string name, World* world) : Object(std::move(name)), world_(world) {}

Node::~Node() = default;

namespace {
// Nodes are many, of one size, and freed in bursts (a scene unloads, a list empties). glibc coalesces each
// freed node with its neighbours and, once that makes a free block of 64 KiB, consolidates every small block
// freed since: at 1e5 nodes that walks memory long out of the caches. A freed node goes on a list of its
// thread instead and is handed out again, so a burst of frees costs a pointer write each. The pool keeps the
// blocks for the process (as many as were ever live at once); under AddressSanitizer a block on the list is
// poisoned.
struct FreeNode {
    FreeNode* next;
};
constexpr size_t kNodesPerSlab = 64;
static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "slab blocks are only as aligned as new[]");
thread_local FreeNode* freeNodes = nullptr;
struct Slabs {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::byte[]>> blocks;  // guarded by mutex
};
// Never destroyed, so a node freed during static destruction still has its block.
Slabs& AllSlabs() {
    static Slabs* slabs = new Slabs;
    return *slabs;
}

void PushFreeNode(void* block) {
    auto* node = static_cast<FreeNode*>(block);
    node->next = freeNodes;
    freeNodes = node;
    ASAN_POISON_MEMORY_REGION(block, sizeof(Node));
}
}  // namespace

void* Node::operator new(size_t size) {
    if (size != sizeof(Node)) return ::operator new(size);
    if (freeNodes == nullptr) {
        auto slab = std::make_unique<std::byte[]>(sizeof(Node) * kNodesPerSlab);
        for (size_t i = kNodesPerSlab; i-- > 0;) PushFreeNode(slab.get() + i * sizeof(Node));
        Slabs& all = AllSlabs();
        const std::lock_guard<std::mutex> lock(all.mutex);
        all.blocks.push_back(std::move(slab));
    }
    FreeNode* block = freeNodes;
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Node));
    freeNodes = block->next;
    return block;
}

void Node::operator delete(void* block, size_t size) {
    if (size != sizeof(Node)) {
        ::operator delete(block);
        return;
    }
    PushFreeNode(block);
}

Node* Node::Create(std::string name, Node* parent) {
    return World::Current().CreateNode(std::move(name), parent);
}

Node* Node::CreateWithTransform(std::string name, Node* parent, TransformMaker make) {
    return World::Current().CreateNode(std::move(name), parent, make);
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
}

void Node::RefreshActiveInHierarchy() {
    if (UpdateActiveInHierarchy() && !(components_.empty() && children_.empty())) RefreshContents();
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
    world_->Register(raw);
    raw->RefreshLive();
    return raw;
}

void Node::DetachFromParent() {
    (parent_ != nullptr ? parent_->children_ : world_->roots_).Remove(this);
    parent_ = nullptr;
}

void Node::AttachToParent(Node* parent, int index) {
    parent_ = parent;
    NodeList& list = parent ? parent->children_ : world_->roots_;
    if (index < 0)
        list.PushBack(this);
    else
        list.Insert(this, static_cast<size_t>(index));
}

}  // namespace engine
