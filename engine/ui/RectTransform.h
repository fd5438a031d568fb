#pragma once
// A transform that also places a rectangle inside its parent's rectangle, for interface nodes.
//
// The anchors are fractions of the parent rectangle (min and max corner); the pivot is a fraction of the own
// rectangle. The anchor reference point is where the pivot would sit with anchored position zero: the point
// at the pivot's fraction between the two anchors. With both anchors equal, size delta is the size; with
// stretched anchors the size is the anchored span plus size delta. A parent without a rectangle (or no
// parent) counts as a zero-sized rectangle at its origin.
//
// The anchored position is what is stored: the local position's x, y are the anchor reference point plus
// the anchored position, so they follow when the parent's rectangle or the anchors change, and setting either
// one is seen in the other. The local position's z is kept as set.

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace engine {

// A component told, at the end of a change, that its node's rectangle changed its computed size: by the
// rectangle's own setters or by a parent's change that a stretched rectangle follows. An unchanged size
// tells nothing.
class IRectDimensionsHandler {
  public:
    virtual ~IRectDimensionsHandler() = default;
    virtual void OnRectTransformDimensionsChange() = 0;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
    glm::vec2 Min() const { return {x, y}; }
    glm::vec2 Max() const { return {x + width, y + height}; }
    glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    glm::vec2 Size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};

class RectTransform : public Transform {
  public:
    explicit RectTransform(Node* node) : Transform(node) {}
    bool IsRect() const override { return true; }

    // A node with a rectangle transform in the current world, under parent or at the root.
    static Node* CreateNode(std::string name, Node* parent = nullptr) {
        return Node::CreateWith<RectTransform>(std::move(name), parent);
    }
    // The node's rectangle transform; null for no node or a node with a plain transform.
    static RectTransform* Of(const Node* node) {
        return node != nullptr ? node->GetTransformAs<RectTransform>() : nullptr;
    }

    glm::vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(glm::vec2 v) {
        ChangeSize([&] { anchorMin_ = v; });
    }
    glm::vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(glm::vec2 v) {
        ChangeSize([&] { anchorMax_ = v; });
    }
    glm::vec2 Pivot() const { return pivot_; }
    void SetPivot(glm::vec2 v) { Place(pivot_, v); }
    // The pivot's offset from the anchor reference point, in the parent's space.
    glm::vec2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(glm::vec2 v) { Place(anchoredPosition_, v); }
    glm::vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(glm::vec2 v) {
        ChangeSize([&] { sizeDelta_ = v; });
    }

    glm::vec3 LocalPosition() const override;
    void SetLocalPosition(const glm::vec3& p) override;

    // Offsets of the rectangle's lower-left and upper-right corners from their anchors. Setting one moves
    // that corner only: size delta and anchored position change together, the other corner stays.
    glm::vec2 OffsetMin() const;
    void SetOffsetMin(glm::vec2 v);
    glm::vec2 OffsetMax() const;
    void SetOffsetMax(glm::vec2 v);

    // Where the pivot sits in the parent's space (from the parent's pivot) with anchored position zero.
    glm::vec2 AnchorReferencePoint() const;
    // The rectangle in the node's own space (relative to its pivot).
    Rect GetRect() const;
    // World corners: bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec3, 4> WorldCorners() const;
    // The same corners in local space.
    std::array<glm::vec3, 4> LocalCorners() const;

  private:
    Rect ParentRect() const;
    template <typename Change>
    void ChangeSize(Change&& change) {
        const glm::vec2 before = GetRect().Size();
        const auto fields = [this] {
            return std::tuple(anchorMin_, anchorMax_, anchoredPosition_, sizeDelta_);
        };
        const auto placedBefore = fields();
        change();
        if (fields() != placedBefore) PlacementChanged();
        NotifySizeChange(before);
    }
    // Tells this node's handlers and then those of the stretched children whose size followed.
    void NotifySizeChange(glm::vec2 before);

    glm::vec2 anchorMin_{0.5f, 0.5f};
    glm::vec2 anchorMax_{0.5f, 0.5f};
    glm::vec2 pivot_{0.5f, 0.5f};
    glm::vec2 anchoredPosition_{0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
};

}  // namespace engine
