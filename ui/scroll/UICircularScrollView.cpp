/*
 * Shows a long list with few objects: each item has a CellInfo record with its position and size,
 * and only records near the view hold a pooled object. Init prepares the scroll area and clears
 * callbacks, so they are assigned after it and before ShowList, which builds the records and sizes
 * the content. Scrolling, jumps and size changes set m_Dirty, and OnLateStep then runs
 * CheckItemList to recycle, create and place objects. In auto mode the same records are drawn
 * again on further pages, and the content is moved by whole pages at its ends so that scrolling
 * can go on.
 */
#include "ui/scroll/UICircularScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <glm/geometric.hpp>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "frame/foundation/ReferencePool.h"
#include "ui/scroll/UIUtils.h"

namespace QV::UIFramework {

namespace {

// The tolerance is absolute up to 1 and relative above: 200000 and 200001 count as equal, since
// the limit there is about 2, while 0 and 0.00002 do not.
bool Approximately(float a, float b) {
    return std::abs(a - b) < 1e-5f * std::max(1.0f, std::max(std::abs(a), std::abs(b)));
}

// An object that is not a node becomes null in the cast, so callers test the result before use.
engine::RectTransform* RectOf(engine::Object* object) {
    return engine::RectTransform::Of(dynamic_cast<engine::Node*>(object));
}

// Reads back the 0-based index that CheckItemList wrote into the object's name; callers add 1 for
// callbacks.
int ParsedIndex(const engine::Node* obj) {
    return std::atoi(obj->Name().c_str());
}

}  // namespace

void UICircularScrollView::CellInfo::RefreshObjPos(const glm::vec3& newPos) const {
    if (engine::Node* o = obj.Get()) o->GetTransform().SetLocalPosition(newPos);
}

// Moves the object only. The record's pos stays the place on page 0, from which later passes work
// out the page positions.
void UICircularScrollView::CellInfo::ApplyObjOffsetPos(const glm::vec3& offset) const {
    if (engine::Node* o = obj.Get())
        o->GetTransform().SetLocalPosition(o->GetTransform().LocalPosition() + offset);
}

UICircularScrollView::~UICircularScrollView() {
    // The records are the view's alone; their objects go with the content.
    for (CellInfo* cell : m_CellInfos) QVFramework::ReferencePool::Release(cell);
}

// Corrects m_Row in place, so that the divisions and remainders by the row count cannot meet a
// zero.
int UICircularScrollView::Row() {
    if (m_Row < 1) {
        engine::Log::Warning("UICircularScrollView m_Row " + std::to_string(m_Row) +
                             " is below 1, taken as 1");
        m_Row = 1;
    }
    return m_Row;
}

// Init puts both anchors on the same edge along the scroll direction, so the size delta is the
// full length there.
float UICircularScrollView::ContentLength() const {
    engine::RectTransform* content = ContentRect();
    if (content == nullptr) return 0.0f;
    return Vertical() ? content->SizeDelta().y : content->SizeDelta().x;
}

glm::vec2 UICircularScrollView::ContentPos() const {
    engine::RectTransform* content = ContentRect();
    return content != nullptr ? content->AnchoredPosition() : glm::vec2(0.0f);
}

void UICircularScrollView::SetContentPos(glm::vec2 pos) const {
    if (engine::RectTransform* content = ContentRect()) content->SetAnchoredPosition(pos);
}

// A positive delta scrolls towards the end of the list: vertical content rises, horizontal content
// goes left.
void UICircularScrollView::ShiftContent(float delta) const {
    glm::vec2 c = ContentPos();
    if (Vertical())
        c.y += delta;
    else
        c.x -= delta;
    SetContentPos(c);
}

void UICircularScrollView::RebuildScrollArea() const {
    if (engine::ScrollRect* scroll = m_ScrollRect.Get()) scroll->Rebuild(engine::CanvasUpdate::PostLayout);
}

// Ends and begins the drag on the scroll area with a copy of the last event, so that dragging goes
// on from content just moved by code. The view's own handlers are not called, and m_IsDrag keeps
// its value.
void UICircularScrollView::RestartDrag() {
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr || !_curEventData) return;
    engine::PointerEventData eventData = *_curEventData;
    scroll->OnEndDrag(eventData);
    scroll->OnBeginDrag(eventData);
}

void UICircularScrollView::DisposeAll() {
    m_GetItemAdaptingSize = nullptr;
    m_RefreshItemCallBack = nullptr;
    m_FuncGetPrefabTemplate = nullptr;
}

