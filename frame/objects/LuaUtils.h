#pragma once
// Script helpers over an object's subtree: sorting orders and the dotted child-path map of a template's
// instance ("Button.Text"). Main thread only.

#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {
class Node;
class RectTransform;
class Transform;
}  // namespace engine

namespace QV {

class LuaUtils {
  public:
    static constexpr const char* DOT = ".";

    // The rectangle's four corners in its own space (bottom-left, top-left, top-right, bottom-right); none
    // for no rectangle.
    static std::vector<glm::vec3> GetLocalCorners(const engine::RectTransform* rectTransform);
    // With a canvas on the object: override sorting on, at that order; otherwise nothing.
    static void SetCanvasSortingOrder(engine::Node* gameObject, int sortingOrder);
    // Adds the offset to every renderer, then every canvas, on the object and below it, inactive ones too.
    static void SetChildrenSortingOrder(engine::Node* gameObject, int offsetSortingOrder);
    // Every node below the root (not the root), depth first, with its dotted path; a path that occurs twice
    // appears twice, so a table filled in order keeps the later node.
    static std::vector<std::pair<std::string, engine::Node*>> GeneratePrefabMap(
        const engine::Transform* root);
    // Appends the dotted path of cur below root; false when cur is the root.
    static bool GetChildPathToBuilder(const engine::Transform* root, const engine::Transform* cur,
                                      std::string& builder);
};

}  // namespace QV
