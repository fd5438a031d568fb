/*
 * Lays out groups of cells one after another, each behind its header, and keeps objects only for
 * cells near the view. ShowList builds a record per group, and OnButtonExpand turns counts and
 * expanded states into positions; UpdateGroupContentSize must follow, since the layout does not
 * resize the content. Clicks find their group and cell from object names and lead to the same two
 * steps. Scrolling and layout only mark the view dirty, and CheckItemIsOutRange later pools and
 * fills cells. The last clicked group and cell are shared state that decides where the tip opens
 * and what it shifts.
 */
#include "ui/scroll/GroupExpandCircularScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "frame/foundation/ReferencePool.h"
#include "ui/scroll/UIUtils.h"

namespace QV::UIFramework {

namespace {

using CellInfo = UICircularScrollView::CellInfo;

// atoi yields 0 for a name without a leading number, so a header must keep the name ShowList gave
// it, or its click goes to group 0.
int HeaderIndex(const engine::Node* header) {
    return std::atoi(header->Name().c_str());
}

// The cell part of a cell object's name "group-cell", or -1 without one.
int CellIndex(const engine::Node* cell) {
    if (cell == nullptr) return -1;
    const std::string& name = cell->Name();
    // In "3-12" the dash is at position 1 and the text after it gives cell 12.
    const size_t dash = name.find('-');
    return dash == std::string::npos ? -1 : std::atoi(name.c_str() + dash + 1);
}

}  // namespace

// Only the records are released here. The header and cell objects must be back in the object pool
// first, as ClearOneExpandInfo does, because their references are dropped. isExpand is left alone,
// and ShowList counts on that when it shows as many groups again.
void GroupExpandCircularScrollView::ExpandInfo::Clear() {
    size = 0.0f;
    cellCount = 0;
    needShowTipCellIndex = -1;
    button = nullptr;
    inRangeIdxList.clear();
    for (CellInfo* cell : cellInfos) QVFramework::ReferencePool::Release(cell);
    cellInfos.clear();
}

void GroupExpandCircularScrollView::ExpandInfo::RefreshButtonPos(const glm::vec3& newPos) {
    // Stored even without a header object, because Jump2SpecificItem scrolls to it for a shrunk or
    // empty group.
    buttonPos = newPos;
    if (engine::Node* header = button.Get()) header->GetTransform().SetLocalPosition(newPos);
}

GroupExpandCircularScrollView::~GroupExpandCircularScrollView() {
    for (ExpandInfo* info : m_ExpandInfos) QVFramework::ReferencePool::Release(info);
    m_ExpandInfos.clear();
}

// Counts a started row as a whole one: 7 cells at 3 per row make (7 + 2) / 3 = 3 rows, and with a
// cell length of 100 and a spacing of 10 the size is 330. The spacing after the last row is
// included.
float GroupExpandCircularScrollView::GroupSize(int cellCount) {
    const int rows = (cellCount + Row() - 1) / Row();
    return static_cast<float>(rows) * (TemplateLength() + Stride());
}

// The record keeps its position, so the cell can get another object when it scrolls back into
// view.
void GroupExpandCircularScrollView::ReleaseCellObj(CellInfo* cell) {
    if (engine::Node* obj = cell->obj.Get()) SetPoolsObj(obj);
    cell->obj = nullptr;
    cell->pageIdx = 0;
}

void GroupExpandCircularScrollView::Init() {
    UICircularScrollView::Init();
    // The base view's endless wrap moves the cells in m_CellInfos, while this view lays out those
    // in m_ExpandInfos, so auto mode is kept off.
    m_CanAutoScroll = false;
    if (engine::RectTransform* rect =
            engine::RectTransform::Of(dynamic_cast<engine::Node*>(m_ExpandButton.Get()))) {
        // With pivot and anchors at the top left, a position names the header's top left corner,
        // as the layout formulas assume.
        rect->SetPivot({0, 1});
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        const engine::Rect r = rect->GetRect();
        m_ExpandButtonWidth = r.width;
        m_ExpandButtonHeight = r.height;
    }
    if (m_HasExpandTip) InitForTipExpand();
}

void GroupExpandCircularScrollView::DisposeAll() {
    // The base Init calls this on every run, so m_FuncCallBackFunc has to be assigned after Init
    // and before ShowList, which already calls it for the headers.
    UICircularScrollView::DisposeAll();
    m_FuncCallBackFunc = nullptr;
}

void GroupExpandCircularScrollView::ResetExpandTipState() {
    UICircularScrollView::ResetExpandTipState();
    // Without a remembered click the next one starts afresh. ExpandOrShrinkGroup calls the base
    // version instead, because it needs these indices to survive.
    lastClickGroupIndex = lastClickCellIndex = -1;
}

void GroupExpandCircularScrollView::ClearOneExpandInfo(ExpandInfo* info) {
    if (engine::Node* header = info->button.Get()) SetPoolsObj(header);
    for (CellInfo* cell : info->cellInfos) ReleaseCellObj(cell);
    info->Clear();
}

void GroupExpandCircularScrollView::ClearCell() {
    for (ExpandInfo* info : m_ExpandInfos) ClearOneExpandInfo(info);
}

void GroupExpandCircularScrollView::Clear() {
    ClearCell();
    UpdateGroupContentSize();
}

void GroupExpandCircularScrollView::ShowList(const std::vector<int>& numArray) {
    // The remembered click holds indices into the old list.
    if (m_HasExpandTip) ResetExpandTipState();
    // No normalized position from 0 to 1 is near -1, so the next scroll event is not dropped as
    // unchanged.
    m_lastNormalizedPos = -1.0f;
    if (m_IsListInited) ClearCell();
    const size_t n = numArray.size();
    // Groups keep their states only when a list of as many groups is shown again.
    const bool takeDefault = !m_IsListInited || n != m_ExpandInfos.size();
    while (m_ExpandInfos.size() > n) {
        QVFramework::ReferencePool::Release(m_ExpandInfos.back());
        m_ExpandInfos.pop_back();
    }
    for (size_t p = 0; p < n; ++p) {
        if (p >= m_ExpandInfos.size())
            m_ExpandInfos.push_back(QVFramework::ReferencePool::Acquire<ExpandInfo>());
        ExpandInfo* info = m_ExpandInfos[p];
        const int group = static_cast<int>(p);
        engine::Node* header = nullptr;
        if (engine::Object* prefab = m_ExpandButton.Get()) header = GetPoolsObj(prefab, m_Content.Get());
        if (header != nullptr) {
            header->SetName(std::to_string(p));
            engine::Button* button = header->GetComponent<engine::Button>();
            const int64_t id = header->InstanceId();
            // Pooled headers come back for later lists, so the listener is added once per
            // instance. It reads the header's name at click time and so follows whichever group
            // the header stands for by then.
            if (button != nullptr && std::find(m_IsAddedListener.begin(), m_IsAddedListener.end(), id) ==
                                         m_IsAddedListener.end()) {
                m_IsAddedListener.push_back(id);
                engine::Ref<GroupExpandCircularScrollView> self(this);
                engine::Ref<engine::Node> clicked(header);
                button->onClick.AddListener([self, clicked] {
                    GroupExpandCircularScrollView* view = self.Get();
                    engine::Node* node = clicked.Get();
                    if (view != nullptr && node != nullptr) view->OnClickExpand(node);
                });
            }
            header->GetTransform().SetSiblingIndex(group);
        }
        info->cellCount = std::max(0, numArray[p]);
        info->button = header;
        const size_t count = static_cast<size_t>(info->cellCount);
        while (info->cellInfos.size() > count) {
            ReleaseCellObj(info->cellInfos.back());
            QVFramework::ReferencePool::Release(info->cellInfos.back());
            info->cellInfos.pop_back();
        }
        while (info->cellInfos.size() < count)
            info->cellInfos.push_back(QVFramework::ReferencePool::Acquire<CellInfo>());
        if (takeDefault) info->isExpand = m_IsExpand;
        info->size = GroupSize(info->cellCount);
        // A cell index of -1 and no cell object tell the callback that the header itself is to be
        // filled.
        if (m_FuncCallBackFunc) m_FuncCallBackFunc(header, nullptr, group + 1, -1);
        // OnButtonExpand flips the state, so flipping it first leaves it as it was and the call
        // only lays out the group. The upward order matters, because a group's place depends on
        // the states and counts of those before it.
        info->isExpand = !info->isExpand;
        OnButtonExpand(group, true);
    }
    UpdateGroupContentSize();
    m_IsListInited = true;
}

// Flips one group and recomputes positions from it on, or for it alone with bForInit. Earlier
// groups are walked only to count their rows. Vertical example with top padding 10, headers of 40,
// spacing 5 and cells 100 high, 2 per row: an expanded group 0 of 3 cells takes 2 rows, so header
// 1 lies at -(10 + 45 + 2 * 105) = -265 and its first cell at -(10 + 2 * 45 + 210) = -310.
void GroupExpandCircularScrollView::OnButtonExpand(int index, bool bForInit) {
    if (index < 0 || static_cast<size_t>(index) >= m_ExpandInfos.size()) return;
    m_Dirty = true;
    m_ExpandInfos[static_cast<size_t>(index)]->isExpand =
        !m_ExpandInfos[static_cast<size_t>(index)]->isExpand;
    const int row = Row();
    const float H = HeaderLength(), S = Stride();
    const float cellW = m_CellObjectWidth, cellH = m_CellObjectHeight;
    int A = 0;  // cells of the expanded groups so far, in whole rows
    glm::vec3 T(0.0f);
    engine::Node* tip = m_ExpandTips.Get();
    for (int i = 0; i < static_cast<int>(m_ExpandInfos.size()); ++i) {
        ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(i)];
        const int rows = (info->cellCount + row - 1) / row;
        // A grows by full rows, so the division is exact: 4 cells at 3 per row add 6, which gives
        // 2 rows.
        const float R = static_cast<float>(A / row);
        // Comes before the skip of earlier groups, so a tip open in one of them still shifts the
        // groups laid out by this call.
        if (i == lastClickGroupIndex && m_IsExpandTip)
            T = Vertical() ? glm::vec3(0, -(m_ExpandTipsHeight + m_TipsSpacing), 0)
                           : glm::vec3(m_ExpandTipsWidth + m_TipsSpacing, 0, 0);
        if (i < index) {
            if (info->isExpand) A += rows * row;
            continue;
        }
        if (info->button.Get() == nullptr) continue;
        const bool after = lastClickGroupIndex >= 0 && lastClickGroupIndex < i;
        const float fi = static_cast<float>(i);
        glm::vec3 head = Vertical()
                             ? glm::vec3(m_PaddingLeft, -(m_PaddingTop + fi * (H + S) + R * (cellH + S)), 0)
                             : glm::vec3(m_PaddingLeft + fi * (H + S) + R * (cellW + S), -m_PaddingTop, 0);
        if (after) head += T;
        info->RefreshButtonPos(head);
        // Row of the clicked cell: with 3 per row, cell 4 gives 1, so rows from 2 on move past the
        // tip. In other groups -1 matches no row.
        const int u = i == lastClickGroupIndex ? lastClickCellIndex / row : -1;
        if (info->isExpand) {
            for (int j = 0; j < info->cellCount; ++j) {
                CellInfo* cell = info->cellInfos[static_cast<size_t>(j)];
                const int w = j / row, a = j % row;
                const float fw = static_cast<float>(w), fa = static_cast<float>(a);
                cell->itemSize = TemplateLength();
                glm::vec3 pos =
                    Vertical()
                        ? glm::vec3(m_PaddingLeft + fa * cellW + fa * m_SpacingX,
                                    -(m_PaddingTop + fw * (cellH + S) + (fi + 1) * (S + H) + R * (cellH + S)),
                                    0)
                        : glm::vec3(m_PaddingLeft + fw * (cellW + S) + (fi + 1) * (S + H) + R * (cellW + S),
                                    -(m_PaddingTop + fa * cellH + fa * m_SpacingY), 0);
                if (after || (i == lastClickGroupIndex && u >= 0 && u < w)) pos += T;
                cell->pos = pos;
                // True at the end of the clicked row or of the group: with 3 per row and u = 1,
                // cell 5 qualifies since 6 / 3 = 2. The row's own cells are not shifted, so pos
                // still marks where the row starts and the tip goes right after it.
                const bool rowEnd = j == info->cellCount - 1 || (j + 1) / row > u;
                if (w == u && rowEnd && m_IsExpandTip && tip != nullptr)
                    tip->GetTransform().SetLocalPosition(
                        Vertical() ? glm::vec3(m_PaddingLeft, pos.y - cell->itemSize - m_TipsSpacing, 0)
                                   : glm::vec3(pos.x + cell->itemSize + m_TipsSpacing, m_PaddingTop, 0));
            }
            A += rows * row;
        } else {
            // CheckItemIsOutRange skips shrunk groups, so their objects have to be pooled here.
            for (CellInfo* cell : info->cellInfos) ReleaseCellObj(cell);
        }
        if (bForInit) break;
    }
}