// Callbacks are dropped on every call, even when the rest is skipped, so they have to be assigned
// again after each Init. Without a scroll area m_isInited stays false and a later call tries
// again.
void UICircularScrollView::Init() {
    DisposeAll();
    if (m_isInited) return;
    Row();
    m_PrefabInstanceIdList.clear();
    engine::ScrollRect* scroll = GetNode()->GetComponent<engine::ScrollRect>();
    m_ScrollRect = scroll;
    if (scroll == nullptr) {
        engine::Log::Warning("UICircularScrollView found no scroll area on " + GetNode()->Name());
        return;
    }
    m_Content = scroll->content.Get();
    scroll->horizontal = !Vertical();
    scroll->vertical = Vertical();
    if (engine::RectTransform* view = engine::RectTransform::Of(GetNode()))
        m_scrollViewRectTransRect = view->GetRect();
    engine::RectTransform* content = ContentRect();
    if (content != nullptr) {
        const engine::Rect r = content->GetRect();
        // UpdateContentSize later overwrites the length along the scroll direction. The other one
        // keeps this value and sizes single-row cells in InitPrefab.
        m_ContentHeight = r.height;
        m_ContentWidth = r.width;
        // Pivot and anchors at the start edge make position 0 the start of the list. Anchors that
        // already sit there are kept, whether the content is fixed or stretched across the scroll
        // direction.
        content->SetPivot({0, 1});
        const glm::vec2 lo = content->AnchorMin(), hi = content->AnchorMax();
        if (Vertical()) {
            const bool ok = lo == glm::vec2(0, 1) && (hi == glm::vec2(0, 1) || hi == glm::vec2(1, 1));
            if (!ok) {
                content->SetAnchorMin({0, 1});
                content->SetAnchorMax({1, 1});
            }
        } else {
            const bool ok = hi == glm::vec2(0, 1) && (lo == glm::vec2(0, 1) || lo == glm::vec2(0, 0));
            if (!ok) {
                content->SetAnchorMin({0, 0});
                content->SetAnchorMax({0, 1});
            }
        }
    }
    InitPrefab(m_CellGameObject.Get());
    // Removes every listener on the scroll area, including those added elsewhere, so the view's
    // own is registered just once.
    scroll->onValueChanged.RemoveAllListeners();
    engine::Ref<UICircularScrollView> self(this);
    scroll->onValueChanged.AddListener([self](glm::vec2 value) {
        if (UICircularScrollView* view = self.Get()) view->ScrollRectListener(value);
    });
    OnDragListener({0, 0});
    m_isInited = true;
}

// Changes the prefab itself, so that instances made from it start with the top left pivot the
// layout needs. A prefab stretched across the scroll direction keeps its anchors.
void UICircularScrollView::InitPrefab(engine::Object* cellObj) {
    engine::RectTransform* rect = RectOf(cellObj);
    if (rect == nullptr) return;
    const glm::vec2 lo = rect->AnchorMin(), hi = rect->AnchorMax();
    const bool stretches = Vertical() ? (lo == glm::vec2(0, 1) && hi == glm::vec2(1, 1))
                                      : (lo == glm::vec2(0, 0) && hi == glm::vec2(0, 1));
    rect->SetPivot({0, 1});
    if (!stretches) {
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
    }
    rect->SetAnchoredPosition({0, 0});
    bool tookSize = false;
    // Only the first measured prefab sets the common cell size, as later ones find it filled in.
    if (Approximately(m_CellObjectHeight, 0.0f) && Approximately(m_CellObjectWidth, 0.0f)) {
        m_CellGameObject = cellObj;
        const engine::Rect r = rect->GetRect();
        m_CellObjectWidth = r.width;
        m_CellObjectHeight = r.height;
        tookSize = true;
    }
    // In a single row with adapting sizes, the cell is made as wide as a vertical content or as
    // high as a horizontal one.
    if (Row() == 1 && m_AdaptingSize && !stretches) {
        glm::vec2 size = rect->SizeDelta();
        if (Vertical())
            size.x = m_ContentWidth;
        else
            size.y = m_ContentHeight;
        rect->SetSizeDelta(size);
    } else if (tookSize && !m_AdaptingSize) {
        // Records made earlier were laid out with a cell size of zero and have to be placed again.
        ResetAllCellPos();
    }
}

void UICircularScrollView::ResetAllCellPos() {
    if (!m_ScrollRect.Get()) return;
    // The order must be upward and the size set in each turn, because in a single row every cell
    // is placed from the position and size of the one before.
    for (size_t i = 0; i < m_CellInfos.size(); ++i) {
        CellInfo* cell = m_CellInfos[i];
        cell->pos = GetCellOriPos(static_cast<int>(i));
        cell->itemSize = TemplateLength();
        cell->RefreshObjPos(cell->pos);
    }
    UpdateContentSize(0);
    m_Dirty = true;
}

// With one row, a cell follows its predecessor: after a cell at y = -10 of size 100 and a spacing
// of 10 comes y = -120. With more rows it is a grid without adapting sizes: at 3 per row, cell 7
// has a = 1 and b = 2, so vertical cells of 100 by 50 with spacings of 10 and no padding put it at
// (110, -120).
glm::vec3 UICircularScrollView::GetCellOriPos(int i) {
    const int row = Row();
    if (row >= 2) m_AdaptingSize = false;
    if ((m_AdaptingSize && m_GetItemAdaptingSize) || row == 1) {
        const CellInfo* prev =
            i - 1 >= 0 && i - 1 < static_cast<int>(m_CellInfos.size()) ? m_CellInfos[i - 1] : nullptr;
        if (Vertical())
            return {m_PaddingLeft,
                    prev != nullptr ? prev->pos.y - (prev->itemSize + m_SpacingY) : -m_PaddingTop, 0};
        return {prev != nullptr ? prev->pos.x + prev->itemSize + m_SpacingX : m_PaddingLeft, -m_PaddingTop,
                0};
    }
    const int a = i % row, b = i / row;
    float x, y;
    if (Vertical()) {
        x = a * m_CellObjectWidth + a * m_SpacingX;
        y = b * m_CellObjectHeight + b * m_SpacingY;
    } else {
        x = b * m_CellObjectWidth + b * m_SpacingX;
        y = a * m_CellObjectHeight + a * m_SpacingY;
    }
    return {m_PaddingLeft + x, -(m_PaddingTop + y), 0};
}

