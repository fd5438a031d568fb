/*
 * Lays out a list far longer than the view by giving item objects only to the records in sight.
 * SetAmount and SetDataSource just mark the list dirty; the next FrameStep sizes the content,
 * places the records, and RefreshItemsPosition then returns unseen objects to the pool and queues
 * the records that need one. LoadItems empties that queue, at once or in batches, and runs the
 * refresh callback. Scroll events enter at RefreshItemsPosition and skip the layout. Awake must
 * precede StartStep, and both must precede the first layout, which uses their measurements.
 * ListView replaces the size and position steps with lengths asked of a callback.
 */
#include "ui/list/LoopScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "ui/support/UiRenderHooks.h"

namespace QV::UIFramework {

namespace {

// Rounds up, so a partly filled last line or page counts: 7 items at 3 a line give (7 + 2) / 3 = 3
// lines. A divisor of 0 or less gives 0.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

}  // namespace

// Reads back the number GetTransformFromPool wrote as the object's name. Renaming an item object
// therefore changes what the refresh callback receives.
int LoopScrollView::ItemInfo::TransformIndex() const {
    const engine::Node* node = transform.Get();
    return node != nullptr ? std::atoi(node->Name().c_str()) : -1;
}

LoopScrollView::~LoopScrollView() = default;

// The id goes back to -1 because Awake registers a listener only while it is negative.
void LoopScrollView::OnDestroy() {
    StopSnap();
    if (engine::ScrollRect* scroll = scrollRect.Get(); scroll != nullptr && scrollListener_ >= 0)
        scroll->onValueChanged.RemoveListener(scrollListener_);
    scrollListener_ = -1;
}

bool LoopScrollView::Horizontal() const {
    const engine::ScrollRect* scroll = scrollRect.Get();
    return scroll != nullptr && scroll->horizontal;
}

engine::RectTransform* LoopScrollView::Content() const {
    return engine::RectTransform::Of(scrollContent_.Get());
}

// Depends on the zero pivot set in Awake: a horizontal list starts at 0 and moves to negative x, a
// vertical one starts at minus the content height and moves up towards 0.
float LoopScrollView::AxisPosition() const {
    const engine::RectTransform* content = Content();
    if (content == nullptr) return 0.0f;
    return Horizontal() ? content->AnchoredPosition().x : content->AnchoredPosition().y;
}

void LoopScrollView::SetAxisPosition(float position) {
    engine::RectTransform* content = Content();
    if (content == nullptr) return;
    glm::vec2 p = content->AnchoredPosition();
    (Horizontal() ? p.x : p.y) = position;
    content->SetAnchoredPosition(p);
}

void LoopScrollView::SetContentSize(glm::vec2 size) {
    if (engine::RectTransform* content = Content()) content->SetSizeDelta(size);
}

// May run more than once, as Preview calls it again; the steps below either overwrite the same
// settings or are guarded.
void LoopScrollView::Awake() {
    const engine::RectTransform* templ = engine::RectTransform::Of(itemPrefab.Get());
    itemSize_ = templ != nullptr ? templ->GetRect().Size() * itemScale : glm::vec2(0.0f);
    particlesCollector_ = UiRenderHooks::Current().FindCollector(GetNode());
    engine::ScrollRect* scroll = scrollRect.Get();
    if (scroll == nullptr) return;
    // A magnetic list comes to rest by its own snap, so the scroll area's inertia must not keep
    // moving the content as well.
    scroll->inertia = !isMagnetic;
    scrollContent_ = scroll->content.Get();
    // The position arithmetic in LayoutItems, IsOutView and PagePosition counts from the content's
    // lower left corner; another pivot would shift them all.
    if (engine::RectTransform* content = Content()) content->SetPivot({0, 0});
    if (engine::RectTransform* viewport = engine::RectTransform::Of(scroll->viewport.Get())) {
        viewport->SetPivot({0, 0});
        viewport->SetAnchorMin({0, 0});
        viewport->SetAnchorMax({1, 1});
    }
    // Keeps a second Awake from registering a second listener, which would refresh the list twice
    // per scroll event.
    if (scrollListener_ < 0) {
        // The callback holds a reference object and tests it on each event instead of capturing a
        // bare pointer to the list.
        engine::Ref<LoopScrollView> self(this);
        scrollListener_ = scroll->onValueChanged.AddListener([self](glm::vec2) {
            if (LoopScrollView* view = self.Get()) view->OnScrollChanged();
        });
    }
    if (scroll->horizontal && scroll->vertical) engine::Log::Error(kBothDirectionsError);
}

void LoopScrollView::StartStep() {
    engine::ScrollRect* scroll = scrollRect.Get();
    const engine::RectTransform* own =
        scroll != nullptr ? engine::RectTransform::Of(scroll->GetNode()) : nullptr;
    // Two sizes are kept: the full view, used for visibility and scroll limits, and the view less
    // its padding, used to fit lines and items.
    initScrollRectSize_ = own != nullptr ? own->GetRect().Size() : glm::vec2(0.0f);
    scrollRectSize_ = initScrollRectSize_ - glm::vec2(static_cast<float>(padding.left + padding.right),
                                                      static_cast<float>(padding.top + padding.bottom));
    AdjustLineCount();
    if (engine::RectTransform* content = Content()) {
        if (Horizontal()) {
            content->SetAnchorMin({0, 0});
            content->SetAnchorMax({0, 1});
        } else {
            // Pins the content to the view's top edge. With the zero pivot, y = -height then puts
            // the top of the content at the top of the view.
            content->SetAnchorMin({0, 1});
            content->SetAnchorMax({1, 1});
        }
    }
}

void LoopScrollView::AdjustLineCount() {
    if (fixedLineCount > 0) return;
    // Index of the axis across the scroll direction: y for a horizontal list, x for a vertical
    // one.
    const int cross = Horizontal() ? 1 : 0;
    // n items need only n - 1 gaps, so one gap is added to the room before dividing. A width of
    // 320 with items of 100 and gaps of 10 gives 330 / 110 = 3.
    const float lines =
        std::floor((scrollRectSize_[cross] + spacing[cross]) / (spacing[cross] + itemSize_[cross]));
    // At least one, even when a single item is wider than the view, since the count is used as a
    // divisor.
    fixedLineCount = std::max(1, static_cast<int>(lines));
}

// Touches no item yet, so several calls within one frame cost a single layout and the last one
// wins. Negative amounts count as 0. Pages are rounded up: 7 items in groups of 3 make 3 pages.
void LoopScrollView::SetAmount(int totalAmount, bool isStayPos) {
    totalItemAmount_ = std::max(0, totalAmount);
    isStayPos_ = isStayPos;
    totalPages_ = CeilDiv(totalItemAmount_, std::max(1, magneticGroupCount));
    isDirty_ = true;
}

// A null table empties the list.
void LoopScrollView::SetDataSource(std::shared_ptr<const ScriptTable> data, bool isStayPos) {
    dataSource_ = std::move(data);
    SetAmount(dataSource_ != nullptr ? dataSource_->Length() : 0, isStayPos);
}

// Measures the view again. Without isReloadItems the records keep their places until something
// else marks the list dirty.
void LoopScrollView::ReloadBySizeChange(bool isReloadItems) {
    StartStep();
    if (isReloadItems) isDirty_ = true;
}

void LoopScrollView::SetScrollEnable(bool enable) {
    if (engine::ScrollRect* scroll = scrollRect.Get()) scroll->SetEnabled(enable);
}

// Runs the whole life cycle in one call. SetAmount comes after StartStep because a fixedLineCount
// of 0 or less is replaced there; the amount then fills three lines.
void LoopScrollView::Preview() {
    ClearItems();
    Awake();
    StartStep();
    SetAmount(fixedLineCount * 3);
    FrameStep();
}

void LoopScrollView::ClearItems() {
    if (engine::Node* content = scrollContent_.Get()) {
        // Copied first, because destroying a child alters the list being walked.
        const std::vector<engine::Node*> children(content->Children().begin(), content->Children().end());
        for (engine::Node* child : children) engine::DestroyImmediate(child);
    }
    // Records, pool, queue and flags go together, as they all refer to the destroyed objects or to
    // record indices. The amount is kept, but items return only after the next layout.
    itemInfos_.clear();
    objectPool_.clear();
    waitForLoadItems_.clear();
    queued_.clear();
}

void LoopScrollView::SetActive(engine::Node* obj, bool isActive) {
    if (obj != nullptr && obj->ActiveSelf() != isActive) obj->SetActive(isActive);
}

glm::vec2 LoopScrollView::GetAnchoredPosition(int index) {
    const int lines = std::max(1, fixedLineCount);
    const auto line = static_cast<float>(index / lines), slot = static_cast<float>(index % lines);
    if (Horizontal())
        return {static_cast<float>(padding.left) + line * (itemSize_.x + spacing.x),
                -(static_cast<float>(padding.top) + slot * (itemSize_.y + spacing.y))};
    return {static_cast<float>(padding.left) + slot * (itemSize_.x + spacing.x),
            -(static_cast<float>(padding.top) + line * (itemSize_.y + spacing.y))};
}

glm::vec2 LoopScrollView::GetItemSize(int /*index*/) {
    return itemSize_;
}

// Also sets pageWidth_ and halfPageWidth_, which PagePosition and OnEndDrag rely on, so it must
// run before either gives a useful result. Three lines of 50 with gaps of 10 are 60 * 3 - 10 = 170
// long.
glm::vec2 LoopScrollView::ComputeScrollContentSize() {
    const bool horizontal = Horizontal();
    const int axis = horizontal ? 0 : 1;
    const int lines = CeilDiv(totalItemAmount_, std::max(1, fixedLineCount));
    const float step = itemSize_[axis] + spacing[axis];
    pageWidth_ = step * static_cast<float>(magneticGroupCount);
    halfPageWidth_ = (pageWidth_ - spacing[axis]) * 0.5f;
    float length = 0.0f;
    if (!isMagnetic)
        length = step * static_cast<float>(lines) - spacing[axis];
    else if (horizontal)
        length = (pageWidth_ - spacing.x) * static_cast<float>(totalPages_);  // the gap once per page, kept
    else
        length = pageWidth_ * static_cast<float>(totalPages_) - spacing.y;
    const float axisPaddings = horizontal ? static_cast<float>(padding.left + padding.right)
                                          : static_cast<float>(padding.top + padding.bottom);
    if (isAutoResize) {
        // Bounded by the size measured in StartStep, not by the last result, so a view that shrank
        // for a short list can grow again.
        scrollRectSize_[axis] = std::min(length, initScrollRectSize_[axis]) - axisPaddings;
        if (engine::ScrollRect* scroll = scrollRect.Get())
            if (engine::RectTransform* own = engine::RectTransform::Of(scroll->GetNode()))
                own->SetSizeDelta(scrollRectSize_);
    }
    const engine::RectTransform* content = Content();
    // The extent across the scroll direction is taken over unchanged.
    glm::vec2 size = content != nullptr ? content->SizeDelta() : glm::vec2(0.0f);
    // The content is never shorter than the view's inner length plus padding. A length of 170 in a
    // view of 400 with paddings of 10 and 10 gives max(170, 380) + 20 = 400.
    size[axis] = std::max(length, scrollRectSize_[axis]) + axisPaddings;
    return size;
}

// The order matters: the content size comes first, because ListView computes in that step the
// offsets its positions are read from, and IsOutView measures against the new height.
void LoopScrollView::LayoutItems() {
    if (!CanLayout()) return;
    const glm::vec2 size = ComputeScrollContentSize();
    SetContentSize(size);
    // Back to the start, unless the caller asked to stay. The snap target moves along, or a
    // magnetic list would glide back to its former page.
    if (isFirstLayout_ || !isStayPos_) {
        if (engine::RectTransform* content = Content()) content->SetAnchoredPosition({0.0f, -size.y});
        destinyDragPosition_ = AxisPosition();
    }
    // Emptied before the records change, since the queued indices belong to the previous layout.
    waitForLoadItems_.clear();
    std::fill(queued_.begin(), queued_.end(), 0);
    RefreshItemInfos();
    isFirstLayout_ = false;
    // Where a magnetic list rests is decided by PagePosition, so the scroll area's own limits are
    // lifted.
    if (isMagnetic)
        if (engine::ScrollRect* scroll = scrollRect.Get())
            scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
}

// Brings the records to the new amount and reuses those that exist. A record's dataIndex equals
// its place in the vector.
void LoopScrollView::RefreshItemInfos() {
    const auto count = static_cast<size_t>(totalItemAmount_);
    if (count < itemInfos_.size()) {
        for (size_t i = 0; i < itemInfos_.size(); ++i) {
            itemInfos_[i].anchordPos = GetAnchoredPosition(static_cast<int>(i));
            // Objects of surplus records must reach the pool before the resize drops the records,
            // or they would stay active with nothing referring to them.
            if (i >= count) PushTransformToPool(static_cast<int>(i));
        }
        itemInfos_.resize(count);
    } else {
        for (size_t i = 0; i < itemInfos_.size(); ++i)
            itemInfos_[i].anchordPos = GetAnchoredPosition(static_cast<int>(i));
        itemInfos_.reserve(count);
        for (size_t i = itemInfos_.size(); i < count; ++i) {
            ItemInfo record;
            record.dataIndex = static_cast<int>(i);
            record.anchordPos = GetAnchoredPosition(static_cast<int>(i));
            record.size = GetItemSize(static_cast<int>(i));
            itemInfos_.push_back(std::move(record));
        }
    }
    queued_.assign(count, 0);
    // Forced, so that records which already have an object are queued too and their callback sees
    // the new data.
    RefreshItemsPosition(true);
}

// An item that just touches an edge counts as in view. Without content, everything is out of view.
bool LoopScrollView::IsOutView(const ItemInfo& record) const {
    const engine::RectTransform* content = Content();
    if (content == nullptr) return true;
    if (Horizontal()) {
        const float cx = content->AnchoredPosition().x;
        return record.anchordPos.x + cx < -record.size.x || record.anchordPos.x + cx > initScrollRectSize_.x;
    }
    // Heights here count up from the content's bottom edge, with the view spanning y - view height
    // to y. With content 1000 high at its start and a view of 400, that is 600 to 1000: an item at
    // -400 has its top at 600 and is kept, one at -450 has it at 550 and is out.
    const float height = content->SizeDelta().y;
    const float y = std::abs(content->AnchoredPosition().y);
    return height - std::abs(record.anchordPos.y - record.size.y) > y ||
           height - std::abs(record.anchordPos.y) < y - initScrollRectSize_.y;
}

// The flag spares a search for records that are not queued, and a set flag means the search will
// find the index, so erase never receives the end iterator.
void LoopScrollView::DequeueLoad(int index) {
    if (queued_[static_cast<size_t>(index)] == 0) return;
    queued_[static_cast<size_t>(index)] = 0;
    waitForLoadItems_.erase(std::find(waitForLoadItems_.begin(), waitForLoadItems_.end(), index));
}

// Walks every record on each scroll event. Records out of view lose their object and their pending
// load; those in view are queued if they have no object and are not waiting yet, or in any case
// when forced.
void LoopScrollView::RefreshItemsPosition(bool forceLoad) {
    queued_.resize(itemInfos_.size(), 0);
    for (size_t i = 0; i < itemInfos_.size(); ++i) {
        const ItemInfo& record = itemInfos_[i];
        const int index = static_cast<int>(i);
        if (IsOutView(record)) {
            if (record.transform.Get() != nullptr) PushTransformToPool(index);
            DequeueLoad(index);
        } else if (forceLoad || (record.transform.Get() == nullptr && queued_[i] == 0)) {
            waitForLoadItems_.push_back(index);
            queued_[i] = 1;
        }
    }
    // Loading waits until the walk is over, so objects given back late in the walk can serve
    // records met early, and callbacks cannot change the vector while it is being iterated.
    if (!frameLoadEnabled) LoadItems();
}

// Takes at most loadCountPerFrame indices when loading by frame: 5 waiting with a limit of 2 load
// as 2, 2 and 1. Otherwise the total amount is the limit.
void LoopScrollView::LoadItems() {
    if (waitForLoadItems_.empty()) return;
    const size_t limit =
        static_cast<size_t>(std::max(0, frameLoadEnabled ? loadCountPerFrame : totalItemAmount_));
    const size_t n = std::min(waitForLoadItems_.size(), limit);
    // Taken out first: a refresh callback may queue again. The scratch list keeps its storage between
    // batches.
    std::vector<int> batch = std::move(loadBatch_);
    batch.assign(waitForLoadItems_.begin(), waitForLoadItems_.begin() + static_cast<long>(n));
    waitForLoadItems_.erase(waitForLoadItems_.begin(), waitForLoadItems_.begin() + static_cast<long>(n));
    // Flags are cleared before the first callback, so an index that a callback queues again keeps
    // its new flag.
    for (int index : batch) {
        if (static_cast<size_t>(index) < queued_.size()) queued_[static_cast<size_t>(index)] = 0;
    }
    for (int index : batch) LoadItem(index);
    // A nested call from a callback found this member empty and used storage of its own, leaving
    // the running batch intact.
    loadBatch_ = std::move(batch);
    UiRenderHooks::Current().ClipSelf(particlesCollector_.Get());
    // Done after the batch, so that graphics of newly created items are included.
    if (auto* soft = dynamic_cast<engine::SoftMask*>(scrollMask.Get())) AddSoftMaskParticipants(*soft);
}

void LoopScrollView::LoadItem(int index) {
    // An earlier callback in the same batch may have emptied the list, so the index is checked
    // again.
    if (index < 0 || static_cast<size_t>(index) >= itemInfos_.size()) return;
    if (itemInfos_[static_cast<size_t>(index)].transform.Get() == nullptr) {
        engine::Node* obj = GetTransformFromPool();
        // The record stays without an object and its callback is not run; a later refresh can
        // queue it again.
        if (obj == nullptr) return;
        ItemInfo& record = itemInfos_[static_cast<size_t>(index)];
        if (engine::RectTransform* rect = engine::RectTransform::Of(obj))
            rect->SetAnchoredPosition(record.anchordPos);
        record.transform = obj;
    }
    // The callback may change the list; the record is looked up again.
    ItemInfo record = itemInfos_[static_cast<size_t>(index)];
    // Works on a local copy, because a callback that clears the list would leave a reference into
    // the vector dangling.
    CallRefreshAction(record);
}

// The two numbers differ once objects are recycled: object 0 may well be showing element 12.
void LoopScrollView::CallRefreshAction(ItemInfo& itemInfo) {
    if (refreshAction_)
        refreshAction_(itemInfo.transform.Get(), GetData(itemInfo.dataIndex), itemInfo.TransformIndex(),
                       itemInfo.dataIndex);
}

// Null when the list was filled with SetAmount alone, so callbacks must accept null data.
ScriptValuePtr LoopScrollView::GetData(int index) const {
    return dataSource_ != nullptr ? dataSource_->At(index) : nullptr;
}

engine::Node* LoopScrollView::GetTransformFromPool() {
    engine::Node* obj = nullptr;
    // Pool entries whose object is gone are discarded on the way to a live one.
    while (obj == nullptr && !objectPool_.empty()) {
        obj = objectPool_.back().Get();
        objectPool_.pop_back();
    }
    if (obj == nullptr) {
        obj = engine::TemplateAssets::Instantiate(itemPrefab.Get(), scrollContent_.Get());
        if (obj == nullptr) return nullptr;
        obj->SetName(std::to_string(serial_++));
        if (engine::RectTransform* rect = engine::RectTransform::Of(obj)) {
            // Anchors and pivot at the top left are what the coordinates from GetAnchoredPosition
            // assume. They are set at creation and kept through recycling.
            rect->SetAnchorMin({0, 1});
            rect->SetAnchorMax({0, 1});
            rect->SetPivot({0, 1});
            rect->SetSizeDelta(itemSize_);
        }
    }
    obj->SetActive(true);
    return obj;
}

void LoopScrollView::PushTransformToPool(int index) {
    if (index < 0 || static_cast<size_t>(index) >= itemInfos_.size()) return;
    ItemInfo& record = itemInfos_[static_cast<size_t>(index)];
    engine::Node* obj = record.transform.Get();
    if (obj == nullptr) return;
    objectPool_.emplace_back(obj);
    obj->SetActive(false);
    // An empty reference is how RefreshItemsPosition knows that the record needs an object when it
    // comes back into view.
    record.transform = nullptr;
}

void LoopScrollView::OnScrollChanged() {
    // While the list is dirty the records may not match the new amount, and the coming layout
    // refreshes them anyway. This also ignores scroll events raised during the layout itself.
    if (!itemInfos_.empty() && !isDirty_) RefreshItemsPosition(false);
}

// Layout, loading, requested scroll, then snap: a ScrollToItem issued together with SetAmount thus
// finds the new positions in the same frame.
void LoopScrollView::FrameStep() {
    if (isDirty_) {
        LayoutItems();
        isDirty_ = false;
    }
    if (frameLoadEnabled) LoadItems();
    // When loading by frame, a callback in the step above may have marked the list dirty again;
    // the request then waits for the next layout. A request on an empty list is dropped.
    if (scrollToIndex_ >= 0 && (!frameLoadEnabled || !isDirty_)) {
        if (totalItemAmount_ > 0) ScrollToStep();
        scrollToIndex_ = -1;
    }
    // Snaps only outside a drag, when off target by more than 0.001 and with no snap running, so a
    // tween is not restarted each frame.
    if (isMagnetic && !pauseMoving_ && std::abs(destinyDragPosition_ - AxisPosition()) > 0.001f &&
        !(pageMovingTween_ && pageMovingTween_->IsPlaying()))
        StartSnap();
}

void LoopScrollView::ScrollToStep() {
    scrollToIndex_ = std::clamp(scrollToIndex_, 0, totalItemAmount_ - 1);
    // Leftover scroll velocity would carry the content away from the requested item.
    if (engine::ScrollRect* scroll = scrollRect.Get()) scroll->StopMovement();
    engine::RectTransform* content = Content();
    // Records can be missing although the amount is positive, for instance when CanLayout refused
    // the layout.
    if (content != nullptr && static_cast<size_t>(scrollToIndex_) < itemInfos_.size()) {
        const ItemInfo& record = itemInfos_[static_cast<size_t>(scrollToIndex_)];
        glm::vec2 p = content->AnchoredPosition();
        // Brings the item to the start of the view without scrolling past the end. With a view of
        // 400, content of 1000 and no padding, an item at x = 800 gives max(-800, -600) = -600; in
        // a vertical list, one at y = -300 gives min(-700, -400) = -700.
        if (Horizontal())
            p.x = std::max(-(record.anchordPos.x - static_cast<float>(padding.left)),
                           initScrollRectSize_.x - content->SizeDelta().x);
        else
            p.y = std::min(
                -content->SizeDelta().y + std::abs(record.anchordPos.y) - static_cast<float>(padding.top),
                -initScrollRectSize_.y);
        content->SetAnchoredPosition(p);
    }
    if (isMagnetic) {
        // The request's index is taken as the page number, whatever the lines per page.
        curPage_ = scrollToIndex_;
        destinyDragPosition_ = PagePosition(curPage_);
        pauseMoving_ = false;
        if (pageChangedAction_) pageChangedAction_(curPage_);
    }
    RefreshItemsPosition(false);
}

// With pages 300 wide and 4 of them, a horizontal page 2 lies at -600 and page 9 is held at -900.
// A vertical list counts up from -height: at a height of 1200, page 2 lies at -1200 + 600 = -600.
float LoopScrollView::PagePosition(int page) const {
    const float p = static_cast<float>(page);
    const float last = static_cast<float>(totalPages_ - 1);
    if (Horizontal())
        return std::clamp(std::min(0.0f, -pageWidth_ * p), std::min(0.0f, -pageWidth_ * last), 0.0f);
    const engine::RectTransform* content = Content();
    const float height = content != nullptr ? content->SizeDelta().y : 0.0f;
    // The upper bound is raised to the lower one if needed, since clamp requires ordered bounds;
    // without any pages the result is the start position.
    const float lo = -height, hi = std::max(lo, pageWidth_ * last - height);
    return std::clamp(-height - std::min(0.0f, -pageWidth_ * p), lo, hi);
}

void LoopScrollView::StartSnap() {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    // With no tween engine the content jumps to its target, so FrameStep does not find it off
    // target again.
    if (tweens == nullptr || scrollContent_.Get() == nullptr) {
        SetAxisPosition(destinyDragPosition_);
        return;
    }
    pageMovingTween_ = Horizontal()
                           ? tweens->AnchorPosX(scrollContent_.Get(), destinyDragPosition_, kSnapSeconds)
                           : tweens->AnchorPosY(scrollContent_.Get(), destinyDragPosition_, kSnapSeconds);
}

void LoopScrollView::StopSnap() {
    if (pageMovingTween_) pageMovingTween_->Kill(false);
    pageMovingTween_.reset();
}

void LoopScrollView::OnBeginDrag(engine::PointerEventData& /*eventData*/) {
    startDragTime_ = engine::Time::TimeSeconds();
    startDragPositon_ = AxisPosition();
    // Holds back the snap in FrameStep, which would otherwise pull the content against the drag.
    if (!pauseMoving_) {
        pauseMoving_ = true;
        StopSnap();
    }
}

void LoopScrollView::OnEndDrag(engine::PointerEventData& /*eventData*/) {
    const float position = AxisPosition();
    // Signed so that a positive value means a move towards earlier pages in both directions. A
    // horizontal drag from -300 to -450 gives -150, hence s = -1, and page 1 becomes page 2.
    const float d = Horizontal() ? position - startDragPositon_ : startDragPositon_ - position;
    const int s = d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
    const float distance = std::abs(startDragPositon_ - position);
    // A drag that starts and ends at the same clock reading counts as infinitely fast if it moved,
    // and as still if it did not, which avoids dividing by zero.
    const double seconds = engine::Time::TimeSeconds() - startDragTime_;
    const float speed =
        seconds > 0.0 ? static_cast<float>(distance / seconds) : (distance > 0.0f ? INFINITY : 0.0f);
    const int lastPage = std::max(0, totalPages_ - 1);
    if (speed >= SnapVelocity || distance >= halfPageWidth_) {
        // Clamped lists turn one page at most, however long the drag.
        if (isMagneticClamp) {
            curPage_ = std::clamp(curPage_ - s, 0, lastPage);
        } else {
            const int axis = Horizontal() ? 0 : 1;
            // Free lists turn a page only beyond half a page plus a gap. With a page width of 310,
            // a gap of 10 and a half width of 150, a drag of 500 leaves 340.
            const float extra = distance - (spacing[axis] + halfPageWidth_);
            if (extra > 0.0f) {
                // Further pages: 340 / 320 is about 1.06, so k = 1 and two pages are turned in
                // all. Up to 0.9 the fraction is dropped, above it the value is rounded to
                // nearest.
                const float pages = extra / (spacing[axis] + pageWidth_);
                const int k = static_cast<int>(pages > 0.9f ? std::floor(pages + 0.5f) : std::floor(pages));
                curPage_ = std::clamp(curPage_ - s - s * k, 0, lastPage);
            }
        }
        // Can report the page the list already had, for example at either end.
        if (pageChangedAction_) pageChangedAction_(curPage_);
    }
    // Set even when no page was turned, so a short, slow drag springs back to the current page.
    destinyDragPosition_ = PagePosition(curPage_);
    pauseMoving_ = false;
}

void LoopScrollView::AddSoftMaskParticipants(engine::SoftMask& mask) {
    engine::Node* own = mask.GetNode();
    for (engine::Graphic* graphic : own->GetComponentsInChildren<engine::Graphic>(true)) {
        engine::Node* node = graphic->GetNode();
        // Nodes already equipped are passed over, so LoadItems can call this after each batch
        // without adding a second participant.
        if (node == own || node->GetComponent<engine::SoftMaskable>() != nullptr) continue;
        if (const engine::Mask* m = node->GetComponent<engine::Mask>(); m != nullptr && !m->showMaskGraphic)
            continue;
        node->AddComponent<engine::SoftMaskable>();
    }
}

// ListView.

void ListView::Awake() {
    LoopScrollView::Awake();
    itemsWH_.clear();
}

float ListView::CrossSize() const {
    return Horizontal() ? scrollRectSize_.y : scrollRectSize_.x;
}

bool ListView::CanLayout() {
    // An empty list needs no lengths and may still be laid out, which clears old items. The dirty
    // flag is cleared even on refusal, so the error appears once per request and binding the
    // actions must come before SetAmount.
    if (totalItemAmount_ > 0 && !getSizeAction_) {
        engine::Log::Error(kNoSizeCallbackError);
        return false;
    }
    return true;
}

// Asks the length of every element at each layout, not just of those in view, and passes the
// template rather than an item object. Lengths 50, 80 and 30 with a gap of 10 and paddings of 5
// give offsets 5, 65 and 155 and a total of 160 + 30 - 10 + 10 = 190.
glm::vec2 ListView::ComputeScrollContentSize() {
    const bool horizontal = Horizontal();
    const int axis = horizontal ? 0 : 1;
    const float cross = CrossSize();
    itemsWH_.clear();
    offsets_.clear();
    float offset = horizontal ? static_cast<float>(padding.left) : static_cast<float>(padding.top);
    float sum = 0.0f;
    for (int i = 0; i < totalItemAmount_; ++i) {
        const float length = getSizeAction_ ? getSizeAction_(itemPrefab.Get(), GetData(i), i, cross) : 0.0f;
        itemsWH_.push_back(length);
        offsets_.push_back(offset);
        offset += length + spacing[axis];
        sum += length;
    }
    const float axisPaddings = horizontal ? static_cast<float>(padding.left + padding.right)
                                          : static_cast<float>(padding.top + padding.bottom);
    const float count = static_cast<float>(totalItemAmount_);
    glm::vec2 size;
    // The term for the gap after the last element is taken off again, and a short or empty list
    // still fills the view.
    size[axis] = std::max(sum + spacing[axis] * count - spacing[axis] + axisPaddings, scrollRectSize_[axis]);
    size[1 - axis] = cross;
    return size;
}

glm::vec2 ListView::GetAnchoredPosition(int index) {
    const bool horizontal = Horizontal();
    float offset = horizontal ? static_cast<float>(padding.left) : static_cast<float>(padding.top);
    if (!offsets_.empty()) {
        const size_t i = std::min(static_cast<size_t>(std::max(0, index)), offsets_.size() - 1);
        offset = offsets_[i];
        // When the list shrinks, RefreshItemInfos also asks for places of records about to be
        // dropped. Those get the spot after the last element: with 3 elements ending at 155 + 30
        // and a gap of 10, index 4 gives 195.
        if (static_cast<size_t>(index) >= offsets_.size())
            offset += itemsWH_[i] + spacing[horizontal ? 0 : 1];
    }
    if (horizontal) return {offset, -static_cast<float>(padding.top)};
    return {static_cast<float>(padding.left), -offset};
}

// Gives the length stored by the last size computation, with the view's inner extent across; an
// unknown index has length 0.
glm::vec2 ListView::GetItemSize(int index) {
    const float length = index >= 0 && static_cast<size_t>(index) < itemsWH_.size()
                             ? itemsWH_[static_cast<size_t>(index)]
                             : 0.0f;
    if (Horizontal()) return {length, scrollRectSize_.y};
    return {scrollRectSize_.x, length};
}

// Replaces the base callback: an action set through SetRefreshAction is not run here, only the one
// from BindAction, which also receives the cross size.
void ListView::CallRefreshAction(ItemInfo& itemInfo) {
    if (refreshItemAction_)
        refreshItemAction_(itemInfo.transform.Get(), GetData(itemInfo.dataIndex), itemInfo.TransformIndex(),
                           itemInfo.dataIndex, CrossSize());
}

}  // namespace QV::UIFramework
