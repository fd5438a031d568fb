#pragma once
// Object templates: node trees read from JSON (see docs/formats.md), and instantiation of templates and of
// live nodes.
//
// Instantiation builds the whole tree inactive, sets every component's fields, then activates the top node as
// the original says, so creation moments see their fields and the complete tree. The top node of a copy is
// named as the original followed by "(Clone)".

#include <rapidjson/fwd.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/NodeLinks.h"
#include "engine/core/Object.h"

namespace engine {

class Node;

namespace detail {

struct ComponentRecord {
    const ComponentRegistry::Entry* type = nullptr;  // registry entries live for the process
    std::string fields = "{}";                       // JSON object text
    bool enabled = true;
};

struct RectRecord {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f};
};

struct NodeRecord {
    std::string name;
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    std::optional<RectRecord> rect;  // set: the node has a rectangle transform
    std::vector<ComponentRecord> components;
    std::vector<NodeRecord> children;
};

}  // namespace detail

class Template : public Object {
  public:
    // Empty, with error, when the text is no node tree, names a component type that is not registered, or
    // has a field value that does not fit its component.
    static std::shared_ptr<Template> Parse(std::string_view text, std::string name, std::string* error);
    // The same from an already parsed node tree (a scene's nodes).
    static std::shared_ptr<Template> FromValue(const rapidjson::Value& tree, std::string name,
                                               std::string* error);
    // A template copying a live node's subtree: placement, flags and component fields (written then read back
    // through the registry). Empty, with error, when a component's type is not registered.
    static std::shared_ptr<Template> FromNode(const Node& node, std::string* error);

    const detail::NodeRecord& Root() const { return root_; }

    // Builds the tree under parent (or at the root), its top node named topName and inactive. keepWorld: the
    // template's placement is taken as world placement; otherwise as local placement under parent. Null,
    // with error and nothing left behind, when a component's fields cannot be set.
    Node* BuildInactive(Node* parent, bool keepWorld, std::string topName, std::string* error) const;
    // Gives the top node its own active flag; the tree's creation and enable moments run here.
    void Activate(Node* top) const;

    // Every Ref to this template reads empty from now on; the owner frees it when it drops it.
    void DestroyAsset() { MarkDestroyed(); }

  private:
    explicit Template(std::string name) : Object(std::move(name)) {}
    detail::NodeRecord root_;
    LinkedAssets assets_;  // what a live node's asset links held when this copy of it was taken
};

// Null (logged) when building fails.
Node* Instantiate(const Template& original, Node* parent = nullptr, bool keepWorld = false);
// Copies a live node and its subtree. Without parent, or with keepWorld, the copy takes the original's world
// placement; otherwise the original's local placement under parent.
Node* Instantiate(const Node& original, Node* parent = nullptr, bool keepWorld = false);

}  // namespace engine