// Places a given record again, or makes one and inserts or appends it. New records must come in
// ascending order, as the position is taken from record i - 1. Clearing bInitSize makes
// CheckItemList ask for the cell's real size when it comes into view.
void UICircularScrollView::CalCell(int i, CellInfo* cellInfo, bool bInsert) {
    const glm::vec3 p = GetCellOriPos(i);
    if (cellInfo != nullptr) {
        cellInfo->pos = p;
    } else {
        cellInfo = QVFramework::ReferencePool::Acquire<CellInfo>();
        cellInfo->pos = p;
        if (bInsert)
            m_CellInfos.insert(m_CellInfos.begin() + i, cellInfo);
        else
            m_CellInfos.push_back(cellInfo);
    }
    cellInfo->bInitSize = false;
    cellInfo->itemSize = TemplateLength();
}

// Sizes the content for maxPage + 1 pages, at least as long as the view, and returns the change in
// length. A last cell at y = -310 of size 100 gives L = 410; with maxPage 1, spacing 10 and
// paddings of 10 the length is 820 + 10 + 20 = 850. L is also stored, because CheckItemList uses
// it as the distance between pages.
float UICircularScrollView::UpdateContentSize(int maxPage) {
    float L = 0.0f;
    if (!m_CellInfos.empty()) {
        const CellInfo* last = m_CellInfos.back();
        L = Vertical() ? last->itemSize - last->pos.y : last->pos.x + last->itemSize;
    }
    if (Vertical())
        m_ContentHeight = L;
    else
        m_ContentWidth = L;
    const float spacing = Vertical() ? m_SpacingY : m_SpacingX;
    const float lead = Vertical() ? m_PaddingTop : m_PaddingLeft;
    const float trail = Vertical() ? m_PaddingBottom : m_PaddingRight;
    // L already holds the leading padding; it is counted again here, as pages have always been laid out.
    float length = L * static_cast<float>(maxPage + 1) + spacing * static_cast<float>(maxPage) + lead + trail;
    const bool inView = length < ViewLength();
    if (inView) length = ViewLength();
    const float old = ContentLength();
    if (engine::RectTransform* content = ContentRect()) {
        glm::vec2 size = content->SizeDelta();
        (Vertical() ? size.y : size.x) = length;
        content->SetSizeDelta(size);
    }
    RefreshDragInView(inView);
    return length - old;
}

void UICircularScrollView::RefreshDragInView(bool bContentInView) {
    // With m_CanDragInView set, the scroll area's state is left untouched.
    if (m_CanDragInView) return;
    if (engine::ScrollRect* scroll = m_ScrollRect.Get()) scroll->SetEnabled(!bContentInView);
}

// A negative cellSize stands for the template length. With cells of 100, a vertical spacing of 10
// and the content at 300, a cell at -250 has s = 50 and counts as in range; it leaves once s
// exceeds 120, two spacings after it is fully hidden. At the other end it leaves as soon as its
// start is beyond the view.
bool UICircularScrollView::IsOutRange(float pos, float cellSize) const {
    if (cellSize < 0.0f) cellSize = TemplateLength();
    const glm::vec2 c = ContentPos();
    if (Vertical()) {
        const float s = c.y + pos;
        return s > std::max(cellSize + 2.0f * m_SpacingY, 0.0f) || s < -m_scrollViewRectTransRect.height;
    }
    const float s = c.x + pos;
    return s < -(cellSize + 2.0f * m_SpacingX) || s > m_scrollViewRectTransRect.width;
}

bool UICircularScrollView::CheckItemIsOutRange() {
    return CheckItemList(0, 0);
}

