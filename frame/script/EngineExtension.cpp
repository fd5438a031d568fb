/*
 * Looks up nodes by name and components by type name, and writes layout values to rect nodes.
 * IsOfTypeName decides the match for both component searches: the climb through the parents and
 * the look at the one node that GetAutoInjectNode has picked. The layout functions go through
 * RectOf and do nothing when it gives null. The name search works on one static stack, so two
 * searches must not overlap.
 */
#include "frame/script/EngineExtension.h"

#include <vector>

#include "engine/content/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"

namespace UIFramework::Binding {
namespace {

// Shared by every child search; it keeps its room between calls.
std::vector<engine::Node*>& SearchStack() {
    static std::vector<engine::Node*> stack = [] {
        std::vector<engine::Node*> s;
        s.reserve(50);
        return s;
    }();
    return stack;
}

// Searches depth first without recursion, `start` included, which must not be null. Children are
// pushed in order and popped from the back: with children A and B, the whole subtree of B is
// searched before A, so of two nodes with the same name the one under the later sibling is found.
engine::Node* FindByName(engine::Node* start, const std::string& name) {
    auto& stack = SearchStack();
    stack.push_back(start);
    engine::Node* found = nullptr;
    while (!stack.empty()) {
        engine::Node* node = stack.back();
        stack.pop_back();
        if (node->Name() == name) {
            found = node;
            break;
        }
        for (engine::Node* child : node->Children()) stack.push_back(child);
    }
    // A hit leaves the loop with nodes still stacked; the next search would otherwise go through
    // them too. Clearing keeps the capacity.
    stack.clear();
    return found;
}

engine::RectTransform* RectOf(engine::Node* node) {
    return engine::RectTransform::Of(node);
}

}  // namespace

bool EngineExtension::IsOfTypeName(const engine::Component& component, std::string_view type) {
    // Climbs from the component's own type to its bases. The common Object type is left out, so
    // asking for its name does not match through the type chain.
    for (const engine::Type* t = engine::TypeRegistry::TypeOf(&component); t != nullptr; t = t->BaseType())
        if (t->FullName() == type && t != engine::EngineTypes::Object()) return true;
    // Reached when no type in the chain matched: the name under which the component was registered
    // may differ from its type's full name.
    const engine::ComponentRegistry::Entry* entry = engine::ComponentRegistry::FindFor(component);
    return entry != nullptr && entry->name == type;
}

engine::Component* EngineExtension::ComponentOfTypeName(const engine::Node& node, std::string_view type) {
    // Destroyed components can still be in the list, so they are passed over and a live one behind
    // them is found.
    for (const auto& c : node.Components())
        if (!c->IsDestroyed() && IsOfTypeName(*c, type)) return c.get();
    return nullptr;
}

bool EngineExtension::IsNull(const engine::Object* o) {
    return o == nullptr || o->IsDestroyed();
}

engine::Component* EngineExtension::GetComponentInParent(const engine::Component* component,
                                                         std::string_view type) {
    if (component == nullptr) return nullptr;
    // The nearest node wins, and on one node the first match in component order.
    for (const engine::Node* n = component->GetNode(); n != nullptr; n = n->Parent())
        if (engine::Component* found = ComponentOfTypeName(*n, type)) return found;
    return nullptr;
}

// Works in two steps: `path` picks the node, then `fieldType` picks what to return from it. With
// fieldName "title", an empty path searches the subtree of `trans` for a node named "title", "."
// takes `trans` itself, and "top/title" is looked up as a path from it. A node that is not found
// is logged as a warning, while a found node without the wanted component gives null with no log
// line.
engine::Object* EngineExtension::GetAutoInjectNode(engine::Node* trans, const std::string& fieldName,
                                                   const std::string& path, std::string_view fieldType) {
    if (trans == nullptr) return nullptr;
    engine::Node* node = nullptr;
    if (path.empty()) {
        node = FindByName(trans, fieldName);
    } else if (path == ".") {
        node = trans;
    } else if (engine::Transform* found = trans->GetTransform().Find(path)) {
        node = found->GetNode();
    }
    if (node == nullptr) {
        engine::Log::Write(engine::LogType::Warning, "Can't find " + fieldName + " with path " + path, trans);
        return nullptr;
    }
    if (fieldType == "engine.Transform" || fieldType == "engine.Node") return node;
    // The rect serves as a test here: the caller gets the node, as for the other transform types.
    if (fieldType == "engine.RectTransform") return engine::RectTransform::Of(node) ? node : nullptr;
    return ComponentOfTypeName(*node, fieldType);
}

// Anchors in opposite corners with zero offsets make the rect fill its parent, whatever its size
// was before.
void EngineExtension::Stretch(engine::Node* transform) {
    engine::RectTransform* rect = RectOf(transform);
    if (rect == nullptr) return;
    rect->SetLocalScale(glm::vec3(1.0f));
    rect->SetLocalPosition(glm::vec3(0.0f));
    rect->SetAnchoredPosition(glm::vec2(0.0f));
    rect->SetAnchorMin(glm::vec2(0.0f));
    rect->SetAnchorMax(glm::vec2(1.0f));
    rect->SetOffsetMin(glm::vec2(0.0f));
    rect->SetOffsetMax(glm::vec2(0.0f));
    rect->SetPivot(glm::vec2(0.5f));
}

// Like the setters below, replaces the whole value, so a caller changing one axis must pass the
// current value of the other. A node without a rect is skipped with no log line.
void EngineExtension::SetSizeDelta(engine::Node* rect, float x, float y) {
    if (auto* r = RectOf(rect)) r->SetSizeDelta({x, y});
}
void EngineExtension::SetAnchoredPosition(engine::Node* rect, float x, float y) {
    if (auto* r = RectOf(rect)) r->SetAnchoredPosition({x, y});
}
// Needs a rect as well, although a local position is not specific to rects: a plain node stays
// where it is.
void EngineExtension::SetLocalPosition(engine::Node* rect, float x, float y, float z) {
    if (auto* r = RectOf(rect)) r->SetLocalPosition({x, y, z});
}
void EngineExtension::SetLocalScale(engine::Node* rect, float x, float y, float z) {
    if (auto* r = RectOf(rect)) r->SetLocalScale({x, y, z});
}
void EngineExtension::SetPivot(engine::Node* rect, float x, float y) {
    if (auto* r = RectOf(rect)) r->SetPivot({x, y});
}
void EngineExtension::SetAnchorMin(engine::Node* rect, float x, float y) {
    if (auto* r = RectOf(rect)) r->SetAnchorMin({x, y});
}
void EngineExtension::SetAnchorMax(engine::Node* rect, float x, float y) {
    if (auto* r = RectOf(rect)) r->SetAnchorMax({x, y});
}

}  // namespace UIFramework::Binding
