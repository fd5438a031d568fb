#pragma once
// Helpers on the engine's own object types, called by the scripts as methods of those objects. A node stands
// for its transform. Main thread only.

#include <string>
#include <string_view>

namespace engine {
class Component;
class Node;
class Object;
}  // namespace engine

namespace UIFramework::Binding {

class EngineExtension {
  public:
    EngineExtension() = delete;

    static bool IsNull(const engine::Object* o);
    // From the component's own node up to the root: the first component whose type is named type.
    static engine::Component* GetComponentInParent(const engine::Component* component, std::string_view type);
    // The node for an auto-injected field, returned as fieldType asks (a node for engine.Transform,
    // engine.RectTransform (rect nodes only) and engine.Node, else its component of that type name).
    static engine::Object* GetAutoInjectNode(engine::Node* trans, const std::string& fieldName,
                                             const std::string& path, std::string_view fieldType);
    // Rect nodes only: scale 1, local position 0, anchored position 0, anchors (0,0)-(1,1), offsets 0,
    // pivot centre, in this order.
    static void Stretch(engine::Node* transform);
    static void SetSizeDelta(engine::Node* rect, float x, float y);
    static void SetAnchoredPosition(engine::Node* rect, float x, float y);
    static void SetLocalPosition(engine::Node* rect, float x, float y, float z);
    static void SetLocalScale(engine::Node* rect, float x, float y, float z);
    static void SetPivot(engine::Node* rect, float x, float y);
    static void SetAnchorMin(engine::Node* rect, float x, float y);
    static void SetAnchorMax(engine::Node* rect, float x, float y);

    // True when the component's type (or a base) has that full name, or it was registered under that name.
    static bool IsOfTypeName(const engine::Component& component, std::string_view type);
    // The node's first live component of that type name, or null.
    static engine::Component* ComponentOfTypeName(const engine::Node& node, std::string_view type);
};

}  // namespace UIFramework::Binding