// One pass over the given pages: find the cells in range, fetch their sizes, correct the scroll
// position if sizes changed, recycle, then fill. The order matters, as each step uses the result
// of the one before. Returns false when cells may still need filling, which callers turn into
// m_Dirty.
bool UICircularScrollView::CheckItemList(int firstPage, int lastPage) {
    m_MinIndex = m_MaxIndex = -1;
    const int row = Row();
    const size_t count = m_CellInfos.size();
    const glm::vec2 c = ContentPos();
    _inRangeIdxList.clear();
    inRange_.assign(count, 0);
    for (int p = firstPage; p <= lastPage; ++p) {
        for (size_t i = 0; i < count; ++i) {
            CellInfo* cell = m_CellInfos[i];
            // Records hold page 0 positions, so each page is tested by adding its offset. A cell
            // in range on two pages keeps the later one in pageIdx.
            const float q = Vertical() ? cell->pos.y - m_ContentHeight * static_cast<float>(p)
                                       : cell->pos.x + m_ContentWidth * static_cast<float>(p);
            if (IsOutRange(q, cell->itemSize)) continue;
            cell->pageIdx = p;
            _inRangeIdxList.push_back(static_cast<int>(i));
            inRange_[i] = 1;
        }
    }
    float delta = 0.0f;
    bool sizeChanged = false;
    for (size_t i = 0; i < count; ++i) {
        CellInfo* cell = m_CellInfos[i];
        // A size is asked for once per record, when it first comes into view; a result of 0 or
        // less keeps the template length.
        if (!inRange_[i] || cell->bInitSize) continue;
        if (m_AdaptingSize && m_GetItemAdaptingSize) {
            const float s = m_GetItemAdaptingSize(static_cast<int>(i) + 1);
            if (s > 0.0f) {
                delta += s - cell->itemSize;
                cell->itemSize = s;
                sizeChanged = true;
            }
        }
        cell->bInitSize = true;
    }
    if (sizeChanged) {
        for (size_t i = 0; i < count; ++i) m_CellInfos[i]->pos = GetCellOriPos(static_cast<int>(i));
        ReCalCellPos(0, -1);
        // With a jump pending, the jump is done again, because the target's position has changed
        // with the sizes.
        if (_jumpIndex == kNoJump) {
            engine::ScrollRect* scroll = m_ScrollRect.Get();
            const bool moving =
                m_IsDrag || (scroll != nullptr && glm::dot(scroll->Velocity(), scroll->Velocity()) > 0.0001f);
            // When scrolling back, or auto scrolling past the first page, cells that grow would
            // push the visible ones on. Moving the content by the same amount holds them in place:
            // a cell going from 100 to 140 moves a vertical content from 500 to 540.
            const bool hold =
                delta != 0.0f && ((moving && _curOffset == -1) || (lastPage >= 1 && m_autoScrolling));
            if (hold) {
                glm::vec2 held = c;
                if (Vertical())
                    held.y += delta;
                else
                    held.x -= delta;
                SetContentPos(held);
                RebuildScrollArea();
                if (m_IsDrag) RestartDrag();
            }
        } else if (_jumpIndex == kJumpEnd) {
            Jump2StartOrEnd(false);
        } else {
            Jump2SpecificItem(_jumpIndex);
        }
    }
    // Recycle the cells that left the view.
    for (size_t i = 0; i < count; ++i) {
        CellInfo* cell = m_CellInfos[i];
        if (inRange_[i] || !cell->obj.Get()) continue;
        // Returned before the filling below, so this pass can reuse the object for a cell coming
        // into view.
        SetPoolsObj(cell->obj.Get());
        cell->obj = nullptr;
        cell->pageIdx = 0;
    }
    // Fill the cells in view, at most one row of new instances per pass.
    bool done = true;
    if (!_inRangeIdxList.empty()) {
        // These are the first and last in page order, not the smallest and largest: cells 8 and 9
        // on page 0 followed by 0 and 1 on page 1 give 8 and 1.
        m_MinIndex = _inRangeIdxList.front();
        m_MaxIndex = _inRangeIdxList.back();
    }
    for (size_t k = 0; k < _inRangeIdxList.size(); ++k) {
        const int idx = _inRangeIdxList[k];
        CellInfo* cell = m_CellInfos[static_cast<size_t>(idx)];
        engine::Node* made = nullptr;
        if (!cell->obj.Get()) {
            made = GetPoolsObj(idx);
            if (made != nullptr) {
                // The name has to be set before the callback, whose index is parsed from it, and
                // it serves clicks and RefreshSingleItem too.
                made->SetName(std::to_string(idx));
                cell->obj = made;
                if (m_RefreshItemCallBack) m_RefreshItemCallBack(made, ParsedIndex(made) + 1);
            }
        }
        const glm::vec3 pageOffset =
            Vertical() ? glm::vec3(0, -m_ContentHeight * static_cast<float>(cell->pageIdx), 0)
                       : glm::vec3(m_ContentWidth * static_cast<float>(cell->pageIdx), 0, 0);
        cell->RefreshObjPos(cell->pos + pageOffset);
        if (made != nullptr && !HasItemsInPoolByInstance(made)) {
            done = k + 1 == _inRangeIdxList.size();
            // Stops only at the end of a row, so a row is not left half filled; if cells remain,
            // done is false here and the next pass goes on.
            if (idx % row == row - 1) return done;
        }
    }
    return done;
}

engine::Node* UICircularScrollView::GetPoolsObj(int idx) {
    // The callback gets a 1-based index; when it returns null, the common cell prefab is used.
    if (m_FuncGetPrefabTemplate)
        if (engine::Object* prefab = m_FuncGetPrefabTemplate(idx + 1)) return DynamicGetObj(prefab);
    if (engine::Object* cellObj = m_CellGameObject.Get()) return GetPoolsObj(cellObj, m_Content.Get());
    return nullptr;
}

engine::Node* UICircularScrollView::DynamicGetObj(engine::Object* prefab) {
    const int64_t id = prefab->InstanceId();
    // Each prefab is prepared once, before its first instance is taken. The first one may also set
    // the common cell size and lay the list out again.
    if (std::find(m_PrefabInstanceIdList.begin(), m_PrefabInstanceIdList.end(), id) ==
        m_PrefabInstanceIdList.end()) {
        m_PrefabInstanceIdList.push_back(id);
        InitPrefab(prefab);
    }
    return GetPoolsObj(prefab, m_Content.Get());
}

void UICircularScrollView::SetPoolsObj(engine::Node* cell) {
    if (cell == nullptr || cell->IsDestroyed()) return;
    // Tells the owner before the object goes into the pool, while it still shows its item. The
    // index is passed as -1.
    if (m_RemoveItemCallBack) m_RemoveItemCallBack(cell, -1);
    PoolRecyclable::SetPoolsObj(cell);
}

// The object is returned first, as the record holds the reference to it, and the record leaves the
// list before it is released, so that the list holds no pointer to a pooled record.
void UICircularScrollView::ReleaseRecord(size_t i) {
    CellInfo* cell = m_CellInfos[i];
    if (engine::Node* obj = cell->obj.Get()) SetPoolsObj(obj);
    m_CellInfos.erase(m_CellInfos.begin() + static_cast<std::ptrdiff_t>(i));
    QVFramework::ReferencePool::Release(cell);
}

