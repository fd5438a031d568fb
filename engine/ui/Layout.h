#pragma once
// Automatic layout of the interface toolkit: a layout element that states a child's sizes, the horizontal,
// vertical and grid groups that place their children, and the immediate rebuild. Groups act only when rebuilt
// (no per-frame pass in the stand-in). Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class RectTransform;

// Sizes a layout group reads from a child; -1 leaves one unset (the child's own rectangle size serves).
class LayoutElement : public Component {
  public:
    bool ignoreLayout = false;
    float minWidth = -1.0f;
    float minHeight = -1.0f;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
    float flexibleWidth = -1.0f;
    float flexibleHeight = -1.0f;
};

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
  public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the node's active children that do not ignore layout, in child order.
    virtual void SetLayout() = 0;
};

// Horizontal and vertical groups: children in a row or a column with spacing between them. With control of a
// size, a child takes its preferred size on that axis; with force-expand the free space is shared out.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing = 0.0f;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;
    bool reverseArrangement = false;

    void SetLayout() override;

  protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

  private:
    bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

// Children in cells of one size, filled row by row (or column by column) from a corner.
class GridLayoutGroup : public LayoutGroup {
  public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f, 0.0f};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void SetLayout() override;
};

// The sizes a layout group reads from a child: its layout element's where set, else its rectangle's.
struct LayoutSizes {
    float minWidth = 0, minHeight = 0, preferredWidth = 0, preferredHeight = 0, flexibleWidth = 0,
          flexibleHeight = 0;
};
LayoutSizes GetLayoutSizes(const RectTransform& rect);

class LayoutRebuilder {
  public:
    // Lays out the rectangle and everything below it now, from the top down: a group sizes and places its
    // children before they place theirs within their new sizes. Null does nothing.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

QV_DESCRIBE(LayoutElement, ignoreLayout, minWidth, minHeight, preferredWidth, preferredHeight, flexibleWidth,
            flexibleHeight)
QV_DESCRIBE(HorizontalLayoutGroup, spacing, childControlWidth, childControlHeight, childForceExpandWidth,
            childForceExpandHeight, reverseArrangement, childAlignment)
QV_DESCRIBE(VerticalLayoutGroup, spacing, childControlWidth, childControlHeight, childForceExpandWidth,
            childForceExpandHeight, reverseArrangement, childAlignment)
QV_DESCRIBE(GridLayoutGroup, cellSize, spacing, startCorner, startAxis, constraint, constraintCount,
            childAlignment)

}  // namespace engine
