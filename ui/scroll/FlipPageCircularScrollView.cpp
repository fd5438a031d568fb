/*
 * Turns the circular list into one that settles on pages, where a page is a starting cell and
 * neighbouring pages overlap. Drags, dot clicks, scripts and the auto-flip timer choose m_NowIndex
 * and m_TargetPos, and OnUpdate then moves the content to that target and reports the arrival.
 * GetNextIndex finds the page for a step and also writes the target, so calling it is not a mere
 * query. ListPageValueInit rebuilds the page count and dots after the list changes, and
 * RefreshNavState lays the dots out.
 */
#include "ui/scroll/FlipPageCircularScrollView.h"

#include <algorithm>
#include <string>

#include <glm/geometric.hpp>

#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "ui/scroll/UIUtils.h"

namespace QV::UIFramework {

namespace {

float GameTime() {
    return static_cast<float>(engine::Time::TimeSeconds());
}

// The horizontal size of a dot template, when it is an object with a rectangle.
bool TemplateWidth(engine::Object* prefab, float& width) {
    // The cast gives null for an object that is not a node. On failure the width keeps its earlier
    // value.
    engine::RectTransform* rect = engine::RectTransform::Of(dynamic_cast<engine::Node*>(prefab));
    if (rect == nullptr) return false;
    width = rect->SizeDelta().x;
    return true;
}

engine::Node* MakeDot(engine::Object* prefab, engine::Node* parent) {
    engine::Node* dot = engine::TemplateAssets::Instantiate(prefab, parent);
    if (dot != nullptr) dot->GetTransform().SetLocalScale({1, 1, 1});
    return dot;
}

}  // namespace

bool FlipPageCircularScrollView::CanFlip() const {
    return m_AllPageCount > 1 && m_ScrollRect.Get() != nullptr;
}

void FlipPageCircularScrollView::Init() {
    UICircularScrollView::Init();
    if (engine::ScrollRect* scroll = m_ScrollRect.Get()) scroll->SetEnabled(m_CanDragScrollView);
    // Both templates must exist and have a rectangle, because their widths drive the dot layout.
    // If one fails, the dots are switched off and the list still pages without them.
    const bool haveDots = m_NavNormalPrefab.Get() != nullptr && m_NavSelectedPrefab.Get() != nullptr &&
                          TemplateWidth(m_NavNormalPrefab.Get(), m_NavNormalSizeX) &&
                          TemplateWidth(m_NavSelectedPrefab.Get(), m_NavSelectSizeX);
    if (!haveDots) m_IsOpenNavIcon = false;
}

void FlipPageCircularScrollView::ShowList(int num, bool /*bJumpStart*/) {
    if (num <= 0) {
        m_TargetPos = {0, 0};
        m_NowIndex = 0;
    }
    // Counts starting cells, not full screens: 10 items with 3 per page give 8 pages. Fewer items
    // than fit on a page give 0 or less, which the other methods treat as nothing to flip.
    m_AllPageCount = num - m_OnePageCount + 1;
    UICircularScrollView::ShowList(num, false);
    Jump2StartOrEnd(true);
    // The old list's target would slide the content away from the start and report a page on arrival.
    if (num > 0) m_TargetPos = GetSpecificCellPos(0);
    ListPageValueInit();
    // Starts the auto-flip wait at the moment the list is shown.
    m_LastAutoFlipTime = GameTime();
}

void FlipPageCircularScrollView::AddItems(int totalCount) {
    UICircularScrollView::AddItems(totalCount);
    ListPageValueInit();
}

void FlipPageCircularScrollView::InsertItems(int posIdx, int insertCount) {
    UICircularScrollView::InsertItems(posIdx, insertCount);
    ListPageValueInit();
}

void FlipPageCircularScrollView::RefreshDragInView(bool /*bContentInView*/) {
    // With m_CanDragInView set, the scroll rectangle stays as it is even for a single page;
    // otherwise dragging needs at least two pages.
    if (!m_CanDragScrollView || m_CanDragInView) return;
    if (engine::ScrollRect* scroll = m_ScrollRect.Get()) scroll->SetEnabled(m_AllPageCount > 1);
}

void FlipPageCircularScrollView::ListPageValueInit() {
    m_NowIndex = 0;
    m_AllPageCount = m_MaxCount - m_OnePageCount + 1;
    if (m_IsOpenNavIcon && m_AllPageCount > 1) {
        engine::Node* parent = m_ObjNavigationParent.Get();
        if (parent == nullptr) return;
        // The selected dot is made once and reused by later lists.
        if (m_NavSelectedTrans.Get() == nullptr)
            m_NavSelectedTrans = MakeDot(m_NavSelectedPrefab.Get(), parent);
        for (int i = 0; i < m_AllPageCount; ++i) {
            // Dots from earlier lists are switched on again, and a slot whose dot is gone gets a
            // new one, which keeps the slot number equal to the page number.
            if (static_cast<size_t>(i) < m_NavNormalTransList.size() &&
                m_NavNormalTransList[static_cast<size_t>(i)].Get() != nullptr) {
                m_NavNormalTransList[static_cast<size_t>(i)].Get()->SetActive(true);
                continue;
            }
            engine::Node* dot = MakeDot(m_NavNormalPrefab.Get(), parent);
            if (dot == nullptr) continue;
            dot->SetName(std::to_string(i));
            if (static_cast<size_t>(i) < m_NavNormalTransList.size())
                m_NavNormalTransList[static_cast<size_t>(i)] = dot;
            else
                m_NavNormalTransList.emplace_back(dot);
            if (engine::Button* button = dot->GetComponent<engine::Button>()) {
                // The listener holds a reference that it checks at click time, so a click that
                // finds no view does nothing.
                engine::Ref<FlipPageCircularScrollView> self(this);
                // SetToPageIndex counts from 1, so the dot in slot 0 asks for page 1.
                const int page = i + 1;
                button->onClick.AddListener([self, page] {
                    if (FlipPageCircularScrollView* view = self.Get()) view->SetToPageIndex(page, false);
                });
            }
        }
        RefreshNavState(0);
    }
    // The page count can be negative, and casting that to size_t would give a huge number. 2 items
    // with 4 per page give -1, so keep is 0 and every normal dot is hidden.
    const size_t keep = static_cast<size_t>(std::max(0, m_AllPageCount));
    for (size_t i = keep; i < m_NavNormalTransList.size(); ++i)
        if (engine::Node* dot = m_NavNormalTransList[i].Get()) dot->SetActive(false);
    if (m_FuncOnClickCallBack) m_FuncOnClickCallBack(m_NowIndex + 1);
}

void FlipPageCircularScrollView::RefreshNavState(int selectedIndex) {
    if (!m_IsOpenNavIcon) return;
    const int n = m_AllPageCount;
    // The loop below indexes one dot per page, so a shorter list must stop here.
    if (n <= 0 || m_NavNormalTransList.size() < static_cast<size_t>(n)) return;
    if (selectedIndex >= 0 && m_NavSelectedTrans.Get() == nullptr) return;
    const float gaps = static_cast<float>(n - 1);
    // One dot has the selected width and the rest the normal one. With 5 pages, spacing 10, widths
    // 30 and 20: 40 + 30 + 80 = 150, so middle alignment starts at -75.
    const float total = m_NavSpacing * gaps + m_NavSelectSizeX + m_NavNormalSizeX * gaps;
    float start = 0.0f;
    if (m_CurNavAlignment == NavAlignment::Middle) start = -total / 2.0f;
    if (m_CurNavAlignment == NavAlignment::Right) start = -total;
    float x = 0.0f, lastWidth = 0.0f;
    for (int i = 0; i < n; ++i) {
        engine::Node* dot = m_NavNormalTransList[static_cast<size_t>(i)].Get();
        float width = m_NavNormalSizeX;
        if (i == selectedIndex) {
            UIUtils::SetActive(dot, false);
            dot = m_NavSelectedTrans.Get();
            width = m_NavSelectSizeX;
        }
        // x is a dot's centre, hence the half widths. Continuing that example with page 1
        // selected, the first centres are -75 + 10 = -65, then -65 + 10 + 10 + 15 = -30, then -30
        // + 15 + 10 + 10 = 5.
        x = i == 0 ? start + width / 2.0f : x + lastWidth / 2.0f + m_NavSpacing + width / 2.0f;
        lastWidth = width;
        if (dot != nullptr) dot->GetTransform().SetLocalPosition({x, 0, 0});
    }
}

void FlipPageCircularScrollView::SetToPageIndex(int index, bool teleport) {
    // Fewer than one page has nowhere to turn to; larger or negative numbers wrap onto the pages.
    if (m_AllPageCount < 1) return;
    // OnUpdate does not move the content while this flag is set.
    m_IsDrag = false;
    // The remainder keeps the sign in C++, so the count is added before taking it again. With 8
    // pages, 9 becomes 0, the first page, and 0 becomes 7, the last.
    m_NowIndex = ((index - 1) % m_AllPageCount + m_AllPageCount) % m_AllPageCount;
    m_Teleport = teleport;
    m_TargetPos = GetSpecificCellPos(m_NowIndex);
    RefreshNavState(m_NowIndex);
    if (m_FuncOnClickCallBack) m_FuncOnClickCallBack(m_NowIndex + 1);
    m_Dirty = true;
}

void FlipPageCircularScrollView::OnUpdate() {
    if (m_IsDrag || m_Content.Get() == nullptr || !CanFlip()) return;
    const glm::vec2 c = ContentPos();
    const glm::vec2 d = m_TargetPos - c;
    // Compares the squared distance, so the content snaps to the target once it is less than one
    // unit away.
    if (glm::dot(d, d) < 1.0f) {
        SetContentPos(m_TargetPos);
        // m_Lerping is set by a frame that still had some way to go, so the end callback comes
        // once per move and not on each resting frame. A teleport is reported in the same way, on
        // the frame after its jump.
        if (m_Lerping) {
            m_LastAutoFlipTime = GameTime();
            if (m_FuncPageMoveEndCallBack) m_FuncPageMoveEndCallBack(m_NowIndex + 1);
        }
        m_Lerping = false;
        if (m_CanAutoScroll && GameTime() - m_LastAutoFlipTime > m_AutoScrollSpeed) {
            // The content is nudged and the cells are checked for leaving the view before the next
            // page is looked up, since GetNextIndex works from the cell positions. It also sets
            // the target, so the slide begins on a following frame. The timer restarts on arrival,
            // not here.
            MoveContent((Vertical() ? m_SpacingY : m_SpacingX) + 20.0f);
            OnCheckItemOutRangeEnd(CheckItemIsOutRangeForAutoScroll(nullptr));
            m_NowIndex = GetNextIndex(1);
            RefreshNavState(m_NowIndex);
            _lastShowIndex = m_NowIndex;
        }
        return;
    }
    m_Lerping = true;
    if (m_Teleport) {
        SetContentPos(m_TargetPos);
        m_Teleport = false;
    } else {
        // Covers a share of the remaining distance, so the slide slows near the end: speed 5 and a
        // frame of 0.02 s give 0.1. The cap at 1 stops a long frame from overshooting.
        const float t = std::clamp(static_cast<float>(engine::Time::DeltaTime()) * m_SlideSpeed, 0.0f, 1.0f);
        SetContentPos(c + d * t);
    }
    m_Dirty = true;
}

// Scans cells from the neighbouring page in the direction of offset and keeps the last one that is
// in view, so a long drag can pass several pages. It writes m_TargetPos for each match but leaves
// m_NowIndex to the caller. If nothing matches, the current page is returned and the target stays.
int FlipPageCircularScrollView::GetNextIndex(int offset) {
    int result = m_NowIndex;
    const int count = static_cast<int>(m_CellInfos.size());
    if (offset == 0 || m_AllPageCount <= 1 || m_MaxCount <= 0 || count == 0) return result;
    int b = m_NowIndex + offset;
    // A step back from index 0 goes round to the last item: with 10 items, -1 becomes 9.
    if (b == -1) b = m_MaxCount - 1;
    const int d = b % m_MaxCount;
    if (d < 0) return result;
    const bool forward = offset > 0;
    // Going forward the scan starts at the last cell of the next page, going back at its first.
    // From page 2 with 3 per page and 10 cells, forward gives b = 3 and s = 5.
    const int s = forward ? (b + m_OnePageCount - 1) % count : b % count;
    const float L = OnePageLength();
    bool visited = false;
    int lastPage = 0;
    for (int k = 0;; k += offset) {
        const int idx = s + k;
        if (idx >= 0 && idx < count) {
            const CellInfo* cell = m_CellInfos[static_cast<size_t>(idx)];
            // A page number running against the scan direction means the cells have wrapped round,
            // so the scan ends. visited keeps lastPage from being compared before a cell has set
            // it.
            if (visited && (forward ? cell->pageIdx < lastPage : cell->pageIdx > lastPage)) break;
            visited = true;
            lastPage = cell->pageIdx;
            const float page = static_cast<float>(cell->pageIdx);
            // Shifts the cell by its page number before the range test. With L at 600, a
            // horizontal cell at x 100 on pageIdx 1 is tested at 700.
            const float q = Vertical() ? cell->pos.y - L * page : cell->pos.x + L * page;
            if (!IsOutRange(q, cell->itemSize)) {
                result = d + k;
                // Going forward, idx is the last cell of the page, so its first cell becomes the
                // target: idx 5 with 3 per page gives 3. A negative value wraps to the end: idx 1
                // gives -1, which with 10 cells is 9.
                int t = forward ? idx - m_OnePageCount + 1 : idx;
                if (t < 0) t += count;
                m_TargetPos = GetSpecificCellPos(t);
            }
        }
        if (d + offset + k < 0 || d + k + offset >= m_MaxCount) break;
    }
    return result;
}

// Squared distances are enough for comparing. The negative start value marks that no cell has been
// taken yet; a tie keeps the lower index, and an empty list gives 0.
int FlipPageCircularScrollView::GetNearestIndex() const {
    const glm::vec2 c = ContentPos();
    int best = 0;
    float bestDistance = -1.0f;
    for (int i = 0; i < static_cast<int>(m_CellInfos.size()); ++i) {
        const glm::vec2 d = GetSpecificCellPos(i) - c;
        const float distance = glm::dot(d, d);
        if (bestDistance < 0.0f || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void FlipPageCircularScrollView::OnBeginDrag(engine::PointerEventData& eventData) {
    UICircularScrollView::OnBeginDrag(eventData);
    // Starting from the current page means OnDrag redraws the dots only after the drag reaches a
    // different one.
    _lastShowIndex = m_NowIndex;
}

void FlipPageCircularScrollView::OnDrag(engine::PointerEventData& eventData) {
    UICircularScrollView::OnDrag(eventData);
    if (!CanFlip() || _curOffset == 0) return;
    // This already moves m_TargetPos, while m_NowIndex stays at the page where the drag began, so
    // OnEndDrag can still measure from there.
    const int p = GetNextIndex(_curOffset);
    if (p != _lastShowIndex) {
        RefreshNavState(p);
        _lastShowIndex = p;
    }
}

void FlipPageCircularScrollView::OnEndDrag(engine::PointerEventData& eventData) {
    UICircularScrollView::OnEndDrag(eventData);
    if (!CanFlip() || _curOffset == 0) return;
    // Leftover scroll speed would work against the slide in OnUpdate. CanFlip has already ruled
    // out a null scroll rectangle.
    m_ScrollRect.Get()->SetVelocity({0, 0});
    int p = 0;
    if (m_IsMaxRange) {
        p = GetNearestIndex();
        m_TargetPos = GetSpecificCellPos(p);
    } else {
        const glm::vec2 c = ContentPos();
        const glm::vec2 g = GetSpecificCellPos(m_NowIndex);
        int direction = 0;
        // Forward means a larger y on a vertical list but a smaller x on a horizontal one: with
        // the page at x -300 and the content at -340, the direction is 1.
        if (Vertical())
            direction = c.y > g.y ? 1 : (c.y < g.y ? -1 : 0);
        else
            direction = c.x < g.x ? 1 : (c.x > g.x ? -1 : 0);
        if (direction == 0) {
            // The drag moved the target to a page it did not turn to; the content settles back instead.
            m_TargetPos = g;
            return;
        }
        p = GetNextIndex(direction);
    }
    m_NowIndex = p;
    // Ending a drag on the page already held in m_LastIndex does not call back again.
    if (p != m_LastIndex && m_FuncOnClickCallBack) m_FuncOnClickCallBack(p + 1);
    m_LastIndex = m_NowIndex;
    RefreshNavState(m_NowIndex);
}

void FlipPageCircularScrollView::ResetNavPosForEditor() {
    engine::Node* parent = m_ObjNavigationParent.Get();
    if (parent == nullptr) return;
    engine::Transform& t = parent->GetTransform();
    // Here the page count comes from the dots already placed under the parent and not from list
    // items.
    m_AllPageCount = t.ChildCount();
    if (m_AllPageCount <= 0) return;
    m_NavNormalTransList.clear();
    for (int i = 0; i < m_AllPageCount; ++i) m_NavNormalTransList.emplace_back(t.GetChild(i)->GetNode());
    TemplateWidth(m_NavNormalTransList.front().Get(), m_NavNormalSizeX);
    // No dot is selected in this layout, so equal widths give even spacing: 4 dots of 20 with
    // spacing 10 take 30 + 20 + 60 = 110.
    m_NavSelectSizeX = m_NavNormalSizeX;
    RefreshNavState(-1);
}

}  // namespace QV::UIFramework