// Shows num items, with a negative number taken as 0. bJumpStart rebuilds all records; otherwise
// those still needed are kept and laid out again. Their objects are pooled as well, so the next
// pass fetches them anew and the refresh callback runs for each cell in view.
void UICircularScrollView::ShowList(int num, bool bJumpStart) {
    Row();
    num = std::max(0, num);
    m_lastNormalizedPos = -1.0f;
    m_firstChangeForList = true;
    const size_t keep = bJumpStart ? 0 : static_cast<size_t>(num);
    // Goes backwards, so erasing does not shift records still to be released: 5 records with keep
    // = 3 release 4, then 3.
    for (size_t i = m_CellInfos.size(); i-- > keep;) ReleaseRecord(i);
    for (int i = 0; i < num; ++i) {
        if (static_cast<size_t>(i) < m_CellInfos.size()) {
            CellInfo* cell = m_CellInfos[static_cast<size_t>(i)];
            CalCell(i, cell, false);
            if (engine::Node* obj = cell->obj.Get()) {
                SetPoolsObj(obj);
                cell->obj = nullptr;
                cell->pageIdx = 0;
            }
        } else {
            CalCell(i, nullptr, false);
        }
    }
    UpdateContentSize(0);
    // Compares with the previous count, so m_MaxCount may only be updated afterwards. Showing the
    // same number again keeps the scroll position.
    if (bJumpStart && num != m_MaxCount) Jump2StartOrEnd(true);
    OnDragListener({0, 0});
    m_MaxCount = num;
    m_IsListInited = true;
    m_Dirty = true;
}

bool UICircularScrollView::IsLargeEnough() {
    // A page longer than two views means the view can overlap at most two pages at once.
    return OnePageLength() > 2.0f * ViewLength();
}

void UICircularScrollView::OnUpdate() {
    if (!m_CanAutoScroll || !IsLargeEnough() || m_IsDrag) return;
    if (!m_autoScrolling) {
        engine::ScrollRect* scroll = m_ScrollRect.Get();
        const glm::vec2 v = scroll != nullptr ? scroll->Velocity() : glm::vec2(0.0f);
        // Auto scrolling waits until the speed left from a drag has nearly died down, then gives
        // up any pending jump so that size changes do not pull the content back to it.
        if (glm::dot(v, v) >= 0.1f) return;
        m_autoScrolling = true;
        _jumpIndex = kNoJump;
    }
    MoveContent(m_AutoScrollSpeed * static_cast<float>(engine::Time::DeltaTime()));
}

// Several changes in one step are covered by a single pass through m_Dirty. In auto mode the ends
// are checked in each step without a drag, even when nothing is dirty, and the offset is handed on
// so that subclasses can correct stored positions.
void UICircularScrollView::OnLateStep() {
    if (!m_Content.Get()) return;
    if (m_CanAutoScroll && IsLargeEnough()) {
        if (!m_IsDrag) OnCheckItemOutRangeEnd(CheckItemIsOutRangeForAutoScroll(nullptr));
        return;
    }
    if (m_Dirty) m_Dirty = !CheckItemIsOutRange();
}

void UICircularScrollView::OnRectTransformDimensionsChange() {
    if (engine::RectTransform* view = engine::RectTransform::Of(GetNode()))
        m_scrollViewRectTransRect = view->GetRect();
}

void UICircularScrollView::MoveContent(float offset) {
    ShiftContent(offset);
    m_Dirty = true;
}

// Lets the list wrap. When the content runs out at either end, it is moved by one page and the
// objects by the same amount the other way, so nothing moves on screen. With L = 1000, a view of
// 300 and a vertical content of length 2000 at 1702, 1702 + 300 exceeds 2001, so the content goes
// to 702 and the objects move up by 1000. Returns the objects' offset, or zero when nothing was
// moved.
glm::vec2 UICircularScrollView::CheckItemIsOutRangeForAutoScroll(engine::PointerEventData* eventData) {
    glm::vec2 offset(0.0f);
    const glm::vec2 c = ContentPos();
    const float L = OnePageLength();
    const float length = ContentLength();
    const float viewH = m_scrollViewRectTransRect.height, viewW = m_scrollViewRectTransRect.width;
    int s = 0;
    if (Vertical()) {
        if (c.y < -1.0f)
            s = -1;
        else if (c.y + viewH > length + 1.0f)
            s = 1;
    } else {
        if (c.x > 1.0f)
            s = -1;
        else if (viewW - c.x > length + 1.0f)
            s = 1;
    }
    if (s != 0 && L > 0.0f) {
        const int pages = static_cast<int>(std::lround(length / L));
        // Content of a single page is extended by one. At the end that alone gives room to go on;
        // at the start the content must still be moved, since pages are added after the last.
        if (pages < 2) {
            if (engine::RectTransform* content = ContentRect()) {
                glm::vec2 size = content->SizeDelta();
                (Vertical() ? size.y : size.x) += L;
                content->SetSizeDelta(size);
            }
        }
        if (pages >= 2 || s == -1) {
            glm::vec2 moved = c;
            if (Vertical()) {
                moved.y -= L * static_cast<float>(s);
                offset = {0, L * static_cast<float>(s)};
            } else {
                moved.x += L * static_cast<float>(s);
                offset = {-L * static_cast<float>(s), 0};
            }
            SetContentPos(moved);
            for (const CellInfo* cell : m_CellInfos) cell->ApplyObjOffsetPos(glm::vec3(offset, 0));
        }
        RebuildScrollArea();
        if (eventData != nullptr) {
            _curEventData = *eventData;
            // The content moved or grew under an active drag, so the drag is started again from
            // here.
            RestartDrag();
        }
    }
    if (m_Dirty && L > 0.0f) {
        const glm::vec2 now = ContentPos();
        // Rounds down to the pages the view touches: at 702 with L = 1000 and a view of 300 the
        // first is 0 and the last is 1002 / 1000, so 1.
        const int firstPage =
            Vertical() ? static_cast<int>(std::floor(now.y / L)) : static_cast<int>(std::floor(-now.x / L));
        const int lastPage = Vertical() ? static_cast<int>(std::floor((now.y + viewH) / L))
                                        : static_cast<int>(std::floor((viewW - now.x) / L));
        m_Dirty = !CheckItemList(firstPage, lastPage);
    }
    return offset;
}

