#include "engine/content/NodeLinks.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
const Node*& CurrentRoot() {
    static const Node* root = nullptr;
    return root;
}
}  // namespace

NodeLinkScope::NodeLinkScope(const Node* root) : previous_(CurrentRoot()) {
    CurrentRoot() = root;
}

NodeLinkScope::~NodeLinkScope() {
    CurrentRoot() = previous_;
}

void NodeLinkScope::Resolve(std::string_view path, Ref<Node>& out) {
    const Node* root = CurrentRoot();
    if (root == nullptr) {
        out.Reset();
        return;
    }
    out = path.empty() ? const_cast<Node*>(root) : root->FindChild(path);
}

bool NodeLinkScope::PathOf(const Node* node, std::string& path) {
    const Node* root = CurrentRoot();
    if (root == nullptr || node == nullptr) return false;
    std::string built;
    for (const Node* n = node; n != root; n = n->Parent()) {
        if (n == nullptr) return false;  // outside the tree
        built = built.empty() ? n->Name() : n->Name() + "/" + built;
    }
    path = std::move(built);
    return true;
}

}  // namespace engine
