/*
 * Turns the scroll position into a range of item indices each frame and hands display objects to
 * the items inside it. Public calls mostly change the item list or leave a request in a field;
 * FrameStep then works in a fixed order: recompute sizes, load objects, scroll, find the window,
 * place what is held, hide and show. Items keep the script data, while display objects travel
 * between them and displayObjectPool_, and countOfDisplayObject_ counts both the held and the
 * pooled ones. Nothing of this runs until OnStart has succeeded with a template set.
 */
#include "ui/list/ScrollGridList.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"
#include "ui/page/PageRoot.h"
#include "ui/support/UiRenderHooks.h"

namespace QV::UIFramework {

namespace {

// Rounds up, so a partly filled last line counts as a line: 7 items at 3 per line give (7 + 2) / 3
// = 3. A divisor of zero or less gives 0.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

// A null object also returns true, but leaves the item not holding, so a later call can still give
// it one.
bool ScrollGridListItem::HoldDisplayObject(engine::Node* obj) {
    if (isHoldingDisplayObject_) return false;
    displayObject_ = obj;
    isHoldingDisplayObject_ = obj != nullptr;
    if (engine::RectTransform* rect = engine::RectTransform::Of(obj)) rect->SetSizeDelta(size_);
    return true;
}

void ScrollGridListItem::RefreshHoldItemPosition(glm::vec3 position) const {
    if (engine::RectTransform* rect = engine::RectTransform::Of(displayObject_.Get()))
        rect->SetAnchoredPosition({position.x, position.y});
}

engine::Node* ScrollGridListItem::DropDisplayObject() {
    engine::Node* obj = displayObject_.Get();
    displayObject_ = nullptr;
    isHoldingDisplayObject_ = false;
    return obj;
}

// Only forgets the node and does not destroy it, so TakeBack has to run first or the display
// object is lost to the list. Clearing the fields matters because a caller of Get may still share
// this record.
void ScrollGridListItem::Destroy() {
    data_ = nullptr;
    displayObject_ = nullptr;
    isHoldingDisplayObject_ = false;
    owner_ = nullptr;
}

engine::ScrollRect* ScrollGridList::ScrollArea() const {
    return GetNode()->GetComponent<engine::ScrollRect>();
}

// A missing scroll area, or one with both axes enabled, is treated as vertical.
bool ScrollGridList::IsHorizontal() const {
    const engine::ScrollRect* scroll = ScrollArea();
    return scroll != nullptr && scroll->horizontal && !scroll->vertical;
}

engine::RectTransform* ScrollGridList::Content() const {
    const engine::ScrollRect* scroll = ScrollArea();
    return scroll != nullptr ? scroll->ContentRect() : nullptr;
}

engine::RectTransform* ScrollGridList::Viewport() const {
    const engine::ScrollRect* scroll = ScrollArea();
    return scroll != nullptr ? scroll->ViewRect() : nullptr;
}

engine::RectTransform* ScrollGridList::OwnRect() const {
    return engine::RectTransform::Of(GetNode());
}

// Reads the layout component afresh at each call, which still works after Init has switched it
// off. Without content or a layout every measure is 0, so callers must cope with a step of 0.
ScrollGridList::Grid ScrollGridList::ReadGrid() const {
    Grid grid;
    const engine::RectTransform* content = Content();
    const engine::GridLayoutGroup* layout =
        content != nullptr ? content->GetNode()->GetComponent<engine::GridLayoutGroup>() : nullptr;
    if (layout == nullptr) return grid;
    grid.cell = layout->cellSize;
    grid.spacing = layout->spacing;
    grid.left = static_cast<float>(layout->padding.left);
    grid.right = static_cast<float>(layout->padding.right);
    grid.top = static_cast<float>(layout->padding.top);
    grid.bottom = static_cast<float>(layout->padding.bottom);
    return grid;
}

// Number of items in one line across the scroll direction: rows for a horizontal list, columns for
// a vertical one. It is used as a divisor, hence at least 1.
int ScrollGridList::CrossCount() const {
    return std::max(1, IsHorizontal() ? displayAreaSize_.y : displayAreaSize_.x);
}

void ScrollGridList::Init() {
    if (inited_) return;
    inited_ = true;
    displayAreaSize_ = {1, 1};
    lastWindow_ = window_ = {0, 0};
    // With a central pivot the viewport's position is its middle, which the centring in
    // GetItemPosition relies on.
    if (engine::RectTransform* viewport = Viewport()) viewport->SetPivot({0.5f, 0.5f});
    engine::RectTransform* content = Content();
    if (content == nullptr) return;
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    // The list places its children itself; an active layout group would move them back to its own
    // arrangement.
    if (auto* layout = content->GetNode()->GetComponent<engine::GridLayoutGroup>()) layout->SetEnabled(false);
    const Grid g = ReadGrid();
    if (g.left > g.cell.x || g.right > g.cell.x || g.top > g.cell.y || g.bottom > g.cell.y)
        QVLog::Warning(kPaddingWarning);
}

void ScrollGridList::OnStart() {
    // A template is required even when a create function is set: without one initialized_ stays
    // false and FrameStep returns at once.
    if (itemObject.Get() == nullptr) {
        engine::Log::Warning(kNoTemplateWarning);
        return;
    }
    Init();
    ModifySizeByDirection();
    ResetScrollPosition();
    initialized_ = true;
}

// Pins the content's top left corner and stretches it over the list's own rect across the scroll
// direction. The size along the scroll direction is left alone here, since ComputeContentSize sets
// it from the item count.
void ScrollGridList::ModifySizeByDirection() {
    engine::RectTransform* content = Content();
    const engine::RectTransform* own = OwnRect();
    if (content == nullptr || own == nullptr) return;
    content->SetPivot({0, 1});
    auto* layout = content->GetNode()->GetComponent<engine::GridLayoutGroup>();
    glm::vec2 size = content->SizeDelta();
    glm::vec2 pos = content->AnchoredPosition();
    if (IsHorizontal()) {
        if (layout != nullptr) layout->startAxis = engine::GridLayoutGroup::Axis::Vertical;
        size.y = own->GetRect().height;
        pos.y = 0.0f;
    } else {
        if (layout != nullptr) layout->startAxis = engine::GridLayoutGroup::Axis::Horizontal;
        size.x = own->GetRect().width;
        pos.x = 0.0f;
    }
    content->SetSizeDelta(size);
    content->SetAnchoredPosition(pos);
}

void ScrollGridList::FrameStep() {
    if (!initialized_ || itemObject.Get() == nullptr) return;
    // Centred positions are worked out from world positions divided by the scale, so a change of
    // scale makes the cached ones stale.
    if (const glm::vec3 scale = GetNode()->GetTransform().LossyScale(); scale != cacheLossyScale_) {
        cacheLossyScale_ = scale;
        calculeteDirty_ = true;
    }
    const engine::RectTransform* viewport = Viewport();
    const glm::vec2 viewSize = viewport != nullptr ? viewport->GetRect().Size() : glm::vec2(0.0f);
    // preViewSize_ starts at -1, so the first frame takes this branch for any real view size. The
    // tolerance of 0.01 keeps rounding noise from causing a full recalculation.
    if (std::abs(viewSize.x - preViewSize_.x) > 0.01f || std::abs(viewSize.y - preViewSize_.y) > 0.01f) {
        preViewSize_ = viewSize;
        Recalculate();
    } else if (calculeteDirty_) {
        Recalculate();
    }
    // Loading comes before ApplyWindow so that new objects can be shown in the same frame, and
    // scrolling before WindowStep so that the window follows the new position.
    TryLoadItemFromWaitQueue();
    ScrollStep();
    WindowStep();
    RefreshWindowPositions();
    ApplyWindow();
    // Done last because it takes every object back; the dirty flag it sets makes the next frame
    // recompute and fill the window again.
    if (isListSizeDirty_) {
        isListSizeDirty_ = false;
        ReSize();
    }
}

void ScrollGridList::Recalculate() {
    // The display area must come first: the other two steps divide the item count by CrossCount,
    // which reads displayAreaSize_. Cached positions depend on the same values and are dropped
    // with them.
    ComputeDisplayArea();
    ComputeScrollInfo();
    ComputeContentSize();
    calculatePosResult_.clear();
    calculeteDirty_ = false;
}

void ScrollGridList::ComputeDisplayArea() {
    const Grid g = ReadGrid();
    const engine::RectTransform* viewport = Viewport();
    const engine::RectTransform* own = OwnRect();
    const glm::vec2 view = viewport != nullptr ? viewport->GetRect().Size() : glm::vec2(0.0f);
    const glm::vec2 ownSize = own != nullptr ? own->GetRect().Size() : glm::vec2(0.0f);
    // n cells need n * cell + (n - 1) * spacing, so one spacing is added to the size before
    // dividing. A width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. A
    // step of zero or less counts as one cell.
    auto count = [](float size, float cell, float spacing) {
        const float step = cell + spacing;
        return step > 0.0f ? (size + spacing) / step : 1.0f;
    };
    if (IsHorizontal()) {
        const int columns = std::max(1, static_cast<int>(count(ownSize.x, g.cell.x, g.spacing.x)));
        const int rows = std::max(1, static_cast<int>(count(view.y, g.cell.y, g.spacing.y)));
        displayAreaSize_ = {columns, rows};
        if (engine::RectTransform* content = Content())
            if (auto* layout = content->GetNode()->GetComponent<engine::GridLayoutGroup>())
                layout->constraintCount = rows;
        maxDisplayObjectCount_ = columns * rows + rows * preloadCountOfRow * 2;
    } else {
        const int columns = std::max(1, static_cast<int>(count(view.x, g.cell.x, g.spacing.x)));
        // Rounded up so that a partly visible last row gets objects too: a height of 500 with a
        // step of 110 gives 510 / 110 = 4.6, so 5 rows.
        const int rows = std::max(1, static_cast<int>(std::ceil(count(ownSize.y, g.cell.y, g.spacing.y))));
        displayAreaSize_ = {columns, rows};
        // The visible cells plus the preloaded lines before and after them: 3 columns, 5 rows and
        // 1 preloaded line give 15 + 6 = 21 objects.
        maxDisplayObjectCount_ = columns * rows + columns * preloadCountOfRow * 2;
    }
}

// Expresses distances as fractions of the scrollable length, the unit of the normalized scroll
// position. For a vertical list of 20 lines with step 110, no padding and a view of 500, the
// length is 2200 - 500 = 1700, so one line is -110 / 1700 = -0.065 and one page -500 / 1700 =
// -0.294.
void ScrollGridList::ComputeScrollInfo() {
    const Grid g = ReadGrid();
    const int lines = CeilDiv(Count(), CrossCount());
    const engine::RectTransform* viewport = Viewport();
    const glm::vec2 view = viewport != nullptr ? viewport->GetRect().Size() : glm::vec2(0.0f);
    const bool horizontal = IsHorizontal();
    const float step = horizontal ? g.cell.x + g.spacing.x : g.cell.y + g.spacing.y;
    const float paddings = horizontal ? g.left + g.right : g.top + g.bottom;
    const float v = horizontal ? view.x : view.y;
    const float length = step * static_cast<float>(lines) + paddings - v;
    // A grid no longer than its view has nothing to scroll: everything stays at the start.
    if (length <= 0.0f) {
        scrollStart_ = horizontal ? 0.0f : 1.0f;
        scrollPageDelta_ = scrollItemDelta_ = 0.0f;
        return;
    }
    if (horizontal) {
        scrollStart_ = g.left / length;
        scrollPageDelta_ = v / length;
        scrollItemDelta_ = step / length;
    } else {
        // The vertical position runs from 1 at the top to 0 at the bottom, so the start is
        // measured down from 1 and the two deltas are negative.
        scrollStart_ = 1.0f - g.top / length;
        scrollPageDelta_ = -v / length;
        scrollItemDelta_ = -step / length;
    }
}

void ScrollGridList::ComputeContentSize() {
    const Grid g = ReadGrid();
    const int lines = CeilDiv(Count(), CrossCount());
    const bool horizontal = IsHorizontal();
    const float step = horizontal ? g.cell.x + g.spacing.x : g.cell.y + g.spacing.y;
    const float paddings = horizontal ? g.left + g.right : g.top + g.bottom;
    // The last line has no gap after it, so one spacing is taken off: 20 lines with step 110 and
    // spacing 10 take 2190.
    listSize_ = step * static_cast<float>(lines) + paddings - (horizontal ? g.spacing.x : g.spacing.y);
    if (engine::RectTransform* content = Content()) {
        glm::vec2 size = content->SizeDelta();
        (horizontal ? size.x : size.y) = listSize_;
        content->SetSizeDelta(size);
    }
}

float ScrollGridList::PageRootScale() const {
    const NR::PageRoot* pageRoot = NR::PageRoot::Instance();
    const float scale =
        pageRoot != nullptr && pageRoot->root != nullptr ? pageRoot->root->LossyScale().x : 1.0f;
    // The result is used as a divisor, so a scale of zero or less is replaced by 1.
    return scale > 0.0f ? scale : 1.0f;
}

// Gives the item's top left corner relative to the content's, with y going negative downwards.
// Results are cached by index until Recalculate clears them, so a change to the list or grid shows
// here only after that.
glm::vec3 ScrollGridList::GetItemPosition(int index) {
    if (auto it = calculatePosResult_.find(index); it != calculatePosResult_.end()) return it->second;
    const Grid g = ReadGrid();
    const bool horizontal = IsHorizontal();
    const int columns = displayAreaSize_.x, rows = displayAreaSize_.y;
    int column = 0, row = 0;
    if (horizontal) {
        column = index / std::max(1, rows);
        row = index % std::max(1, rows);
    } else {
        // A vertical list fills row by row, a horizontal one column by column. With 3 columns,
        // index 7 is row 2, column 1; at a step of 110 without padding or centring that is (110,
        // -220).
        row = index / std::max(1, columns);
        column = index % std::max(1, columns);
    }
    const float stepX = g.cell.x + g.spacing.x, stepY = g.cell.y + g.spacing.y;
    float leftX = g.left, topY = -g.top;
    if (center) {
        const float scale = PageRootScale();
        const engine::RectTransform* content = Content();
        const engine::RectTransform* viewport = Viewport();
        // World positions are divided by the page scale to bring them into the same units as the
        // cell sizes.
        const glm::vec3 c = content != nullptr ? content->Position() / scale : glm::vec3(0.0f);
        const glm::vec3 v = viewport != nullptr ? viewport->Position() / scale : glm::vec3(0.0f);
        const glm::vec2 view = viewport != nullptr ? viewport->GetRect().Size() : glm::vec2(0.0f);
        const int count = Count();
        if (horizontal) {
            const int n = std::min(rows, count);
            topY = (v.y - c.y) + stepY * static_cast<float>(n) * 0.5f - g.spacing.y * 0.5f;
            const int allColumns = CeilDiv(count, std::max(1, rows));
            if (stepX * static_cast<float>(allColumns) <= view.x)
                leftX = (v.x - c.x) - stepX * static_cast<float>(allColumns) * 0.5f + g.spacing.x * 0.5f;
        } else {
            // Fewer items than columns are centred as a short row; otherwise the full width is
            // centred and an incomplete last row stays aligned to the left. Half the block is n *
            // step / 2 - spacing / 2: for 2 cells of 100 with spacing 10 that is 110 - 5 = 105,
            // half of 210.
            const int n = std::min(columns, count);
            leftX = (v.x - c.x) - stepX * static_cast<float>(n) * 0.5f + g.spacing.x * 0.5f;
            const int allRows = CeilDiv(count, std::max(1, columns));
            // Along the scroll direction the block is centred only while all lines fit into the
            // view; a longer list starts at its padding as usual.
            if (stepY * static_cast<float>(allRows) <= view.y)
                topY = (v.y - c.y) + stepY * static_cast<float>(allRows) * 0.5f - g.spacing.y * 0.5f;
        }
    }
    const glm::vec3 position{leftX + stepX * static_cast<float>(column),
                             topY - stepY * static_cast<float>(row), 0};
    calculatePosResult_.emplace(index, position);
    return position;
}

void ScrollGridList::Add(ScriptValuePtr data) {
    items_.push_back(std::make_shared<ScrollGridListItem>(std::move(data), ReadGrid().cell, this));
    calculeteDirty_ = true;
    const int wanted = std::min(Count(), maxDisplayObjectCount_) - countOfDisplayObject_;
    // A negative startLoadTime_ means no loading has been timed yet. Starting the clock here makes
    // a first batch under useInterval wait for loadingInterval; before the display area is
    // computed the maximum is 0, so the clock does not start.
    if (startLoadTime_ < 0.0 && wanted > 0) startLoadTime_ = engine::Time::UnscaledTime();
}

void ScrollGridList::Set(int index, ScriptValuePtr data) {
    if (index >= 0 && index < Count()) {
        // Only the data changes. An object already on show keeps its old content until Refresh or
        // RefreshItem binds it again.
        items_[static_cast<size_t>(index)]->ChangeData(std::move(data));
        return;
    }
    // Any index outside the list appends, negative ones included.
    Add(std::move(data));
}

ScrollGridList::Item ScrollGridList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)];
}