// Places the cells from index on again and, unless pageIdx is -1, those on later pages too, since
// a change of length shifts whole pages. Resizes the content to the highest page among these cells
// and returns the change in length.
float UICircularScrollView::ReCalCellPos(int index, int pageIdx) {
    const float L = OnePageLength();
    int maxPage = 0;
    for (size_t i = 0; i < m_CellInfos.size(); ++i) {
        CellInfo* cell = m_CellInfos[i];
        if (!(static_cast<int>(i) >= index || (pageIdx != -1 && cell->pageIdx > pageIdx))) continue;
        cell->pos = GetCellOriPos(static_cast<int>(i));
        const float page = static_cast<float>(cell->pageIdx);
        cell->RefreshObjPos(Vertical() ? cell->pos + glm::vec3(0, -(m_SpacingY + L) * page, 0)
                                       : cell->pos + glm::vec3((m_SpacingX + L) * page, 0, 0));
        maxPage = std::max(maxPage, cell->pageIdx);
    }
    return UpdateContentSize(maxPage);
}

// m_Inverse swaps the two ends. For a vertical content of 850 in a view of 300, the far end is at
// 550; for a horizontal one it is at -550.
void UICircularScrollView::Jump2StartOrEnd(bool bStart) {
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr) return;
    // The end is remembered as its own pending jump, so a later size change goes back to the end.
    _jumpIndex = bStart ? kJumpStart : kJumpEnd;
    scroll->SetVelocity({0, 0});
    const bool toEnd = bStart == m_Inverse;
    glm::vec2 c = ContentPos();
    if (Vertical())
        c.y = toEnd ? ContentLength() - m_scrollViewRectTransRect.height : 0.0f;
    else
        c.x = toEnd ? m_scrollViewRectTransRect.width - ContentLength() : 0.0f;
    SetContentPos(c);
    m_Dirty = true;
}

void UICircularScrollView::Jump2SpecificItem(int index) {
    if (index < 0) {
        Jump2StartOrEnd(true);
        return;
    }
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr) return;
    // Remembered even when no such record exists yet; CheckItemList repeats the jump when cell
    // sizes change, until a drag or auto scrolling clears it.
    _jumpIndex = index;
    scroll->SetVelocity({0, 0});
    if (static_cast<size_t>(index) < m_CellInfos.size()) {
        const glm::vec3 pos = m_CellInfos[static_cast<size_t>(index)]->pos;
        glm::vec2 c = ContentPos();
        if (Vertical())
            c.y = -pos.y;
        else
            c.x = -pos.x;
        SetContentPos(c);
    }
    m_Dirty = true;
}

// Returns the content position that brings the cell, on the page where it was last shown, to the
// start of the view: y = -310 on page 1 with L = 1000 gives 1310. An unknown index gives (0, 0).
glm::vec2 UICircularScrollView::GetSpecificCellPos(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_CellInfos.size()) return {0, 0};
    const CellInfo* cell = m_CellInfos[static_cast<size_t>(index)];
    const glm::vec2 c = ContentPos();
    const float L = OnePageLength();
    const float page = static_cast<float>(cell->pageIdx);
    if (Vertical()) return {c.x, -(cell->pos.y - L * page)};
    return {-(L * page + cell->pos.x), c.y};
}

void UICircularScrollView::ClampScrollView() {
    glm::vec2 c = ContentPos();
    const float length = ContentLength();
    if (Vertical()) {
        const float end = length - m_scrollViewRectTransRect.height;
        // The end is applied before the start, so content shorter than the view comes to rest at
        // 0: length 200 in a view of 300 gives end = -100, which the next line raises to 0.
        if (c.y > end) c.y = end;
        if (c.y < 0.0f) c.y = 0.0f;
    } else {
        const float end = m_scrollViewRectTransRect.width - length;
        if (c.x < end) c.x = end;
        if (c.x > 0.0f) c.x = 0.0f;
    }
    SetContentPos(c);
}

void UICircularScrollView::ScrollRectListener(glm::vec2 value) {
    UpdateCheck(value);
    OnDragListener(value);
}

void UICircularScrollView::UpdateCheck(glm::vec2 value) {
    if (m_CellInfos.empty()) return;
    const float v = Vertical() ? value.y : value.x;
    if (std::abs(m_lastNormalizedPos - v) < 0.0001f) return;
    // Beyond an end whose cell already has its object, no further cell can come in, so the view is
    // marked dirty only while m_firstChangeForList is set.
    const bool pastFirst = v > 1.0001f && m_CellInfos.front()->obj.Get() != nullptr;
    const bool pastLast = v < 0.0f && m_CellInfos.back()->obj.Get() != nullptr;
    if (pastFirst || pastLast) {
        if (m_firstChangeForList) m_Dirty = true;
        return;
    }
    m_Dirty = true;
}

