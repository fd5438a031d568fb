/*
 * Shows a level as copies of a star in a grid, or as a badge with a number. Setting level or
 * calling SetGray only records the wish; OnUpdate compares level with temp, rebuilds the stars
 * when they differ, and then applies a pending grey change. OnStart draws once whatever the values
 * and finds the grid that OnUpdate sizes each frame.
 */
#include "widgets/display/StarView.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/facade/QVFacade.h"
#include "ui/page/PageManager.h"
#include "widgets/layout/CanvasHideAid.h"

namespace QV::NR {

namespace {

// The star keeps its aspect and fills the content's width (a fixed column count) or its height.
glm::vec2 CellSizeFor(const engine::Node* star, const engine::RectTransform& content,
                      const engine::GridLayoutGroup& grid) {
    // A 40 by 50 star in a content 80 wide gets a cell of 80 by 100; without a fixed column count,
    // a content height of 100 gives the same star 80 by 100. A zero side yields 0 instead of a
    // division by zero.
    const engine::RectTransform* rect = engine::RectTransform::Of(star);
    if (rect == nullptr) return glm::vec2(0.0f);
    const glm::vec2 size = rect->GetRect().Size();
    const glm::vec2 area = content.GetRect().Size();
    if (grid.constraint == engine::GridLayoutGroup::Constraint::FixedColumnCount) {
        const float width = std::abs(area.x);
        return {width, size.x != 0.0f ? size.y * width / size.x : 0.0f};
    }
    const float height = std::abs(area.y);
    return {size.y != 0.0f ? size.x * height / size.y : 0.0f, height};
}

}  // namespace

// Looks the grid up on content instead of using glg, so it also works before OnStart has set that.
void StarView::SetAlignment(int alignmentType) {
    engine::Node* node = content.Get();
    if (node == nullptr) return;
    if (auto* grid = node->GetComponent<engine::GridLayoutGroup>())
        grid->childAlignment = static_cast<engine::TextAnchor>(alignmentType);
}

void StarView::OnCreate() {
    // Comes first because the text below is searched for under overflow.
    if (!overflow && overflowHide) overflow = overflowHide->GetNode();
    if (!overflowText && overflow) overflowText = overflow->GetComponentInChildren<engine::RichText>(true);
}

void StarView::OnStart() {
    // Levels above 5 create no stars, so a drawn level above 10 has left none of its own to clear
    // away.
    if (temp <= 10) Clear();
    Refresh();
    temp = level;
    if (engine::Node* node = content.Get()) glg = node->GetComponent<engine::GridLayoutGroup>();
}

void StarView::OnUpdate() {
    // Recomputed each frame, so the cells follow a content area that changes size.
    if (engine::GridLayoutGroup* grid = glg.Get()) {
        if (const engine::RectTransform* area = engine::RectTransform::Of(content.Get()))
            grid->cellSize = lowStar ? CellSizeFor(lowStar.Get(), *area, *grid) : glm::vec2(0.0f);
    }
    if (level != temp) {
        if (temp <= 10) Clear();
        Refresh();
        temp = level;
    }
    // Placed after the rebuild, so when level and grey change together the new stars get the
    // material in the same frame.
    if (isGrayDirty) {
        isGrayDirty = false;
        ApplyGray();
    }
}

void StarView::Clear() {
    engine::Node* node = content.Get();
    if (node == nullptr) return;
    // A copy: each destruction takes its child out of the list.
    const std::vector<engine::Node*> children(node->Children().begin(), node->Children().end());
    // Destruction has to be immediate: Refresh adds new stars right after, and leftovers would
    // share the grid with them.
    for (engine::Node* child : children)
        if (child != nullptr) engine::DestroyImmediate(child);
}

void StarView::Refresh() {
    if (level <= 0) Clear();
    // Only adds copies; the callers clear the old ones beforehand.
    if (level >= 1 && level <= 5 && lowStar && content)
        for (int i = 0; i < level; ++i) engine::Instantiate(*lowStar.Get(), content.Get());
    CanvasHideAid* badge = overflowHide.Get();
    if (level <= 5) {
        if (badge != nullptr) badge->Hide();
        return;
    }
    if (badge != nullptr) badge->Show();
    // Level 8 shows 3.
    if (engine::RichText* text = overflowText.Get()) text->SetText(std::to_string(level - 5));
}

void StarView::ApplyGray() {
    // Stays null when grey is off or no page manager exists, and that null is what the images are
    // then given.
    engine::Material* gray = nullptr;
    if (isStarGray)
        if (PageManager* pages = QVFacade::PageMgr())
            gray = dynamic_cast<engine::Material*>(pages->GrayMat());
    std::vector<engine::Image*> images;
    if (engine::Node* node = content.Get()) images = node->GetComponentsInChildren<engine::Image>(true);
    // The badge is not searched for below content, so its own image is added separately.
    if (engine::Node* badge = overflow.Get())
        if (auto* image = badge->GetComponent<engine::Image>()) images.push_back(image);
    for (engine::Image* image : images) {
        image->SetMaterial(gray);
        if (gray != nullptr) image->SetMaterialDirty();
    }
}

}  // namespace QV::NR