// A pooled object stays in countOfDisplayObject_, while a destroyed one leaves it, which lets
// TryLoadItemFromWaitQueue make a replacement.
void ScrollGridList::TakeBack(ScrollGridListItem& item) {
    engine::Node* obj = item.DropDisplayObject();
    if (obj == nullptr) return;
    if (reuseItem) {
        PushToPool(obj);
    } else {
        engine::Destroy(obj);
        --countOfDisplayObject_;
    }
}

void ScrollGridList::RemoveAt(int index) {
    if (index < 0 || index >= Count()) return;
    ScrollGridListItem& item = *items_[static_cast<size_t>(index)];
    TakeBack(item);
    item.Destroy();
    items_.erase(items_.begin() + index);
    calculeteDirty_ = true;
}

bool ScrollGridList::Remove(const ScriptValuePtr& data) {
    // Searches from the end and stops at the first match, so of several equal entries only the
    // last is removed.
    for (int i = Count() - 1; i >= 0; --i) {
        if (SameValue(items_[static_cast<size_t>(i)]->Data(), data)) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

void ScrollGridList::RemoveLaterIndex(int index) {
    // Removes the given index as well as those after it, from the back so that the indices still
    // to come stay valid. With 10 items and index 7 it removes 9, 8 and 7; a negative index
    // empties the list.
    for (int i = Count() - 1; i >= std::max(0, index); --i) RemoveAt(i);
}

void ScrollGridList::ClearByCount(int count) {
    if (count >= Count()) return;
    RemoveLaterIndex(count);
}

void ScrollGridList::Clear() {
    RemoveLaterIndex(0);
}

void ScrollGridList::Refresh() {
    if (!bindFunction_) return;
    for (int i = 0; i < Count(); ++i) {
        // The copied pointer keeps the record alive if the bind function removes it from the list.
        const Item item = items_[static_cast<size_t>(i)];
        if (item->IsHoldingDisplayObject()) bindFunction_(item->Data(), item->DisplayObject(), i);
    }
}

void ScrollGridList::RefreshItem(int index) {
    if (index < 0 || index >= Count() || !bindFunction_) return;
    const Item item = items_[static_cast<size_t>(index)];
    // Unlike Refresh, this also binds items outside the window, for which the bind function
    // receives a null object.
    bindFunction_(item->Data(), item->DisplayObject(), index);
}

void ScrollGridList::RefreshPos() {
    engine::RectTransform* content = Content();
    if (content == nullptr) return;
    glm::vec2 p = content->AnchoredPosition();
    (IsHorizontal() ? p.x : p.y) = 0.0f;
    content->SetAnchoredPosition(p);
}

void ScrollGridList::RequestScroll(int index, bool anim) {
    // Only noted here and carried out by ScrollStep, after the sizes have been recomputed, so a
    // scroll to an item added in the same frame uses the new length. A later request replaces an
    // earlier one, and a negative index cancels it.
    scrollTargetIndex_ = index;
    isScrollAnim_ = anim;
}

void ScrollGridList::ScrollToNearest(int index) {
    scrollContainIndex_ = index;
}

void ScrollGridList::StopScroll() {
    if (engine::ScrollRect* scroll = ScrollArea()) scroll->StopMovement();
}

void ScrollGridList::ResetScrollPosition() {
    SetNormalizedAxis(IsHorizontal() ? 0.0f : 1.0f);
}

float ScrollGridList::NormalizedAxis() const {
    engine::ScrollRect* scroll = ScrollArea();
    if (scroll == nullptr) return 0.0f;
    return IsHorizontal() ? scroll->HorizontalNormalizedPosition() : scroll->VerticalNormalizedPosition();
}

void ScrollGridList::SetNormalizedAxis(float value) {
    engine::ScrollRect* scroll = ScrollArea();
    if (scroll == nullptr) return;
    if (IsHorizontal())
        scroll->SetHorizontalNormalizedPosition(value);
    else
        scroll->SetVerticalNormalizedPosition(value);
}

void ScrollGridList::TryLoadItemFromWaitQueue() {
    const int wanted = std::min(Count(), maxDisplayObjectCount_) - countOfDisplayObject_;
    if (wanted <= 0) return;
    if (useInterval) {
        const double now = engine::Time::UnscaledTime();
        if (startLoadTime_ >= 0.0 && now - startLoadTime_ < loadingInterval) return;
        startLoadTime_ = now;
    }
    for (int i = 0; i < loadCountPerFrame; ++i)
        if (engine::Node* obj = CreateDisplayObject()) PushToPool(obj);
    // Reached only on a pass that had objects to make. The callback is moved out before the call,
    // so it runs once and may register a new one itself.
    if (std::min(Count(), maxDisplayObjectCount_) - countOfDisplayObject_ <= 0 && onComplete_) {
        const auto done = std::move(onComplete_);
        onComplete_ = nullptr;
        done();
    }
}

engine::Node* ScrollGridList::CreateDisplayObject() {
    engine::RectTransform* content = Content();
    if (content == nullptr) return nullptr;
    engine::Node* obj = nullptr;
    if (createFunction_) {
        obj = createFunction_();
        if (obj != nullptr) obj->SetParent(content->GetNode(), true);
    } else {
        obj = engine::TemplateAssets::Instantiate(itemObject.Get(), content->GetNode());
    }
    // A failed creation is not counted, so a later loading pass tries again.
    if (obj == nullptr) return nullptr;
    if (auto* animator = obj->GetComponent<engine::Animator>()) {
        itemHaveAnim_ = true;
        animator->SetEnabled(false);
    }
    if (engine::RectTransform* rect = engine::RectTransform::Of(obj)) {
        // Top left pivot and anchors match the offsets that GetItemPosition returns.
        rect->SetPivot({0, 1});
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
    }
    ++countOfDisplayObject_;
    return obj;
}

void ScrollGridList::SetParticles(engine::Node* obj, bool active) const {
    const UiRenderHooks& hooks = UiRenderHooks::Current();
    for (engine::Node* particle : hooks.ParticleObjects(hooks.FindCollector(obj)))
        if (particle != nullptr) particle->SetActive(active);
}

void ScrollGridList::PushToPool(engine::Node* obj) {
    if (itemHaveAnim_)
        if (auto* animator = obj->GetComponent<engine::Animator>()) animator->SetEnabled(false);
    // Pooled objects stay active and are only moved 10000 units to the left of the content, which
    // is why their animator and particles are switched off separately.
    if (const engine::RectTransform* content = Content())
        obj->GetTransform().SetPosition(content->Position() - kCachePos);
    SetParticles(obj, false);
    displayObjectPool_.emplace_back(obj);
}

engine::Node* ScrollGridList::PopFromPool() {
    engine::Node* obj = nullptr;
    // Pool entries are references that may have lost their node, so dead ones are dropped until a
    // live one turns up.
    while (obj == nullptr && !displayObjectPool_.empty()) {
        obj = displayObjectPool_.back().Get();
        displayObjectPool_.pop_back();
    }
    if (obj == nullptr) {
        engine::Log::Error(kNoDisplayObjectError);
        return nullptr;
    }
    if (itemHaveAnim_)
        if (auto* animator = obj->GetComponent<engine::Animator>()) animator->SetEnabled(true);
    SetParticles(obj, true);
    return obj;
}

float ScrollGridList::ScrollTarget(int index) const {
    const bool horizontal = IsHorizontal();
    const float start = horizontal ? 0.0f : 1.0f;
    const int line = index / CrossCount();
    if (line == 0 || scrollItemDelta_ == 0.0f) return start;
    return Clamp01(scrollStart_ + scrollItemDelta_ * static_cast<float>(line));
}

void ScrollGridList::ScrollStep() {
    if (scrollTargetIndex_ >= 0) {
        StopScroll();
        const float target = ScrollTarget(scrollTargetIndex_);
        if (!isScrollAnim_) {
            SetNormalizedAxis(target);
            scrollTargetIndex_ = -1;
            return;
        }
        const float current = NormalizedAxis();
        const bool arrived = std::abs(target - current) <= 0.001f;
        // Covers 90 % of the remaining way each frame: a distance of 0.5 shrinks to 0.05, then
        // 0.005. Arrival is judged before the move, so the last step is still made.
        SetNormalizedAxis(current + (target - current) * 0.9f);
        if (arrived) scrollTargetIndex_ = -1;
    } else if (scrollContainIndex_ >= 0) {
        StopScroll();
        const float t1 = ScrollTarget(scrollContainIndex_);
        const bool first = scrollContainIndex_ / CrossCount() == 0 || scrollItemDelta_ == 0.0f;
        // t1 puts the line at the start of the view and t2 at its end; positions between them
        // already show it, so the clamp moves only as far as needed. With t1 = 0.68, a page of
        // -0.294 and a line of -0.065, t2 is about 0.91: a position of 0.8 stays, 1.0 becomes
        // 0.91.
        const float t2 = first ? t1 : Clamp01(t1 - scrollPageDelta_ + scrollItemDelta_);
        SetNormalizedAxis(std::clamp(NormalizedAxis(), std::min(t1, t2), std::max(t1, t2)));
        scrollContainIndex_ = -1;
    }
}

void ScrollGridList::WindowStep() {
    const int count = Count();
    const int cross = CrossCount();
    const int cells = displayAreaSize_.x * displayAreaSize_.y;
    int start = 0;
    if (cells < count && scrollItemDelta_ != 0.0f) {
        // Flipped for vertical lists so that p grows from 0 at the start in both directions.
        const float p = IsHorizontal() ? NormalizedAxis() : 1.0f - NormalizedAxis();
        start = std::max(0, static_cast<int>(p / std::abs(scrollItemDelta_))) * cross;
    }
    window_ = {std::max(0, start - preloadCountOfRow * cross),
               std::min(count, start + cells + cross * preloadCountOfRow)};
}

// Held items can need a new place after a removal or a recalculation; items shown later in the
// frame are placed by Show.
void ScrollGridList::RefreshWindowPositions() {
    for (int i = window_.x; i < window_.y && i < Count(); ++i) {
        const ScrollGridListItem& item = *items_[static_cast<size_t>(i)];
        if (item.IsHoldingDisplayObject()) item.RefreshHoldItemPosition(GetItemPosition(i));
    }
}

void ScrollGridList::ApplyWindow() {
    const int count = Count();
    // The list may have shrunk since the last frame, so the old range is cut to the current count
    // before it is used for indexing.
    lastWindow_ = {std::clamp(lastWindow_.x, 0, count), std::clamp(lastWindow_.y, 0, count)};
    // A callback may change the list: every index is checked against the count again.
    for (int i = lastWindow_.x; i < lastWindow_.y && i < Count(); ++i)
        if (i < window_.x || i >= window_.y) Hide(i);
    // Hiding came first, so with reuseItem the objects just freed serve here: moving from 18-39 to
    // 21-42 frees three and needs three. If the pool runs out, the remaining items stay empty and
    // are tried again next frame.
    for (int i = window_.x; i < window_.y && i < Count() && !displayObjectPool_.empty(); ++i) {
        if (isFastScrollOptimization && i < lastWindow_.x && i >= lastWindow_.y) continue;
        Show(i);
    }
    lastWindow_ = window_;
}

void ScrollGridList::Hide(int index) {
    ScrollGridListItem& item = *items_[static_cast<size_t>(index)];
    if (!item.IsHoldingDisplayObject()) return;
    TakeBack(item);
    // The destroy callback runs only here, for items leaving the window; RemoveAt and ReSize take
    // objects back without it.
    if (destroyCallback_) destroyCallback_(item.Data());
}

void ScrollGridList::Show(int index) {
    ScrollGridListItem& item = *items_[static_cast<size_t>(index)];
    if (item.IsHoldingDisplayObject()) return;
    engine::Node* obj = PopFromPool();
    if (obj == nullptr) return;
    item.HoldDisplayObject(obj);
    item.RefreshHoldItemPosition(GetItemPosition(index));
    if (bindFunction_) {
        // Copied because the bind function may change the list and with it the record this data
        // belongs to.
        const ScriptValuePtr data = item.Data();
        bindFunction_(data, obj, index);
    }
}

void ScrollGridList::ReSize() {
    for (const Item& item : items_) TakeBack(*item);
    // Nothing is shown any more, so there is no old range to hide, and the next frame fills its
    // window from scratch.
    lastWindow_ = {0, 0};
    ModifySizeByDirection();
    calculeteDirty_ = true;
}

}  // namespace QV::UIFramework
