/*
 * Runs a vertical list of foldable groups whose item nodes exist just for rows near the viewport.
 * SetContentNum makes the groups, SetDropDownListSizes gives them item counts and stacks them by
 * height, and FrameStep then decides which rows show. Allocate takes a node from itemPool_ or the
 * template and records it in itemUsing_, Position places and binds it, and Recycle moves it back
 * to the pool. Init has to run first, as it finds the scroll content and measures the view bounds
 * that the visibility tests use.
 */
#include "ui/list/LoopDropDownList.h"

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
#include "engine/ui/ScrollRect.h"
#include "ui/page/PageRoot.h"

namespace QV::UIFramework {

namespace {

// Factor from layout units to world units. Without a page root it is 1, so sizes pass through
// unscaled.
float RootVerticalScale() {
    const NR::PageRoot* root = NR::PageRoot::Instance();
    return root != nullptr && root->root != nullptr ? root->root->LossyScale().y : 1.0f;
}

engine::RectTransform* RectOf(const engine::Ref<engine::Node>& node) {
    return engine::RectTransform::Of(node.Get());
}

float Height(const engine::RectTransform* rect) {
    return rect != nullptr ? rect->GetRect().height : 0.0f;
}

void SetHeight(engine::RectTransform* rect, float height) {
    if (rect == nullptr) return;
    glm::vec2 size = rect->SizeDelta();
    size.y = height;
    rect->SetSizeDelta(size);
}

// Plays the state from its start with the animator switched on, as the scripts' PlayAnim does.
void PlayFromStart(engine::Animator* animator, const std::string& state) {
    if (!animator->Enabled()) animator->SetEnabled(true);
    animator->Play(state, 0, 0.0f);
}

}  // namespace

// LoopDropDownItem.

void LoopDropDownItem::SetActive(bool active) {
    if (active && !active_) {
        // Runs on the change from inactive to active, so selecting an active item again does not
        // call it a second time.
        if (callback) callback(group_, index_);
        GetTransform().SetAsFirstSibling();
    } else {
        GetTransform().SetAsLastSibling();
    }
    active_ = active;
}

// LoopDropDownContent.

void LoopDropDownContent::OnCreate() {
    animator_ = GetNode()->GetComponent<engine::Animator>();
    // The ratio is sampled at creation, so the page root's scale should be settled by then.
    sceneRatio = RootVerticalScale();
}

engine::RectTransform* LoopDropDownContent::Rect() const {
    return engine::RectTransform::Of(GetNode());
}

void LoopDropDownContent::SetItemCount(int count) {
    // A new count can change how many items the last row holds, and with it their centred x, so
    // cached positions are dropped.
    if (count != itemCount_) itemPosArray_.clear();
    itemCount_ = std::max(0, count);
    UpdateCurHeight();
}

void LoopDropDownContent::UpdateCurHeight() {
    engine::RectTransform* headRect = RectOf(head);
    // The head is laid out at once so that the height read next is current and not that of an
    // earlier layout.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(headRect);
    const float h = Height(headRect);
    // Each item is counted together with its gap: width 400, left 10, item width 90 and gap 10
    // give floor(390 / 100) = 3 per row.
    countPerLine_ = static_cast<int>(std::floor((width - left) / (itemSize.x + gapHor)));
    if (countPerLine_ < 1) {
        // Narrower than one item: one item per row rather than a division by zero.
        engine::Log::Warning(kTooNarrowWarning);
        countPerLine_ = 1;
    }
    // Holds the number of rows, rounded up: 10 items at 3 per row give (10 + 2) / 3 = 4. A folded
    // group has none.
    columnCount = fold ? 0 : (itemCount_ + countPerLine_ - 1) / countPerLine_;
    // The last row has no gap below it, hence the subtraction: 4 rows of height 50 with gap 5 and
    // top and bottom 10 give 20 + 220 - 5 = 235.
    const float a = top + bottom + (itemSize.y + gapVer) * static_cast<float>(columnCount) - gapVer;
    engine::RectTransform* contentRect = RectOf(content);
    SetHeight(contentRect, a);
    curHeight = h + a;
    SetHeight(Rect(), curHeight);
    const glm::vec2 pivot = contentRect != nullptr ? contentRect->Pivot() : glm::vec2(0.5f);
    // Offset from the content's pivot to its centre, which GetContentWolrdBounds adds to the world
    // position. A pivot of (0, 1) on an area 400 by 200 gives (200, -100).
    contentOffset_ = {width * (0.5f - pivot.x), a * (0.5f - pivot.y), 0.0f};
    contentSize_ = {width, a, 0.0f};
}

glm::vec2 LoopDropDownContent::GetItemLocalPos(int index) {
    if (index < 0) return {0, 0};
    // Positions are computed on first request and kept. A zero vector marks an empty slot, so an
    // item that really lies at (0, 0) is just worked out again each time.
    if (itemPosArray_.size() < static_cast<size_t>(itemCount_))
        itemPosArray_.resize(static_cast<size_t>(itemCount_), glm::vec2(0.0f));
    if (static_cast<size_t>(index) < itemPosArray_.size() &&
        itemPosArray_[static_cast<size_t>(index)] != glm::vec2(0))
        return itemPosArray_[static_cast<size_t>(index)];
    const int perLine = std::max(1, countPerLine_);
    const int row = index / perLine, column = index % perLine;
    float x = left + (itemSize.x + gapHor) * static_cast<float>(column);
    if (midAlias) {
        // A full row centres perLine items and the last row centres what is left. With 10 items at
        // 3 per row, row 3 holds 10 - 9 = 1; at width 400 and item width 90 it moves right by (400
        // - 90) / 2 = 155. The lower limit of 0 keeps a row that is too wide from moving left.
        const int n = row < itemCount_ / perLine ? perLine : itemCount_ - row * perLine;
        x += std::max(
            0.0f, (width - itemSize.x * static_cast<float>(n) - static_cast<float>(n - 1) * gapHor) * 0.5f);
    }
    // This is the item's top left corner; y grows more negative with each row because rows run
    // downwards.
    const glm::vec2 position{x, -(top + (itemSize.y + gapVer) * static_cast<float>(row))};
    if (static_cast<size_t>(index) < itemPosArray_.size())
        itemPosArray_[static_cast<size_t>(index)] = position;
    return position;
}

glm::vec3 LoopDropDownContent::GetItemWorldPos(int index) {
    const glm::vec2 local = GetItemLocalPos(index);
    const engine::Node* area = content.Get();
    return area != nullptr ? area->GetTransform().TransformPoint({local.x, local.y, 0.0f})
                           : glm::vec3(local.x, local.y, 0.0f);
}

DropDownBounds LoopDropDownContent::GetWorldBounds(int index) {
    const glm::vec3 p = GetItemWorldPos(index);
    // Moves from the top left corner to the centre: an item of 90 by 50 at (10, -10) has its
    // centre at (55, -35).
    return {{p.x + itemSize.x * 0.5f, p.y - itemSize.y * 0.5f, p.z}, {itemSize.x, itemSize.y, 0.0f}};
}

DropDownBounds LoopDropDownContent::GetContentWolrdBounds() {
    const engine::Node* area = content.Get();
    const glm::vec3 at = area != nullptr ? area->GetTransform().Position() : glm::vec3(0.0f);
    // The offset and size come from the last UpdateCurHeight, while the position is read afresh,
    // so the bounds follow scrolling without a new layout.
    contentWorldBound_ = {at + contentOffset_ * sceneRatio, contentSize_ * sceneRatio};
    return contentWorldBound_;
}

void LoopDropDownContent::InitContentPos() {
    engine::RectTransform* headRect = RectOf(head);
    engine::RectTransform* contentRect = RectOf(content);
    if (headRect == nullptr || contentRect == nullptr) return;
    const glm::vec3 headAt = headRect->Position();
    // Has to run after the groups are stacked, since it starts from the head's world position.
    // With a content pivot y of 1 the second term is zero: a head 40 high with pivot 0.5 at y 100
    // and ratio 1 puts the content at 80, the head's lower edge.
    const float y = headAt.y - sceneRatio * (Height(headRect) * headRect->Pivot().y +
                                             (contentRect->Pivot().y - 1.0f) * Height(contentRect));
    contentRect->SetPosition({contentRect->Position().x, y, headAt.z});
}

// LoopDropDownList.

engine::RectTransform* LoopDropDownList::ContentRect() const {
    return engine::RectTransform::Of(content_.Get());
}

void LoopDropDownList::Init() {
    if (inited_) return;
    // Set before the checks below, so a call that finds no scroll rect is not tried again.
    inited_ = true;
    dropDownContents_.clear();
    itemPool_.clear();
    itemUsing_.clear();
    engine::ScrollRect* scroll = GetNode()->GetComponent<engine::ScrollRect>();
    scroll_ = scroll;
    if (scroll == nullptr) return;
    content_ = scroll->content.Get();
    viewport_ = scroll->viewport.Get() != nullptr ? scroll->viewport.Get() : GetNode();
    const engine::RectTransform* view = engine::RectTransform::Of(viewport_.Get());
    if (view == nullptr) return;
    // The view is measured once, in world units, to be comparable with the world bounds of groups
    // and items. A later change of viewport size does not reach viewBounds_.
    const glm::vec2 size = view->GetRect().Size() * RootVerticalScale();
    viewBounds_ = {view->Position(), {size.x, size.y, 0.0f}};
}

void LoopDropDownList::Resize(int size) {
    while (static_cast<int>(dropDownContents_.size()) < size) {
        engine::Node* node = engine::TemplateAssets::Instantiate(lddContentPrefab.Get(), nullptr);
        auto* group = node != nullptr ? node->GetComponent<LoopDropDownContent>() : nullptr;
        if (group == nullptr) {
            // A template without the group component is of no use, so the copy is destroyed and
            // growth stops. The list can thus end up shorter than asked, which is why callers loop
            // over its real size.
            if (node != nullptr) engine::Destroy(node);
            return;
        }
        if (engine::Animator* animator = group->GetAnimator(); animator != nullptr && !headAnimName.empty()) {
            PlayFromStart(animator, headAnimName);
            animator->speed = 0.0f;  // frozen on the first frame until headAnimDelay
        }
        dropDownContents_.emplace_back(group);
    }
    while (static_cast<int>(dropDownContents_.size()) > std::max(0, size)) {
        if (LoopDropDownContent* group = dropDownContents_.back().Get()) engine::Destroy(group->GetNode());
        // Before pop_back, size - 1 is the index of the group being dropped. Its entry must go, or
        // a later group with that index would inherit its items. SetContentNum has already
        // returned those items to the pool through Clear.
        itemUsing_.erase(static_cast<int>(dropDownContents_.size()) - 1);
        dropDownContents_.pop_back();
    }
}

void LoopDropDownList::SetContentNum(int size) {
    // Comes before Resize so that items of groups about to be destroyed are recycled while their
    // groups still exist.
    Clear();
    Resize(size);
    const glm::vec3 scale = lddContentPrefab.Get() != nullptr
                                ? lddContentPrefab.Get()->GetTransform().LocalScale()
                                : glm::vec3(1.0f);
    for (size_t i = 0; i < dropDownContents_.size(); ++i) {
        LoopDropDownContent* group = dropDownContents_[i].Get();
        if (group == nullptr) continue;
        engine::Node* node = group->GetNode();
        node->SetParent(content_.Get(), true);
        // Each group is moved to the front in turn, so the siblings end in reverse order with
        // group 0 behind the others in the list.
        node->GetTransform().SetAsFirstSibling();
        // Set after parenting, so whatever the move does to the local scale is overwritten by the
        // template's own.
        node->GetTransform().SetLocalScale(scale);
        if (bindGroupFunction_) bindGroupFunction_(node, static_cast<int>(i));
    }
}

void LoopDropDownList::SetDropDownListSizes(const std::vector<int>& groups, const std::vector<int>& sizes,
                                            bool resetPassTime) {
    if (resetPassTime) passedTime_ = 0.0f;
    for (size_t i = 0; i < groups.size(); ++i) {
        const int g = groups[i];
        if (g < 0 || static_cast<size_t>(g) >= dropDownContents_.size()) continue;
        LoopDropDownContent* group = dropDownContents_[static_cast<size_t>(g)].Get();
        if (group == nullptr) continue;
        // A single size serves all the groups; otherwise sizes pair up with groups by position and
        // a missing one counts as 0. Groups {0, 2, 3} with sizes {4, 6} give 4, 6 and 0.
        const int count = sizes.size() == 1 ? sizes[0] : (i < sizes.size() ? sizes[i] : 0);
        group->SetItemCount(count);
        group->containItems = count > 0;
    }
    // Stacking moves the group heads, and InitAllContentPos reads their positions, so the order
    // matters.
    UpdateContentHeight();
    InitAllContentPos();
}

void LoopDropDownList::SetDropDownListSizes(int idxLength, int size, bool resetPassTime) {
    std::vector<int> groups;
    for (int i = 0; i < idxLength; ++i) groups.push_back(i);
    SetDropDownListSizes(groups, {size}, resetPassTime);
}

void LoopDropDownList::SetDropDownListSizeMax(int idxLength, bool resetPassTime) {
    if (resetPassTime) passedTime_ = 0.0f;
    for (int i = 0; i < idxLength && static_cast<size_t>(i) < dropDownContents_.size(); ++i) {
        LoopDropDownContent* group = dropDownContents_[static_cast<size_t>(i)].Get();
        if (group == nullptr) continue;
        group->SetItemCount(group->CountPerLine());  // the count per row before this call's height update
        group->containItems = true;
    }
    UpdateContentHeight();
    InitAllContentPos();
}

void LoopDropDownList::UpdateContentHeight() {
    float total = 0.0f;
    glm::vec2 at{left_padding, top_padding};
    for (size_t i = 0; i < dropDownContents_.size(); ++i) {
        LoopDropDownContent* group = dropDownContents_[i].Get();
        if (group == nullptr) continue;
        if (engine::RectTransform* rect = group->Rect()) rect->SetAnchoredPosition(at);
        // Each group starts below the previous one by its height and one gap: heights 100 and 60
        // with gap 10 put the second 110 lower. The total is 180, as the gap after the last group
        // counts too.
        at.y -= group->curHeight + verticalGap;
        total += group->curHeight + verticalGap;
    }
    SetHeight(ContentRect(), total + top_padding + bottom_padding);
}

void LoopDropDownList::InitAllContentPos() {
    for (const auto& group : dropDownContents_)
        if (LoopDropDownContent* g = group.Get()) g->InitContentPos();
}

void LoopDropDownList::Fold(int contentIdx, bool foldIt) {
    if (contentIdx < 0 || static_cast<size_t>(contentIdx) >= dropDownContents_.size()) return;
    LoopDropDownContent* group = dropDownContents_[static_cast<size_t>(contentIdx)].Get();
    if (group == nullptr) return;
    group->SetFold(foldIt);
    group->containItems = !foldIt && group->ItemCount() > 0;
    // Folding shifts what lies below, so the items of this group and of later ones are given back.
    // FrameStep then places them afresh, which it would not do for items still in place.
    Recycle(contentIdx);
    ResetNextState(contentIdx);
    UpdateContentHeight();
}

void LoopDropDownList::FoldAll(bool foldIt) {
    // Clear unfolds the groups and may leave containItems true, so it has to come before SetFold.
    // FrameStep tests fold as well, so folded groups stay empty all the same.
    Clear();
    for (const auto& group : dropDownContents_)
        if (LoopDropDownContent* g = group.Get()) g->SetFold(foldIt);
    UpdateContentHeight();
}

void LoopDropDownList::ResetNextState(int index) {
    // Starts after index, because groups above a changed one do not move. An index of -1 covers
    // the whole list.
    for (size_t i = static_cast<size_t>(std::max(0, index + 1)); i < dropDownContents_.size(); ++i)
        if (LoopDropDownContent* g = dropDownContents_[i].Get(); g != nullptr && g->containItems)
            Recycle(static_cast<int>(i));
}

void LoopDropDownList::Clear() {
    // Both borders return to the first group, from where UpdateRange searches again. Item counts
    // survive Clear; items on show and fold states do not.
    minGroupBorderIndex_ = maxGroupBorderIndex_ = 0;
    for (size_t i = 0; i < dropDownContents_.size(); ++i) {
        LoopDropDownContent* group = dropDownContents_[i].Get();
        if (group == nullptr) continue;
        Recycle(static_cast<int>(i));
        group->SetFold(false);
        group->containItems = group->ItemCount() > 0;
    }
}

void LoopDropDownList::ResetScrollPos() {
    engine::RectTransform* content = ContentRect();
    const engine::RectTransform* own = engine::RectTransform::Of(GetNode());
    if (content == nullptr || own == nullptr) return;
    glm::vec3 p = content->LocalPosition();
    p.y = own->GetRect().height * 0.5f + (1.0f - content->Pivot().y) * content->GetRect().height;
    content->SetLocalPosition(p);
    // Without this, leftover scroll speed would carry the content away from the position just set.
    if (engine::ScrollRect* scroll = scroll_.Get()) scroll->StopMovement();
}

void LoopDropDownList::RefreshItem(int group, int index) {
    // An item without a node is skipped; it gets its data from Position when it comes into view.
    if (engine::Node* obj = GetItemObject(group, index); obj != nullptr && bindItemFunction_)
        bindItemFunction_(obj, group, index);
}

void LoopDropDownList::RefreshAllItems() {
    // Walks a copy from GetItemUsing, so a bind function may change itemUsing_ without breaking
    // the loop.
    for (const auto& [group, items] : GetItemUsing())
        for (const auto& [index, obj] : items)
            if (bindItemFunction_) bindItemFunction_(obj, group, index);
}

engine::Node* LoopDropDownList::GetItemObject(int group, int index) const {
    auto g = itemUsing_.find(group);
    if (g == itemUsing_.end()) return nullptr;
    auto i = g->second.find(index);
    return i != g->second.end() ? i->second.Get() : nullptr;
}

std::map<int, std::map<int, engine::Node*>> LoopDropDownList::GetItemUsing() const {
    std::map<int, std::map<int, engine::Node*>> out;
    for (const auto& [group, items] : itemUsing_)
        for (const auto& [index, obj] : items)
            if (obj.Get() != nullptr) out[group][index] = obj.Get();
    return out;
}

bool LoopDropDownList::GroupInView(int group) {
    LoopDropDownContent* g = dropDownContents_[static_cast<size_t>(group)].Get();
    if (g == nullptr) return false;
    const DropDownBounds bound = g->GetContentWolrdBounds();
    // Only the vertical overlap counts, and the two edges differ: in a view from -300 to 300,
    // content from 300 to 500 is in view, while content from -500 to -300 is not. The group index
    // must be valid, as it is not checked here.
    return bound.Min().y <= viewBounds_.Max().y && bound.Max().y > viewBounds_.Min().y;
}

bool LoopDropDownList::ItemInView(LoopDropDownContent& group, int index) {
    const DropDownBounds bound = group.GetWorldBounds(index);
    // The threshold widens the view on both sides, so rows are ready shortly before they appear.
    // With a view from -300 to 300 and a threshold of 50, an item from -390 to -340 still passes.
    return !(bound.Min().y > viewBounds_.Max().y + itemThreshold ||
             bound.Max().y < viewBounds_.Min().y - itemThreshold);
}

void LoopDropDownList::UpdateRange() {
    const int n = static_cast<int>(dropDownContents_.size());
    if (n == 0) return;
    // The number of groups may have shrunk since the last frame, so the borders are first brought
    // back into range.
    minGroupBorderIndex_ = std::clamp(minGroupBorderIndex_, 0, n - 1);
    maxGroupBorderIndex_ = std::clamp(maxGroupBorderIndex_, 0, n - 1);
    const engine::ScrollRect* scroll = scroll_.Get();
    const float v = scroll != nullptr ? scroll->Velocity().y : 0.0f;
    // Zero or upward speed looks for later groups, downward speed for earlier ones. The leading
    // border moves to the last group of the first visible run, and the trailing border moves just
    // when its own group has left the view. With max at 2 and only groups 3 and 4 in view, max
    // becomes 4. If no group is in view, the borders stay where they are.
    if (v >= 0.0f) {
        bool seen = false;
        for (int i = maxGroupBorderIndex_; i < n; ++i) {
            if (GroupInView(i)) {
                maxGroupBorderIndex_ = i;
                seen = true;
            } else if (seen) {
                break;
            }
        }
        if (!GroupInView(minGroupBorderIndex_))
            for (int j = minGroupBorderIndex_ + 1; j < n; ++j)
                if (GroupInView(j)) {
                    minGroupBorderIndex_ = j;
                    break;
                }
    } else {
        if (!GroupInView(maxGroupBorderIndex_))
            for (int j = maxGroupBorderIndex_ - 1; j >= 0; --j)
                if (GroupInView(j)) {
                    maxGroupBorderIndex_ = j;
                    break;
                }
        bool seen = false;
        for (int i = minGroupBorderIndex_; i >= 0; --i) {
            if (GroupInView(i)) {
                minGroupBorderIndex_ = i;
                seen = true;
            } else if (seen) {
                break;
            }
        }
    }
}

bool LoopDropDownList::GroupVisible(int group) {
    // Relies on UpdateRange having run before it in the same frame, as FrameStep arranges.
    if (useOptmize) return minGroupBorderIndex_ <= group && group <= maxGroupBorderIndex_;
    return GroupInView(group);
}

void LoopDropDownList::FrameStep() {
    passedTime_ += static_cast<float>(engine::Time::DeltaTime());
    if (dropDownContents_.empty()) return;
    if (isEntering_) {
        const engine::RectTransform* content = ContentRect();
        const glm::vec3 p = content != nullptr ? content->LocalPosition() : glm::vec3(0.0f);
        // Taken once, by a flag: the position may well be negative.
        if (!dragDistanceTaken_) {
            dragDistance_ = p.x + p.y;
            dragDistanceTaken_ = true;
        } else if (std::abs(p.x + p.y - dragDistance_) > enteringThreshold)
            isEntering_ = false;  // for good
    }
    for (size_t i = 0; i < dropDownContents_.size(); ++i) {
        LoopDropDownContent* group = dropDownContents_[i].Get();
        if (group == nullptr) continue;
        if (engine::Animator* animator = group->GetAnimator();
            animator != nullptr && !headAnimName.empty() && passedTime_ >= headAnimDelay)
            animator->speed = 1.0f;
        if (useOptmize) UpdateRange();
        // Folded and empty groups need no recycling here, since Fold and Clear gave their items
        // back earlier.
        if (group->fold || !group->containItems) continue;
        if (GroupVisible(static_cast<int>(i)))
            ShowGroup(static_cast<int>(i));
        else
            Recycle(static_cast<int>(i));
    }
}

void LoopDropDownList::ShowGroup(int g) {
    LoopDropDownContent& group = *dropDownContents_[static_cast<size_t>(g)].Get();
    const int perLine = std::max(1, group.CountPerLine());
    const int count = group.ItemCount();
    for (int first = 0; first < count; first += perLine) {
        const int end = std::min(count, first + perLine);
        // Items in a row share the same y, so the first one decides for the whole row. With 10
        // items at 3 per row the rows start at 0, 3, 6 and 9, and the last ends at 10 rather than
        // 12.
        if (!ItemInView(group, first)) {
            for (int k = first; k < end; ++k) Recycle(g, k);
            continue;
        }
        for (int k = first; k < end; ++k) {
            // Items enter one after another by their index within the group: delays of 0.2, 0.1
            // and 0.05 per item let item 4 appear after 0.5 seconds. Groups do not wait for each
            // other.
            if (isEntering_ && passedTime_ < headAnimDelay + firstElementAnimDelay +
                                                 elementAnimDelay * static_cast<float>(k))
                continue;
            engine::Node* obj = Allocate(g, k);
            if (obj != nullptr) Position(obj, g, k);
        }
    }
}

engine::Node* LoopDropDownList::Allocate(int group, int index) {
    // An item on show keeps its node, so calling this each frame makes nothing new.
    if (engine::Node* used = GetItemObject(group, index)) return used;
    engine::Node* obj = nullptr;
    // Pooled nodes may have been destroyed in the meantime; those are dropped until a live one is
    // found.
    while (obj == nullptr && !itemPool_.empty()) {
        obj = itemPool_.back().Get();
        itemPool_.pop_back();
    }
    if (obj == nullptr) obj = engine::TemplateAssets::Instantiate(lddItemPrefab.Get(), itemRoot.Get());
    // A failed copy is not recorded, so the next frame tries again.
    if (obj != nullptr) itemUsing_[group][index] = obj;
    return obj;
}

void LoopDropDownList::Position(engine::Node* obj, int group, int index) {
    auto* item = obj->GetComponent<LoopDropDownItem>();
    // Allocate hands back the same node each frame. A group other than -1 marks one that is
    // already placed, and it is not moved or bound again.
    if (item == nullptr || item->Group() != -1) return;
    LoopDropDownContent& owner = *dropDownContents_[static_cast<size_t>(group)].Get();
    const DropDownBounds bounds = owner.GetWorldBounds(index);
    // Turns the centre back into the top left corner: centre (55, -35) with size 90 by 50 gives
    // (10, -10).
    obj->GetTransform().SetPosition(bounds.center -
                                    glm::vec3(bounds.size.x * 0.5f, -bounds.size.y * 0.5f, 0.0f));
    obj->SetParent(itemRoot.Get(), true);
    if (const engine::Node* templ = lddItemPrefab.Get())
        obj->GetTransform().SetLocalScale(templ->GetTransform().LocalScale());
    item->OnPosition(group, index);
    if (bindItemFunction_) bindItemFunction_(obj, group, index);
    if (isEntering_ && !elementAnimName.empty())
        if (auto* animator = obj->GetComponent<engine::Animator>()) PlayFromStart(animator, elementAnimName);
}

void LoopDropDownList::Recycle(int group, int index) {
    auto g = itemUsing_.find(group);
    if (g == itemUsing_.end()) return;
    auto i = g->second.find(index);
    if (i == g->second.end()) return;
    if (engine::Node* obj = i->second.Get()) {
        // The node is moved out of sight rather than deactivated, and it waits in the pool until
        // Allocate takes it. A node destroyed elsewhere just loses its entry.
        obj->GetTransform().SetLocalPosition(DISAPPEAR);
        itemPool_.emplace_back(obj);
        if (auto* item = obj->GetComponent<LoopDropDownItem>()) item->OnRecycle();
    }
    g->second.erase(i);
}

void LoopDropDownList::Recycle(int group) {
    auto g = itemUsing_.find(group);
    if (g == itemUsing_.end()) return;
    std::vector<int> indices;
    // The indices are copied first because the call below erases from the very map this loop
    // walks.
    for (const auto& [index, obj] : g->second) indices.push_back(index);
    for (int index : indices) Recycle(group, index);
    itemUsing_.erase(group);
}

}  // namespace QV::UIFramework