void GroupExpandCircularScrollView::OnClickExpand(engine::Node* header) {
    ExpandOrShrinkGroup(HeaderIndex(header), true);
}

void GroupExpandCircularScrollView::ShrinkGroup(int groupIdx) {
    // Without the check, the call would expand a group that is already shrunk.
    if (IsGroupExpand(groupIdx)) ExpandOrShrinkGroup(groupIdx, true);
}

void GroupExpandCircularScrollView::ExpandOrShrinkGroup(int index, bool canShrink) {
    if (index < 0 || static_cast<size_t>(index) >= m_ExpandInfos.size()) return;
    ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(index)];
    if (!canShrink && info->isExpand) return;
    if (info->isExpand) {
        // A tip open in the group is closed with it and opened again when the group expands.
        if (m_HasExpandTip && index == lastClickGroupIndex && m_IsExpandTip) {
            // The base reset hides the tip but keeps the last click, so on reopening ShowCellTip
            // sees the same cell and switches the tip on again.
            info->needShowTipCellIndex = lastClickCellIndex;
            UICircularScrollView::ResetExpandTipState();
        } else {
            info->needShowTipCellIndex = -1;
        }
    } else if (info->needShowTipCellIndex >= 0) {
        const int cell = info->needShowTipCellIndex;
        info->needShowTipCellIndex = -1;
        // ShowCellTip refuses a shrunk group, so the state is set beforehand. It also does the
        // layout and the content size, hence the early return.
        info->isExpand = true;
        ShowCellTip(index, cell, false);
        return;
    }
    OnButtonExpand(index, false);
    UpdateGroupContentSize();
    // Cells of the last group can open beyond the end of the view. If the first one is out of
    // range, the content is scrolled on by one cell length and spacing.
    const bool last = index > 0 && static_cast<size_t>(index) + 1 == m_ExpandInfos.size();
    if (last && info->isExpand && !info->cellInfos.empty()) {
        const CellInfo* first = info->cellInfos.front();
        if (IsOutRange(Vertical() ? first->pos.y : first->pos.x, TemplateLength()))
            MoveContent(Stride() + first->itemSize);
    }
}

