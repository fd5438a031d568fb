/*
 * Owns the node tree, runs the components' per-frame moments and destroys nodes and components in
 * a fixed order. A registered component holds a slot in one list, plus an entry for each moment it
 * overrides; entries are blanked rather than removed, so slots stay put until CompactComponents
 * renumbers them. Deferred destruction is queued by Destroy and carried out by FlushDestroyed
 * through DestroyImmediate. Destruction and start moments may call back into the world, so the
 * lists they can change are walked by index, swapped out first or held as Refs.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <string>

#include "engine/core/AsyncErrors.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace engine {

World::World() = default;

World::~World() {
    // Done here, while the lists that the destruction moments may touch still exist.
    DestroyAll();
}

World& World::Current() {
    Player* player = Player::Current();
    assert(player != nullptr && "no Player is running");
    return player->GetWorld();
}

// The maker is given a node that has no parent yet and is not in nodes_. If it throws, the
// unique_ptr frees the node.
Node* World::CreateNode(std::string name, Node* parent, Node::TransformMaker make) {
    auto node = std::unique_ptr<Node>(new Node(std::move(name), this));
    Node* raw = node.get();
    raw->transform_ = make != nullptr ? make(raw) : std::make_unique<Transform>(raw);
    nodes_.emplace(raw, std::move(node));
    raw->AttachToParent(parent, -1);
    // A root starts active; a child takes its parent's state, so a node made under an inactive
    // parent starts inactive.
    raw->activeInHierarchy_ = parent == nullptr || parent->activeInHierarchy_;
    return raw;
}

// Takes the next free index in each list: with 10 slots in use, frameSlot_ becomes 10. The moment
// entries start with a null component, and RefreshRunnable fills them in later.
void World::Register(Component* component) {
    component->frameSlot_ = static_cast<uint32_t>(registered_.size());
    registered_.push_back(component);
    // Not runnable yet: it has not started.
    for (size_t m = 0; m < kFrameMomentCount; ++m)
        if (component->frameMoments_ & detail::MomentBit(static_cast<FrameMoment>(m))) {
            component->momentSlots_[m] = static_cast<uint32_t>(runnable_[m].size());
            runnable_[m].push_back({nullptr, (*component->momentRuns_)[m]});
        }
}

void World::Unregister(Component* component) {
    // A slot that no longer holds this component means it was unregistered before; stopping here
    // keeps holes_ from counting it twice.
    if (registered_[component->frameSlot_] != component) return;
    registered_[component->frameSlot_] = nullptr;
    SetRunnableEntries(component, nullptr);
    ++holes_;
}

// Must be called after live_ or started_ changes, because RunMoment goes by the entries and not by
// the flags.
void World::RefreshRunnable(Component* component) {
    if (registered_[component->frameSlot_] != component) return;
    SetRunnableEntries(component, component->live_ && component->started_ ? component : nullptr);
}

void World::SetRunnableEntries(const Component* component, Component* entry) {
    for (size_t m = 0; m < kFrameMomentCount; ++m)
        if (component->frameMoments_ & detail::MomentBit(static_cast<FrameMoment>(m)))
            runnable_[m][component->momentSlots_[m]].component = entry;
}

// The pending flags make a second request for the same node or component do nothing. The queue
// holds Refs, so an object destroyed earlier by other means is skipped at the flush.
void World::Destroy(Object* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    if (auto* node = dynamic_cast<Node*>(object)) {
        if (node->pendingDestroy_) return;
        node->pendingDestroy_ = true;
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        if (component->pendingDestroy_) return;
        component->pendingDestroy_ = true;
    }
    destroyQueue_.emplace_back(object);
}

void World::DestroyImmediate(Object* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    if (auto* node = dynamic_cast<Node*>(object))
        DestroyNodeNow(node);
    else if (auto* component = dynamic_cast<Component*>(object))
        DestroyComponentNow(component);
}

void World::FlushDestroyed() {
    // Destruction moments may queue more destruction: loop until the queue stays empty. The emptied queue
    // goes back for the next frames, so a frame destroying many objects neither regrows it nor frees it.
    while (!destroyQueue_.empty()) {
        std::vector<Ref<Object>> queue;
        // Swapped out so that a moment calling Destroy appends to the member, not to the vector
        // being walked.
        queue.swap(destroyQueue_);
        for (auto& ref : queue) {
            // Null when an earlier entry already took the object along, such as a child queued
            // after its parent.
            if (Object* object = ref.Get()) DestroyImmediate(object);
            ref.Reset();  // while the object's life block is still in the cache
        }
        if (destroyQueue_.empty()) {
            queue.clear();
            destroyQueue_.swap(queue);
        }
    }
    CompactComponents();
}

void World::DestroyAll() {
    while (!roots_.empty()) DestroyNodeNow(roots_.back());
    destroyQueue_.clear();
    CompactComponents();
}

namespace {
// Lists a parent ahead of its descendants: A with children B and D, where B has child C, gives A,
// B, C, D. DestroyNodeNow frees in reverse, so D, C, B, A.
void CollectSubtree(Node* node, std::vector<Ref<Node>>& out) {
    out.emplace_back(node);
    for (Node* child : node->Children()) CollectSubtree(child, out);
}
}  // namespace

template <typename Fn>
void World::ForEachComponentCopy(Node* node, Fn&& fn) {
    // Each call uses its own stretch of the shared stack. With base 3 and two components it owns
    // entries 3 and 4; a nested call starts at 5 and shrinks the stack back to 5.
    const size_t base = dyingComponents_.size();
    for (const auto& c : node->components_) dyingComponents_.emplace_back(c.get());
    const size_t end = dyingComponents_.size();
    for (size_t i = base; i < end; ++i)  // by index: a moment destroying more pushes above and pops back
        if (Component* c = dyingComponents_[i].Get()) fn(c);
    dyingComponents_.resize(base);
}

// Three passes over a copy of the subtree: disable, tear down, free. Moments run in the first two
// only, and each entry is a Ref, so a node that a moment destroys on the way is skipped by what
// follows.
void World::DestroyNodeNow(Node* node) {
    const size_t base = dyingNodes_.size();
    CollectSubtree(node, dyingNodes_);
    const size_t end = dyingNodes_.size();
    // Disable moments of the whole subtree first, then destroy moments, parents before children.
    for (size_t i = base; i < end; ++i)
        if (Node* n = dyingNodes_[i].Get())
            ForEachComponentCopy(n, [](Component* c) {
                if (!c->live_) return;
                // Done before OnDisable, so the moment already finds the component switched off.
                c->SetLive(false);
                Guard(c, &Component::OnDisable);
            });
    for (size_t i = base; i < end; ++i)
        if (Node* n = dyingNodes_[i].Get()) ForEachComponentCopy(n, [](Component* c) { c->Teardown(); });
    ++freeEpoch_;
    // Free leaves first so no node outlives its parent's bookkeeping.
    for (size_t i = end; i-- > base;) {
        Node* n = dyingNodes_[i].Get();
        if (n == nullptr) continue;
        for (const auto& c : n->components_) {
            // registered_ and the moment lists hold plain pointers, so they are blanked before the
            // erase below frees the node.
            Unregister(c.get());
            c->MarkDestroyed();
        }
        ++treeVersion_;
        n->DetachFromParent();
        n->MarkDestroyed();
        nodes_.erase(n);
        dyingNodes_[i].Reset();
    }
    dyingNodes_.resize(base);
}

void World::DestroyComponentNow(Component* component) {
    // Teardown may run code that destroys this very component. The Ref then reads null, and
    // nothing after that check may touch the pointer.
    Ref<Component> ref(component);
    component->Teardown();
    if (!ref) return;
    Node* node = component->GetNode();
    Unregister(component);
    ++freeEpoch_;
    ++treeVersion_;
    component->MarkDestroyed();
    auto& list = node->components_;
    // Searched only now, since Teardown may have changed the node's list.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == component; });
    if (it != list.end()) list.erase(it);
}

void World::CompactComponents() {
    // Compacting renumbers every component behind the first hole: done only once holes pile up, so its cost
    // spreads over the destructions that made them.
    if (holes_ == 0 || holes_ * 4 < registered_.size() || walkDepth_ > 0) return;
    std::erase(registered_, nullptr);
    // Rebuilt from registered_, which keeps registration order and drops the blanked entries.
    // Clearing keeps the capacity for refilling.
    for (auto& list : runnable_) list.clear();
    for (size_t i = 0; i < registered_.size(); ++i) {
        Component* c = registered_[i];
        c->frameSlot_ = static_cast<uint32_t>(i);
        for (size_t m = 0; m < kFrameMomentCount; ++m)
            if (c->frameMoments_ & detail::MomentBit(static_cast<FrameMoment>(m))) {
                c->momentSlots_[m] = static_cast<uint32_t>(runnable_[m].size());
                runnable_[m].push_back({c->live_ && c->started_ ? c : nullptr, (*c->momentRuns_)[m]});
            }
    }
    holes_ = 0;
}

void World::RunMoment(FrameMoment moment) {
    const WalkScope walk(walkDepth_);
    // The size is taken first: components added by a moment are appended (compaction waits for the walk)
    // and have not started.
    const std::vector<detail::MomentEntry>& list = runnable_[static_cast<size_t>(moment)];
    const size_t count = list.size();
    // Each run function returns the index to go on from, so one call can cover several entries; it
    // has to move past i for the loop to end. The list is passed by reference, as a moment may
    // make it reallocate.
    for (size_t i = 0; i < count;) i = list[i].run(list, i, count);
}

void World::RunStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Ref<Component>> pending;
    // Components that become live during a start moment queue in the emptied member and wait for
    // the next call.
    pending.swap(pendingStart_);
    for (auto& ref : pending) {
        Component* c = ref.Get();
        if (c == nullptr || c->started_) continue;
        if (!c->live_) continue;  // starts when it is enabled again
        // Set before OnStart runs, so a component whose start throws still counts as started and
        // is not started again.
        c->started_ = true;
        RefreshRunnable(c);
        Guard(c, &Component::OnStart);
        AsyncErrors::Flush();  // what the start moment handed over, now that it has returned
    }
}

void detail::LogMomentException(const Component* component, const char* what) {
    std::string text = "Exception: ";
    text += what;
    Log::Write(LogType::Exception, text, component ? component->GetNode() : nullptr);
}

template <typename Arg>
void World::Guard(Component* component, void (Component::*moment)(Arg), Arg arg) {
    detail::GuardMoment(component, [&] { (component->*moment)(arg); });
}
// The template's body is visible in this source file only, so a moment with another argument type
// needs its own instantiation here to link from elsewhere.
template void World::Guard<bool>(Component*, void (Component::*)(bool), bool);

// A path is split at its first slash: "a/b/c" looks for "b/c" under each active root named "a",
// and goes on to the next such root when that fails. A plain name is searched through the whole
// tree.
Node* World::FindNode(std::string_view name) const {
    const auto slash = name.find('/');
    if (slash != std::string_view::npos) {
        for (Node* root : roots_)
            if (root->ActiveInHierarchy() && root->Name() == name.substr(0, slash)) {
                Node* found = root->FindChild(name.substr(slash + 1));
                if (found && found->ActiveInHierarchy()) return found;
            }
        return nullptr;
    }
    std::function<Node*(Node*)> search = [&](Node* node) -> Node* {
        // Cuts off the whole subtree below an inactive node.
        if (!node->ActiveInHierarchy()) return nullptr;
        if (node->Name() == name) return node;
        for (Node* child : node->Children())
            if (Node* found = search(child)) return found;
        return nullptr;
    };
    // One root's subtree is finished before the next root is looked at, so a deep match under the
    // first root wins over a second root of that name.
    for (Node* root : roots_)
        if (Node* found = search(root)) return found;
    return nullptr;
}

}  // namespace engine