void UICircularScrollView::OnDragListener(glm::vec2 /*value*/) {
    if (!m_ShowTopTipCallBack && !m_ShowBottomTipCallBack) return;
    const float V = ViewLength();
    const float L = OnePageLength();
    // With less than 10 units to scroll, both hints are switched off. Otherwise, with L = 1000, a
    // view of 300 and m_ShowTipOffset = 50, the bottom hint shows below a vertical position of 650
    // and the top one above 50.
    if (L - V < 10.0f) {
        if (m_ShowTopTipCallBack) m_ShowTopTipCallBack(false);
        if (m_ShowBottomTipCallBack) m_ShowBottomTipCallBack(false);
        return;
    }
    const glm::vec2 c = ContentPos();
    const bool bottom = Vertical() ? c.y + V < L - m_ShowTipOffset : V - c.x < L - m_ShowTipOffset;
    const bool top = Vertical() ? c.y > m_ShowTipOffset : c.x < -m_ShowTipOffset;
    if (m_ShowBottomTipCallBack) m_ShowBottomTipCallBack(bottom);
    if (m_ShowTopTipCallBack) m_ShowTopTipCallBack(top);
}

void UICircularScrollView::OnBeginDrag(engine::PointerEventData& eventData) {
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr || !scroll->Enabled()) return;
    _curEventData = eventData;
    // From here on the user decides the position, so later size changes must not repeat an earlier
    // jump.
    _jumpIndex = kNoJump;
    m_IsDrag = true;
    m_autoScrolling = false;
    _lastPos = eventData.position;
}

// Sets _curOffset to 1 when dragging towards the end, -1 when dragging back and 0 when still; the
// size corrections use it to decide whether to hold the visible cells. The horizontal comparison
// is reversed, because moving the pointer left brings up later cells.
void UICircularScrollView::OnDrag(engine::PointerEventData& eventData) {
    _curEventData = eventData;
    _curOffset = 0;
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr || !scroll->Enabled()) return;
    const glm::vec2 p = eventData.position;
    if (Vertical())
        _curOffset = p.y > _lastPos.y ? 1 : (p.y < _lastPos.y ? -1 : 0);
    else
        _curOffset = p.x < _lastPos.x ? 1 : (p.x > _lastPos.x ? -1 : 0);
    _lastPos = p;
    if (m_CanAutoScroll && IsLargeEnough()) CheckItemIsOutRangeForAutoScroll(&eventData);
}

void UICircularScrollView::OnEndDrag(engine::PointerEventData& eventData) {
    _curEventData = eventData;
    // Cleared before the early return, so a scroll area disabled during the drag does not leave
    // the view stuck in it.
    m_IsDrag = false;
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr || !scroll->Enabled() || m_CanAutoScroll || !Vertical()) return;
    const float y = ContentPos().y;
    // Fires when the content was pulled more than 100 beyond its start, and the next line does the
    // same for the end: with a length of 850 and a view of 300, a position of 660 leaves 190,
    // which is below 200.
    if (y < -100.0f) OnReleaseTopCallback.Invoke();
    if (ContentLength() - y < m_scrollViewRectTransRect.height - 100.0f) OnReleaseDownCallback.Invoke();
}

bool UICircularScrollView::IsShowingLastItem() {
    if (m_CanAutoScroll) return false;
    // An empty list counts as showing its end.
    if (m_CellInfos.empty()) return true;
    const CellInfo* last = m_CellInfos.back();
    return !IsOutRange(Vertical() ? last->pos.y : last->pos.x, last->itemSize);
}

void UICircularScrollView::AddItems(int totalCount) {
    // Must be read before records are appended, as the last record is then another one.
    const bool showingLast = IsShowingLastItem();
    // The argument is the new total: records are appended up to it, and m_MaxCount stays their count.
    for (int i = static_cast<int>(m_CellInfos.size()); i < totalCount; ++i) CalCell(i, nullptr, false);
    m_MaxCount = static_cast<int>(m_CellInfos.size());
    UpdateContentSize(0);
    if (showingLast) Jump2StartOrEnd(true);
    ClampScrollView();
    m_Dirty = true;
}

// Inserts before posIdx, which is clamped to the list. New cells take the page of the cell before
// them, so they appear next to it, and the cells behind are placed again. Without auto mode the
// view jumps to the last new cell: 3 cells at position 2 become 2, 3 and 4, and the jump goes to
// 4.
void UICircularScrollView::InsertItems(int posIdx, int insertCount) {
    if (insertCount <= 0) return;
    posIdx = std::clamp(posIdx, 0, static_cast<int>(m_CellInfos.size()));
    m_MaxCount += insertCount;
    const int page = posIdx - 1 >= 0 ? m_CellInfos[static_cast<size_t>(posIdx - 1)]->pageIdx : 0;
    for (int k = posIdx; k < posIdx + insertCount; ++k) {
        CalCell(k, nullptr, true);
        m_CellInfos[static_cast<size_t>(k)]->pageIdx = page;
    }
    ReCalCellPos(posIdx + insertCount, -1);
    if (!m_CanAutoScroll) {
        Jump2SpecificItem(posIdx + insertCount - 1);
        return;
    }
    // On a later page, the page before the visible cells has grown by the new cells as well, so
    // the content is moved on by their sizes and spacings.
    if (page >= 1) {
        ReCalCellPos(0, -1);
        const float spacing = Vertical() ? m_SpacingY : m_SpacingX;
        float sum = 0.0f;
        for (int k = posIdx; k < posIdx + insertCount; ++k)
            sum += m_CellInfos[static_cast<size_t>(k)]->itemSize + spacing;
        ShiftContent(sum);
        RebuildScrollArea();
    }
    m_Dirty = true;
}