// Toggles the tip for the same cell, opens it when closed and moves it when another cell is
// chosen: with a tip at cell 2, choosing cell 5 leaves m_IsExpandTip true and only changes the
// place. With canShrink false, an open tip on the same cell stays as it is.
void GroupExpandCircularScrollView::ShowCellTip(int groupIndex, int cellIndex, bool canShrink) {
    if (!m_HasExpandTip || !IsGroupExpand(groupIndex)) return;
    if (cellIndex < 0 || cellIndex >= m_ExpandInfos[static_cast<size_t>(groupIndex)]->cellCount) return;
    const bool same = groupIndex == lastClickGroupIndex && cellIndex == lastClickCellIndex;
    if (same && m_IsExpandTip && !canShrink) return;
    if (same || !m_IsExpandTip) m_IsExpandTip = !m_IsExpandTip;
    if (m_bNeedDynamicGetTipObj && m_FuncTipPrefabTemplate)
        CheckTipPrefabObj(m_FuncTipPrefabTemplate(groupIndex + 1, cellIndex + 1));
    // If there is no tip object by now, tips are switched off for later calls too, which stop at
    // the first check.
    m_HasExpandTip = m_ExpandTips.Get() != nullptr;
    if (!m_HasExpandTip) ResetExpandTipState();
    if (!m_IsExpandTip) UIUtils::SetActive(m_ExpandTips.Get(), false);
    const int previous = lastClickGroupIndex;
    lastClickGroupIndex = groupIndex;
    lastClickCellIndex = cellIndex;
    // Groups from the earlier of the old and new tip groups on can move: going from group 4 to
    // group 1 starts at 1. Each is flipped twice, so it keeps its state while its positions are
    // renewed.
    const int from = previous < 0 ? groupIndex : std::min(groupIndex, previous);
    for (int k = from; k < static_cast<int>(m_ExpandInfos.size()); ++k) {
        ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(k)];
        info->needShowTipCellIndex = -1;
        info->isExpand = !info->isExpand;
        OnButtonExpand(k, true);
    }
    if (m_IsExpandTip && m_FuncOnClickCallBack)
        m_FuncOnClickCallBack(m_ExpandTips.Get(), groupIndex + 1, cellIndex + 1);
    UpdateGroupContentSize();
}

