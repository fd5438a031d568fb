/*
 * Turns padding, spacing, alignment and child sizes into anchored positions. The groups compute in
 * a space that starts at the parent's top-left corner with y growing downwards, and PlaceChild
 * alone converts to upward y and pivots. A rebuild runs the enabled groups of a node before it
 * descends, so a nested group measures the rectangle its parent has just given it. Nothing is
 * cached between runs: sizes are read afresh from the children.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// The children a group places: active, with a rectangle, not ignoring layout.
std::vector<RectTransform*> LayoutChildren(const Node& node) {
    std::vector<RectTransform*> out;
    for (Node* child : node.Children()) {
        if (child == nullptr || !child->ActiveSelf()) continue;
        RectTransform* rect = RectTransform::Of(child);
        if (rect == nullptr) continue;
        const LayoutElement* element = child->GetComponent<LayoutElement>();
        // A disabled layout element counts as absent, so its ignoreLayout has no effect and the
        // child is placed.
        if (element != nullptr && element->Enabled() && element->ignoreLayout) continue;
        out.push_back(rect);
    }
    return out;
}

// Fractions of the free space before the content: x from the left, y from the top.
glm::vec2 AlignmentFraction(TextAnchor anchor) {
    // Relies on the enum being numbered row * 3 + column: MiddleRight is 5, so 5 % 3 = 2 gives x
    // 1.0 and 5 / 3 = 1 gives y 0.5.
    const int value = static_cast<int>(anchor);
    return {static_cast<float>(value % 3) * 0.5f, static_cast<float>(value / 3) * 0.5f};
}

// Places a child with its top-left corner at pos (x from the parent's left, y down from its top).
void PlaceChild(RectTransform& child, glm::vec2 pos, glm::vec2 size) {
    // With both anchors on the same point, the size delta is the full size and does not depend on
    // the parent's.
    child.SetAnchorMin({0.0f, 1.0f});
    child.SetAnchorMax({0.0f, 1.0f});
    child.SetSizeDelta(size);
    const glm::vec2 pivot = child.Pivot();
    // The anchored position is that of the pivot, with y up. Position (10, 20), size (100, 40) and
    // pivot (0.5, 0.5) give (60, -40).
    child.SetAnchoredPosition({pos.x + pivot.x * size.x, -(pos.y + (1.0f - pivot.y) * size.y)});
}

// Zero counts as set; only a negative value falls back.
float Pick(float set, float fallback) {
    return set >= 0.0f ? set : fallback;
}

}  // namespace

LayoutSizes GetLayoutSizes(const RectTransform& rect) {
    const Rect own = rect.GetRect();
    LayoutSizes sizes{0.0f, 0.0f, own.width, own.height, 0.0f, 0.0f};
    const LayoutElement* e =
        rect.GetNode() != nullptr ? rect.GetNode()->GetComponent<LayoutElement>() : nullptr;
    if (e == nullptr || !e->Enabled()) return sizes;
    sizes.minWidth = Pick(e->minWidth, 0.0f);
    sizes.minHeight = Pick(e->minHeight, 0.0f);
    // The preferred size never drops below the minimum: minimum 80 with preferred 50 gives 80.
    sizes.preferredWidth = std::max(sizes.minWidth, Pick(e->preferredWidth, own.width));
    sizes.preferredHeight = std::max(sizes.minHeight, Pick(e->preferredHeight, own.height));
    sizes.flexibleWidth = Pick(e->flexibleWidth, 0.0f);
    sizes.flexibleHeight = Pick(e->flexibleHeight, 0.0f);
    return sizes;
}

// Works in two passes: the first adds up sizes and flexible weights, the second needs those totals
// to give each child its slot.
void HorizontalOrVerticalLayoutGroup::SetLayout() {
    const RectTransform* self = RectTransform::Of(GetNode());
    if (self == nullptr) return;
    std::vector<RectTransform*> children = LayoutChildren(*GetNode());
    if (reverseArrangement) std::reverse(children.begin(), children.end());
    // Index 0 is x and 1 is y, so the same code lays out rows and columns.
    const int axis = vertical_ ? 1 : 0;
    const int cross = 1 - axis;
    const glm::vec2 area =
        self->GetRect().Size() - glm::vec2(static_cast<float>(padding.left + padding.right),
                                           static_cast<float>(padding.top + padding.bottom));
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    const glm::vec2 align = AlignmentFraction(childAlignment);

    std::vector<glm::vec2> sizes;
    float used = 0.0f;
    float flexibleTotal = 0.0f;
    for (RectTransform* child : children) {
        const LayoutSizes s = GetLayoutSizes(*child);
        const Rect own = child->GetRect();
        glm::vec2 size{control[0] ? s.preferredWidth : own.width,
                       control[1] ? s.preferredHeight : own.height};
        const float flexible = axis == 0 ? s.flexibleWidth : s.flexibleHeight;
        // Force-expand gives each child a weight of at least 1, so children without a flexible
        // size share equally.
        flexibleTotal += expand[axis] ? std::max(flexible, 1.0f) : flexible;
        sizes.push_back(size);
        used += size[axis];
    }
    const float spacingTotal = children.empty() ? 0.0f : spacing * static_cast<float>(children.size() - 1);
    // Clamped at zero: content larger than the area is not shrunk but runs over the end. In a row
    // 300 wide without padding, children of 100 and 50 with spacing 10 leave 140.
    const float free = std::max(0.0f, area[axis] - used - spacingTotal);

    // Free space goes to flexible slots; without any, it shifts the content by the alignment.
    float pos = axis == 0 ? static_cast<float>(padding.left) : static_cast<float>(padding.top);
    if (flexibleTotal <= 0.0f) pos += free * align[axis];
    for (size_t i = 0; i < children.size(); ++i) {
        glm::vec2 size = sizes[i];
        const LayoutSizes s = GetLayoutSizes(*children[i]);
        float flexible = axis == 0 ? s.flexibleWidth : s.flexibleHeight;
        if (expand[axis]) flexible = std::max(flexible, 1.0f);
        // Dividing by the total hands out all the free space, even when the weights sum to less
        // than 1. With 140 free and two weights of 1, each slot grows by 70.
        const float extra = flexibleTotal > 0.0f ? free * flexible / flexibleTotal : 0.0f;
        float slot = size[axis] + extra;
        float offset = 0.0f;
        // A controlled child fills its slot; another keeps its size and is aligned inside the
        // slot.
        if (control[axis])
            size[axis] = slot;
        else
            offset = (slot - size[axis]) * align[axis];

        // Stretching across needs both control and force-expand; otherwise the child keeps its
        // size and is aligned below.
        if (control[cross] && expand[cross]) size[cross] = area[cross];
        glm::vec2 at;
        at[axis] = pos + offset;
        const float crossStart =
            cross == 0 ? static_cast<float>(padding.left) : static_cast<float>(padding.top);
        at[cross] = crossStart + (area[cross] - size[cross]) * align[cross];
        PlaceChild(*children[i], at, size);
        pos += slot + spacing;
    }
}

void GridLayoutGroup::SetLayout() {
    const RectTransform* self = RectTransform::Of(GetNode());
    if (self == nullptr) return;
    const std::vector<RectTransform*> children = LayoutChildren(*GetNode());
    const int n = static_cast<int>(children.size());
    if (n == 0) return;
    const glm::vec2 area =
        self->GetRect().Size() - glm::vec2(static_cast<float>(padding.left + padding.right),
                                           static_cast<float>(padding.top + padding.bottom));
    // A line of k cells has only k - 1 gaps, so one spacing is added before dividing: width 320,
    // cells of 100 and spacing 10 give 330 / 110 = 3. The 0.001 keeps an exact fit from rounding
    // down to one cell fewer.
    const auto fit = [&](int a) {
        const float step = cellSize[a] + spacing[a];
        return step > 0.0f ? std::max(1, static_cast<int>(std::floor((area[a] + spacing[a] + 0.001f) / step)))
                           : 1;
    };
    const int count = std::max(1, constraintCount);
    int columns = 1;
    int rows = 1;
    if (constraint == Constraint::FixedColumnCount) {
        columns = count;
        // Division rounded up, so a partly filled last row counts: 7 children in 3 columns give 9
        // / 3 = 3 rows.
        rows = (n + columns - 1) / columns;
    } else if (constraint == Constraint::FixedRowCount) {
        rows = count;
        columns = (n + rows - 1) / rows;
    } else if (startAxis == Axis::Horizontal) {
        columns = std::min(n, fit(0));
        rows = (n + columns - 1) / columns;
    } else {
        rows = std::min(n, fit(1));
        columns = (n + rows - 1) / rows;
    }
    // Cells along the start axis per line.
    const int perLine = startAxis == Axis::Horizontal ? columns : rows;
    // A single short line is aligned by the cells it fills: 2 children with 5 fixed columns align
    // as a block 2 wide.
    const int usedColumns = startAxis == Axis::Horizontal ? std::min(columns, n) : columns;
    const int usedRows = startAxis == Axis::Horizontal ? rows : std::min(rows, n);
    const glm::vec2 required{usedColumns * cellSize.x + (usedColumns - 1) * spacing.x,
                             usedRows * cellSize.y + (usedRows - 1) * spacing.y};
    const glm::vec2 align = AlignmentFraction(childAlignment);
    const glm::vec2 start{static_cast<float>(padding.left) + (area.x - required.x) * align.x,
                          static_cast<float>(padding.top) + (area.y - required.y) * align.y};
    const bool flipX = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    const bool flipY = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    for (int i = 0; i < n; ++i) {
        // With 3 cells per line, child 4 lands in column 1 of row 1 for a horizontal start axis,
        // and in row 1 of column 1 for a vertical one.
        int column = startAxis == Axis::Horizontal ? i % perLine : i / perLine;
        int row = startAxis == Axis::Horizontal ? i / perLine : i % perLine;
        // Mirrors within the used cells, so the block stays where the alignment put it; of 3
        // columns, 0 becomes 2.
        if (flipX) column = usedColumns - 1 - column;
        if (flipY) row = usedRows - 1 - row;
        PlaceChild(*children[static_cast<size_t>(i)],
                   {start.x + column * (cellSize.x + spacing.x), start.y + row * (cellSize.y + spacing.y)},
                   cellSize);
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect == nullptr || rect->GetNode() == nullptr) return;
    Node* node = rect->GetNode();
    for (const auto& component : node->Components())
        if (auto* group = dynamic_cast<LayoutGroup*>(component.get()); group != nullptr && group->Enabled())
            group->SetLayout();
    // Must follow the groups above, which set the children's sizes. A child without a rectangle
    // passes null, which ends the descent on that branch.
    for (Node* child : node->Children()) ForceRebuildLayoutImmediate(RectTransform::Of(child));
}

}  // namespace engine