// Takes a 1-based index, so the record is index - 1 and index itself is the first cell behind it:
// a change to cell 3 alters record 2 and moves the records from 3 on.
void UICircularScrollView::OneCellSizeChanged(int index, float size) {
    if (index < 1 || static_cast<size_t>(index - 1) >= m_CellInfos.size()) return;
    CellInfo* cell = m_CellInfos[static_cast<size_t>(index - 1)];
    if (Approximately(size, cell->itemSize)) return;
    const float old = cell->itemSize;
    cell->itemSize = size;
    ReCalCellPos(index, cell->pageIdx);
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    const bool moving =
        m_IsDrag || (scroll != nullptr && glm::dot(scroll->Velocity(), scroll->Velocity()) > 0.0001f);
    // Growth before the visible cells, on an earlier page or when scrolling back, would shift
    // them, so the content moves by the difference.
    if ((m_CanAutoScroll && cell->pageIdx > 0) || (moving && _curOffset == -1)) {
        ReCalCellPos(0, -1);
        ShiftContent(size - old);
        RebuildScrollArea();
        if (_curOffset == -1 && _curEventData && scroll != nullptr) {
            // Saved and put back around the restart, so that ending and beginning the drag does
            // not lose the scrolling speed.
            const glm::vec2 velocity = scroll->Velocity();
            RestartDrag();
            scroll->SetVelocity(velocity);
        }
    }
    ClampScrollView();
    m_Dirty = true;
}

void UICircularScrollView::InitForTipExpand() {
    ResetExpandTipState();
    engine::Node* tip = m_ExpandTips.Get();
    // Without a tip object of its own, the view has to get one from a tip prefab on demand.
    // Otherwise the tip is hidden, anchored like the cells and measured here.
    m_bNeedDynamicGetTipObj = tip == nullptr;
    engine::RectTransform* rect = engine::RectTransform::Of(tip);
    if (rect == nullptr) return;
    UIUtils::SetActive(tip, false);
    rect->SetPivot({0, 1});
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetAnchoredPosition({0, 0});
    const engine::Rect r = rect->GetRect();
    m_ExpandTipsHeight = r.height;
    m_ExpandTipsWidth = r.width;
}

void UICircularScrollView::ResetExpandTipState() {
    m_IsExpandTip = false;
    UIUtils::SetActive(m_ExpandTips.Get(), false);
}

void UICircularScrollView::CheckTipPrefabObj(engine::Object* prefab) {
    if (prefab == nullptr || prefab->IsDestroyed()) return;
    const int64_t id = prefab->InstanceId();
    // Shares the list of prepared prefabs with the cells but does not go through InitPrefab, so a
    // tip cannot set the common cell size.
    if (std::find(m_PrefabInstanceIdList.begin(), m_PrefabInstanceIdList.end(), id) ==
        m_PrefabInstanceIdList.end()) {
        m_PrefabInstanceIdList.push_back(id);
        if (engine::RectTransform* rect = RectOf(prefab)) {
            rect->SetPivot({0, 1});
            rect->SetAnchorMin({0, 1});
            rect->SetAnchorMax({0, 1});
        }
    }
    // The same prefab keeps the current tip object. Another one returns the old tip to the pool,
    // and the new size is measured because the layout leaves that much room.
    if (id == m_curTipPrefabInstanceId) return;
    if (engine::Node* old = m_ExpandTips.Get()) SetPoolsObj(old);
    m_curTipPrefabInstanceId = id;
    m_ExpandTips = GetPoolsObj(prefab, m_Content.Get());
    if (engine::RectTransform* rect = engine::RectTransform::Of(m_ExpandTips.Get())) {
        const engine::Rect r = rect->GetRect();
        m_ExpandTipsHeight = r.height;
        m_ExpandTipsWidth = r.width;
    }
}

// Adds the listener once per pooled instance; the item is found from the object's name at click
// time, so reuse for another cell works. The first cell without a button switches this off for all
// cells after it.
void UICircularScrollView::AddCellClickListener(engine::Node* cell) {
    if (!bNeedAddClickEvent || cell == nullptr) return;
    const int64_t id = cell->InstanceId();
    if (std::find(isAddedListener.begin(), isAddedListener.end(), id) != isAddedListener.end()) return;
    engine::Button* button = cell->GetComponent<engine::Button>();
    if (button == nullptr) {
        bNeedAddClickEvent = false;
        return;
    }
    isAddedListener.push_back(id);
    engine::Ref<UICircularScrollView> self(this);
    engine::Ref<engine::Node> clicked(cell);
    button->onClick.AddListener([self, clicked] {
        UICircularScrollView* view = self.Get();
        engine::Node* node = clicked.Get();
        if (view != nullptr && node != nullptr) view->OnClickCell(node);
    });
}

// Takes a 0-based index and does nothing for a cell without an object, which gets its refresh when
// CheckItemList creates one.
void UICircularScrollView::RefreshSingleItem(int index) {
    if (!m_ScrollRect.Get() || index < 0 || static_cast<size_t>(index) >= m_CellInfos.size()) return;
    engine::Node* obj = m_CellInfos[static_cast<size_t>(index)]->obj.Get();
    if (obj != nullptr && m_RefreshItemCallBack) m_RefreshItemCallBack(obj, ParsedIndex(obj) + 1);
}

}  // namespace QV::UIFramework