void GroupExpandCircularScrollView::OnClickCell(engine::Node* cell) {
    // The last click is left for ShowCellTip to compare with, so a click on another cell moves the tip.
    if (cell == nullptr) return;
    // For a name such as "3-12", atoi stops at the dash and gives group 3.
    ShowCellTip(std::atoi(cell->Name().c_str()), CellIndex(cell), true);
}

// Each group adds its header, but only expanded ones add their cells. With paddings of 10, headers
// of 40 and a spacing of 5, two groups take 10 + 2 * 45 + 10 = 110, and expanding one of size 210
// makes it 320.
float GroupExpandCircularScrollView::UpdateGroupContentSize() {
    const int n = static_cast<int>(m_ExpandInfos.size());
    const float lead = Vertical() ? m_PaddingTop : m_PaddingLeft;
    const float trail = Vertical() ? m_PaddingBottom : m_PaddingRight;
    float length = lead + (Stride() + HeaderLength()) * static_cast<float>(n) + trail;
    if (m_HasExpandTip && lastClickGroupIndex >= 0 && lastClickGroupIndex < n &&
        m_ExpandInfos[static_cast<size_t>(lastClickGroupIndex)]->isExpand)
        length += (Vertical() ? m_ExpandTipsHeight : m_ExpandTipsWidth) + m_TipsSpacing + Stride();
    for (const ExpandInfo* info : m_ExpandInfos)
        if (info->isExpand) length += info->size;
    if (engine::RectTransform* content = ContentRect()) {
        glm::vec2 size = content->SizeDelta();
        (Vertical() ? size.y : size.x) = length;
        content->SetSizeDelta(size);
    }
    if (!m_CanDragInView)
        if (engine::ScrollRect* scroll = m_ScrollRect.Get()) scroll->SetEnabled(length >= ViewLength());
    m_Dirty = true;
    return length;
}

