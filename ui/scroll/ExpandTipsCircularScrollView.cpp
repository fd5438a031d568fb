/*
 * Keeps a tip panel open behind the row of a chosen cell. OnClickCell turns the clicked object
 * into an index, ShowCellTip decides whether the tip opens, moves or closes and where it sits, and
 * ApplyOffset moves the later rows and resizes the content. m_IsExpandTip and lastClickCellIndex
 * together hold the state, and both showing a list and ResetExpandTipState clear the remembered
 * cell.
 */
#include "ui/scroll/ExpandTipsCircularScrollView.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Node.h"
#include "ui/scroll/UIUtils.h"

namespace QV::UIFramework {

void ExpandTipsCircularScrollView::Init() {
    UICircularScrollView::Init();
    m_CanAutoScroll = false;
    InitForTipExpand();
}

void ExpandTipsCircularScrollView::ShowList(int num, bool bJumpStart) {
    UICircularScrollView::ShowList(num, bJumpStart);
    ResetExpandTipState();
}

engine::Node* ExpandTipsCircularScrollView::GetPoolsObj(int idx) {
    engine::Node* obj = UICircularScrollView::GetPoolsObj(idx);
    // Listeners are attached as the object is handed out, so cells from the pool can react to
    // clicks.
    AddCellClickListener(obj);
    return obj;
}

void ExpandTipsCircularScrollView::DisposeAll() {
    UICircularScrollView::DisposeAll();
    m_FuncOnClickCallBack = nullptr;
}

void ExpandTipsCircularScrollView::OnClickCell(engine::Node* cell) {
    if (cell == nullptr) return;
    // The object's name must be its 0-based cell index in digits: "7" opens the tip for cell 7.
    ShowCellTip(std::atoi(cell->Name().c_str()), true);
}

void ExpandTipsCircularScrollView::ResetExpandTipState() {
    UICircularScrollView::ResetExpandTipState();
    lastClickCellIndex = -1;
}

void ExpandTipsCircularScrollView::ShowCellTip(int index, bool canShrink) {
    const int count = static_cast<int>(m_CellInfos.size());
    if (index < 0 || index >= count) return;
    const bool same = index == lastClickCellIndex;
    if (same && m_IsExpandTip && !canShrink) return;
    // The flag flips for the same cell or when no tip is open. With the tip at cell 3, a click on
    // 5 leaves it true and the tip moves; a second click on 5 closes it.
    if (same || !m_IsExpandTip) m_IsExpandTip = !m_IsExpandTip;
    lastClickCellIndex = index;
    // Runs before m_ExpandTips is read, so the tip used below is the one in place after the
    // template check.
    if (m_bNeedDynamicGetTipObj && m_FuncTipPrefabTemplate)
        CheckTipPrefabObj(m_FuncTipPrefabTemplate(index + 1));
    engine::Node* tip = m_ExpandTips.Get();
    if (!m_IsExpandTip) UIUtils::SetActive(tip, false);

    // The layout with no tip open, then the rows after the clicked one moved past the tip.
    for (int i = 0; i < count; ++i) m_CellInfos[static_cast<size_t>(i)]->pos = GetCellOriPos(i);
    const int row = Row();
    // Last cell of the clicked row, capped for a short final row. With 3 per row and 8 cells,
    // index 4 gives 5, and index 7 gives min(8, 7) = 7.
    const int k = std::min((index / row + 1) * row - 1, count - 1);
    const CellInfo* last = m_CellInfos[static_cast<size_t>(k)];
    glm::vec3 offset(0.0f);
    if (m_IsExpandTip) {
        glm::vec3 at;
        if (Vertical()) {
            // Positions fall as the list goes down: a last cell at y -200 with size 100 and tip
            // spacing 10 puts the tip at -310.
            at = {m_PaddingLeft, last->pos.y - last->itemSize - m_TipsSpacing, 0};
            offset = {0, -(m_ExpandTipsHeight + m_TipsSpacing + m_SpacingY), 0};
        } else {
            at = {last->pos.x + last->itemSize + m_TipsSpacing, m_PaddingTop, 0};
            offset = {m_ExpandTipsWidth + m_TipsSpacing + m_SpacingX, 0, 0};
        }
        if (tip != nullptr) tip->GetTransform().SetLocalPosition(at);
        if (m_FuncOnClickCallBack) m_FuncOnClickCallBack(tip, index + 1);
    }
    // Also runs on closing, with a zero offset, so that the cell objects return to the positions
    // restored above.
    ApplyOffset(index, offset);
}

void ExpandTipsCircularScrollView::ApplyOffset(int index, glm::vec3 offset) {
    const int row = Row();
    for (size_t i = 0; i < m_CellInfos.size(); ++i) {
        CellInfo* cell = m_CellInfos[i];
        // Integer division compares rows, so cells beside the clicked one stay where they are.
        if (static_cast<int>(i) / row > index / row) cell->pos += offset;
        cell->RefreshObjPos(cell->pos);
    }
    UpdateContentSize(0);
    m_Dirty = true;
}

}  // namespace QV::UIFramework
