/*
 * Changes sorting orders on an object or its subtree, reads rectangle corners and names the nodes
 * below a root by dotted path. GeneratePrefabMap flattens the tree with Collect, then has
 * GetChildPathToBuilder spell each path into one reused string.
 */
#include "frame/objects/LuaUtils.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"

namespace QV {

namespace {
// Puts a node before its descendants, so the starting node ends up at index 0.
void Collect(engine::Node* node, std::vector<engine::Node*>& out) {
    out.push_back(node);
    for (engine::Node* child : node->Children()) Collect(child, out);
}
}  // namespace

std::vector<glm::vec3> LuaUtils::GetLocalCorners(const engine::RectTransform* rectTransform) {
    if (rectTransform == nullptr) return {};
    const auto corners = rectTransform->LocalCorners();
    return {corners.begin(), corners.end()};
}

void LuaUtils::SetCanvasSortingOrder(engine::Node* gameObject, int sortingOrder) {
    engine::Canvas* canvas = gameObject != nullptr ? gameObject->GetComponent<engine::Canvas>() : nullptr;
    if (canvas == nullptr) return;
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(sortingOrder);
}

// The offset is relative to the current order, so repeated calls add up: 5 with an offset of 10
// becomes 15, then 25.
void LuaUtils::SetChildrenSortingOrder(engine::Node* gameObject, int offsetSortingOrder) {
    if (gameObject == nullptr) return;
    for (engine::Renderer* r : gameObject->GetComponentsInChildren<engine::Renderer>(true))
        r->SetSortingOrder(r->SortingOrder() + offsetSortingOrder);
    for (engine::Canvas* c : gameObject->GetComponentsInChildren<engine::Canvas>(true))
        c->SetSortingOrder(c->SortingOrder() + offsetSortingOrder);
}

// Recurses up to root first, so names are appended top down. The result says whether a level wrote
// a name, which decides the dot: for Text under Button the root returns false, Button is added
// bare and returns true, then "." and "Text" follow.
bool LuaUtils::GetChildPathToBuilder(const engine::Transform* root, const engine::Transform* cur,
                                     std::string& builder) {
    if (cur == nullptr || cur == root) return false;
    if (GetChildPathToBuilder(root, cur->Parent(), builder)) builder += DOT;
    builder += cur->GetNode()->Name();
    return true;
}

std::vector<std::pair<std::string, engine::Node*>> LuaUtils::GeneratePrefabMap(
    const engine::Transform* root) {
    std::vector<std::pair<std::string, engine::Node*>> map;
    if (root == nullptr) return map;
    std::vector<engine::Node*> nodes;
    Collect(root->GetNode(), nodes);
    std::string builder;
    builder.reserve(64);
    // Index 0 is the root itself, which has no path.
    for (size_t i = 1; i < nodes.size(); ++i) {
        builder.clear();
        if (GetChildPathToBuilder(root, &nodes[i]->GetTransform(), builder))
            map.emplace_back(builder, nodes[i]);
    }
    return map;
}

}  // namespace QV