void GroupExpandCircularScrollView::ResetAllCellPos() {
    // InitPrefab can call this during Init, before there is a list.
    if (!m_IsListInited) return;
    for (int i = 0; i < static_cast<int>(m_ExpandInfos.size()); ++i) {
        ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(i)];
        // The cell size may just have been taken from a prefab, so the stored group sizes are
        // renewed along with the positions.
        info->size = GroupSize(info->cellCount);
        info->isExpand = !info->isExpand;
        OnButtonExpand(i, true);
    }
    UpdateGroupContentSize();
}

void GroupExpandCircularScrollView::ScrollRectListener(glm::vec2 value) {
    if (!m_IsListInited) return;
    const float v = Vertical() ? value.y : value.x;
    if (std::abs(m_lastNormalizedPos - v) < 0.0001f) return;
    // Values at or beyond the ends are not stored, so movement there keeps marking the view dirty.
    if (v > 0.0f && v < 1.0f) m_lastNormalizedPos = v;
    m_Dirty = true;
}

engine::Node* GroupExpandCircularScrollView::GetCellObj(int group, int j) {
    // A prefab from the callback wins; with no callback, or a null result, the common cell prefab
    // is used.
    if (m_FuncGetCellPrefabTemplate)
        if (engine::Object* prefab = m_FuncGetCellPrefabTemplate(group + 1, j + 1))
            return DynamicGetObj(prefab);
    if (engine::Object* cellObj = m_CellGameObject.Get())
        return UICircularScrollView::GetPoolsObj(cellObj, m_Content.Get());
    return nullptr;
}

void GroupExpandCircularScrollView::Fill(engine::Node* header, engine::Node* cell) {
    if (!m_FuncCallBackFunc || header == nullptr) return;
    const int c = CellIndex(cell);
    m_FuncCallBackFunc(header, cell, HeaderIndex(header) + 1, c < 0 ? -1 : c + 1);
}

