/*
 * Derives UI sizes from rectangles measured at set moments, not continuously. ScrollRectWidthFit
 * caches its rectangle and pixel multiplier on creation and resizes once at start; StarSizeModify
 * caches its grid on creation and recomputes the cells at each enable, so a later change of size
 * waits for the next enable.
 */
#include "widgets/layout/SizeAids.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

void ScrollRectWidthFit::OnCreate() {
    m_BG = engine::RectTransform::Of(GetNode());
    if (const auto* image = GetNode()->GetComponent<engine::Image>())
        m_PixelPerUnitMultiplier = image->PixelsPerUnitMultiplier();
}

void ScrollRectWidthFit::OnStart() {
    const engine::ScrollRect* scroll = m_Scroll.Get();
    const engine::RectTransform* area =
        scroll != nullptr ? engine::RectTransform::Of(scroll->GetNode()) : nullptr;
    if (area == nullptr || m_BG == nullptr || m_GridSize <= 0.0f) return;
    m_Corners = area->LocalCorners();  // bottom-left, top-left, top-right, bottom-right
    const float w = std::fabs(m_Corners[0].x - m_Corners[3].x);
    // A width of 250 with steps of 100 rounds up to 300, and a multiplier of 2 then brings it to
    // 150.
    const float width = m_GridSize * std::ceil(w / m_GridSize) / m_PixelPerUnitMultiplier;
    glm::vec2 delta = m_BG->SizeDelta();
    delta.x += width - m_BG->GetRect().width;  // the width, whatever the anchors
    m_BG->SetSizeDelta(delta);
}

void StarSizeModify::OnCreate() {
    gridLayout = GetNode()->GetComponent<engine::GridLayoutGroup>();
}

void StarSizeModify::OnEnable() {
    engine::GridLayoutGroup* grid = gridLayout.Get();
    const engine::RectTransform* rect = engine::RectTransform::Of(GetNode());
    if (grid == nullptr || rect == nullptr) return;
    const glm::vec2 own = rect->GetRect().Size();
    // With size {2, 3} and a height of 300 the cells become 200 by 300; None leaves them as they
    // are.
    if (controlType == ControlType::HeightControlWidth && size.y != 0.0f)
        grid->cellSize = {own.y * size.x / size.y, own.y};
    else if (controlType == ControlType::WidthControlHeight && size.x != 0.0f)
        grid->cellSize = {own.x, own.x * size.y / size.x};
}
