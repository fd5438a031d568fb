#pragma once
// Fields of templates that point at a node of the same template: written as {"node": "a/b"}, the path of
// child names from the template's top node ("" for the top node itself), and null for none. A copy's
// links point at the copy's own nodes, because each is read against the tree being built. Outside a build
// or a snapshot (parsing a template only to check it) a link reads as none. Main thread only.

#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class Node;

// While alive, links are read and written against root; scopes nest.
class NodeLinkScope {
  public:
    explicit NodeLinkScope(const Node* root);
    ~NodeLinkScope();
    NodeLinkScope(const NodeLinkScope&) = delete;
    NodeLinkScope& operator=(const NodeLinkScope&) = delete;

    // out becomes the node at the path below the current root; empty without a scope or when a step is
    // missing.
    static void Resolve(std::string_view path, Ref<Node>& out);
    // The path of node below the current root; false without a scope, for null, or for a node outside it.
    static bool PathOf(const Node* node, std::string& path);

  private:
    const Node* previous_;
};

}  // namespace engine
