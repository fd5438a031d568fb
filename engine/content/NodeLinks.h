#pragma once
// Fields of templates that point at a node of the same template: written as {"node": "a/b"}, the path of
// child names from the template's top node ("" for the top node itself), and null for none. A copy's
// links point at the copy's own nodes, because each is read against the tree being built. Outside a build
// or a snapshot (parsing a template only to check it) a link reads as none. Main thread only.
//
// The same holds for links to a component of such a node, {"node": path, "component": type, "index": n}
// (the n-th component of that registered type on the node, 0 when left out), and for links to an asset,
// {"asset": name}: the asset of that name in the first loaded bundle holding it, or, for a copy of a live
// node, the asset the original held.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Asset.h"
#include "engine/core/Object.h"

namespace engine {

class Component;
class Node;

// Assets by name that a snapshot's fields held, so a build from it gives the fields the same assets.
using LinkedAssets = std::map<std::string, Ref<Asset>, std::less<>>;

// While alive, links are read and written against root; scopes nest. known: assets a build looks up first;
// record: where a snapshot keeps the assets it writes.
class NodeLinkScope {
  public:
    explicit NodeLinkScope(const Node* root, const LinkedAssets* known = nullptr,
                           LinkedAssets* record = nullptr);
    ~NodeLinkScope();
    NodeLinkScope(const NodeLinkScope&) = delete;
    NodeLinkScope& operator=(const NodeLinkScope&) = delete;

    // out becomes the node at the path below the current root; empty without a scope or when a step is
    // missing.
    static void Resolve(std::string_view path, Ref<Node>& out);
    // The path of node below the current root; false without a scope, for null, or for a node outside it.
    static bool PathOf(const Node* node, std::string& path);

    using IsA = bool (*)(const Component&);
    // out becomes the index-th component of the registered type `type` on the node at path: null without a
    // scope or when the node or component is missing. False, with error, for a type no one registered or
    // one that is not isA (checked on a fresh instance when there is no scope).
    static bool ResolveComponent(std::string_view path, std::string_view type, size_t index, IsA isA,
                                 Component*& out, std::string& error);
    // The node path, registered type name and index among its node's components of that type; false without
    // a scope, for null, for a component outside the tree or of an unregistered type.
    static bool LinkOf(const Component* component, std::string& path, std::string& type, size_t& index);

    // The asset a link names: the scope's known one, else the first loaded bundle's; none outside a build.
    static Ref<Asset> ResolveAsset(std::string_view name);
    // Keeps the asset for the snapshot being taken, when one is.
    static void RecordAsset(Asset* asset);

  private:
    const Node* previousRoot_;
    const LinkedAssets* previousKnown_;
    LinkedAssets* previousRecord_;
};

}  // namespace engine
