/*
 * Turns links to nodes, components and assets into paths and names and back, relative to a root
 * held in one static slot. A NodeLinkScope fills that slot and its destructor puts the former
 * contents back; the static methods take no scope argument and look there instead. Writing goes
 * through PathOf, LinkOf and RecordAsset, reading through Resolve, ResolveComponent and
 * ResolveAsset.
 */
#include "engine/content/NodeLinks.h"

#include <memory>

#include "engine/content/Bundle.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
struct Current {
    const Node* root = nullptr;
    const LinkedAssets* known = nullptr;
    LinkedAssets* record = nullptr;
};
Current& Scope() {
    static Current current;
    return current;
}
}  // namespace

NodeLinkScope::NodeLinkScope(const Node* root, const LinkedAssets* known, LinkedAssets* record)
    : previousRoot_(Scope().root), previousKnown_(Scope().known), previousRecord_(Scope().record) {
    Scope() = {root, known, record};
}

NodeLinkScope::~NodeLinkScope() {
    // Scopes must end in reverse order of creation, since each puts back what it found when it
    // began.
    Scope() = {previousRoot_, previousKnown_, previousRecord_};
}

void NodeLinkScope::Resolve(std::string_view path, Ref<Node>& out) {
    const Node* root = Scope().root;
    if (root == nullptr) {
        out.Reset();
        return;
    }
    out = path.empty() ? const_cast<Node*>(root) : root->FindChild(path);
}

bool NodeLinkScope::PathOf(const Node* node, std::string& path) {
    const Node* root = Scope().root;
    if (root == nullptr || node == nullptr) return false;
    std::string built;
    // Climbs from the node and puts each name in front: "c", "b/c", "a/b/c". The root's own name
    // is left out, so the root gives "", which Resolve maps back to it.
    for (const Node* n = node; n != root; n = n->Parent()) {
        if (n == nullptr) return false;  // outside the tree
        built = built.empty() ? n->Name() : n->Name() + "/" + built;
    }
    path = std::move(built);
    return true;
}

bool NodeLinkScope::ResolveComponent(std::string_view path, std::string_view type, size_t index, IsA isA,
                                     Component*& out, std::string& error) {
    out = nullptr;
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
    if (entry == nullptr) {
        error = "unknown component type \"" + std::string(type) + "\"";
        return false;
    }
    const std::string misfit = "component type \"" + std::string(type) + "\" does not fit this field";
    // With no tree to search, a throwaway instance still lets a misfitting type fail; out stays
    // null.
    if (Scope().root == nullptr) {
        const std::unique_ptr<Component> probe = entry->create();
        if (isA(*probe)) return true;
        error = misfit;
        return false;
    }
    Ref<Node> node;
    Resolve(path, node);
    if (!node) return true;
    for (const auto& c : node->Components()) {
        if (c->IsDestroyed() || ComponentRegistry::FindFor(*c) != entry) continue;
        // Index 1 passes over the first match and takes the second. The wrap below 0 is harmless
        // because both paths after it return.
        if (index-- > 0) continue;
        if (!isA(*c)) {
            error = misfit;
            return false;
        }
        out = c.get();
        return true;
    }
    return true;
}

bool NodeLinkScope::LinkOf(const Component* component, std::string& path, std::string& type, size_t& index) {
    if (component == nullptr || component->IsDestroyed()) return false;
    const Node* node = component->GetNode();
    const ComponentRegistry::Entry* entry = ComponentRegistry::FindFor(*component);
    if (node == nullptr || entry == nullptr || !PathOf(node, path)) return false;
    type = entry->name;
    index = 0;
    for (const auto& c : node->Components()) {
        // Tested before counting, so index is the number of earlier live components with the same
        // entry, the order ResolveComponent counts in.
        if (c.get() == component) return true;
        if (!c->IsDestroyed() && ComponentRegistry::FindFor(*c) == entry) ++index;
    }
    return false;
}

Ref<Asset> NodeLinkScope::ResolveAsset(std::string_view name) {
    if (Scope().root == nullptr) return {};
    // Known assets come before the bundles, so a loaded bundle with the same name can't replace
    // the asset a snapshot held.
    if (const LinkedAssets* known = Scope().known) {
        const auto it = known->find(name);
        if (it != known->end()) return it->second;
    }
    for (const Ref<Bundle>& bundle : Bundle::AllLoadedBundles())
        if (bundle && bundle->Contains(name)) return bundle->LoadAsset(name);
    return {};
}

void NodeLinkScope::RecordAsset(Asset* asset) {
    if (asset == nullptr || Scope().record == nullptr) return;
    // emplace keeps an existing entry, so the first asset recorded under a name stays.
    Scope().record->emplace(asset->Name(), asset);
}

}  // namespace engine