// Cells that left the view are pooled for all expanded groups before any are filled, so objects
// freed by one group can serve another in the same pass. A false result keeps m_Dirty set in
// OnLateStep, which then calls this again.
bool GroupExpandCircularScrollView::CheckItemIsOutRange() {
    const float length = TemplateLength();
    for (ExpandInfo* info : m_ExpandInfos) {
        if (!info->isExpand) continue;
        info->inRangeIdxList.clear();
        for (int j = 0; j < static_cast<int>(info->cellInfos.size()); ++j) {
            CellInfo* cell = info->cellInfos[static_cast<size_t>(j)];
            if (IsOutRange(Vertical() ? cell->pos.y : cell->pos.x, length))
                ReleaseCellObj(cell);
            else
                info->inRangeIdxList.push_back(j);
        }
    }
    const int row = Row();
    for (int g = 0; g < static_cast<int>(m_ExpandInfos.size()); ++g) {
        ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(g)];
        if (!info->isExpand) continue;
        bool done = true;
        const std::vector<int>& listed = info->inRangeIdxList;
        for (size_t k = 0; k < listed.size(); ++k) {
            const int j = listed[k];
            CellInfo* cell = info->cellInfos[static_cast<size_t>(j)];
            engine::Node* made = nullptr;
            if (cell->obj.Get() == nullptr) {
                // A prefab seen for the first time can set the cell size and renew the positions,
                // so cell->pos is read only after this call.
                made = GetCellObj(g, j);
                if (m_HasExpandTip) AddCellClickListener(made);
                if (made != nullptr) {
                    cell->obj = made;
                    // Set before Fill, which reads the cell index back from the name, as a click
                    // does later.
                    made->SetName(std::to_string(g) + "-" + std::to_string(j));
                    cell->RefreshObjPos(cell->pos);
                    Fill(info->button.Get(), made);
                }
            }
            cell->RefreshObjPos(cell->pos);
            if (made != nullptr && !HasItemsInPoolByInstance(made)) {
                done = k + 1 == listed.size();
                if (j == row - 1) break;
            }
        }
        if (!done) return false;
    }
    return true;
}

bool GroupExpandCircularScrollView::IsGroupExpand(int groupNum) const {
    if (groupNum < 0 || static_cast<size_t>(groupNum) >= m_ExpandInfos.size()) return false;
    return m_ExpandInfos[static_cast<size_t>(groupNum)]->isExpand;
}

// Takes 0-based indices. A negative cell index refreshes the header, though, as for cells, only
// while the group is expanded. A cell without an object is left out, as it is filled when it
// scrolls in.
void GroupExpandCircularScrollView::RefreshSingleItem(int groupNum, int index) {
    if (groupNum < 0 || static_cast<size_t>(groupNum) >= m_ExpandInfos.size() ||
        m_ScrollRect.Get() == nullptr)
        return;
    const ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(groupNum)];
    if (!info->isExpand || index >= info->cellCount || !m_FuncCallBackFunc) return;
    if (index < 0) {
        m_FuncCallBackFunc(info->button.Get(), nullptr, groupNum + 1, -1);
        return;
    }
    const CellInfo* cell = info->cellInfos[static_cast<size_t>(index)];
    if (IsOutRange(Vertical() ? cell->pos.y : cell->pos.x, TemplateLength()) || cell->obj.Get() == nullptr)
        return;
    m_FuncCallBackFunc(info->button.Get(), cell->obj.Get(), groupNum + 1, index + 1);
}

// An expanded group scrolls to the cell, with an index out of range taken as its first cell; a
// shrunk or empty one scrolls to its header. Negating the position brings the target to the start
// of the view: a cell at y = -310 needs the content at 310.
void GroupExpandCircularScrollView::Jump2SpecificItem(int groupNum, int index) {
    if (groupNum < 0 || static_cast<size_t>(groupNum) >= m_ExpandInfos.size()) {
        Jump2StartOrEnd(true);
        return;
    }
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr) return;
    scroll->SetVelocity({0, 0});
    const ExpandInfo* info = m_ExpandInfos[static_cast<size_t>(groupNum)];
    glm::vec3 target = info->buttonPos;
    if (info->isExpand && !info->cellInfos.empty()) {
        if (index < 0 || index >= info->cellCount) index = 0;
        target = info->cellInfos[static_cast<size_t>(index)]->pos;
    }
    glm::vec2 c = ContentPos();
    if (Vertical())
        c.y = -target.y;
    else
        c.x = -target.x;
    SetContentPos(c);
    m_Dirty = true;
}

}  // namespace QV::UIFramework
