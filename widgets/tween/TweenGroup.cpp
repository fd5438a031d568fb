/*
 * Keeps tween items in four typed lists and drives them as one unit. Operations on the whole group
 * first merge the lists through GetAllItems, then act on each item. Play counts the Clamp items
 * and gives the items a completion handler; OnTweenItemComplete counts the finishes against that
 * number and runs the group's callback when they meet.
 */
#include "widgets/tween/TweenGroup.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "engine/core/Node.h"

namespace QV::NR {

namespace {

template <typename T>
void AddExact(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<TweenItem>& item) {
    // The exact dynamic class is required, which also makes the cast below valid. A TweenEffect
    // has Type Scale but is refused here, since its class is not TweenScale itself.
    if (typeid(*item) != typeid(T)) return;
    list.push_back(std::static_pointer_cast<T>(item));
}

template <typename T>
void RemoveFrom(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<TweenItem>& item) {
    // Drops every entry that points to this item, so one that was added twice goes completely.
    std::erase_if(list, [&](const std::shared_ptr<T>& held) { return held == item; });
}

}  // namespace

// The returned reference is to one shared member list that each call clears and refills, so finish
// with it before calling anything that gathers the items again.
const std::vector<std::shared_ptr<TweenItem>>& TweenGroup::GetAllItems() {
    tweenItems.clear();
    tweenItems.insert(tweenItems.end(), TweenPositions.begin(), TweenPositions.end());
    tweenItems.insert(tweenItems.end(), TweenRotates.begin(), TweenRotates.end());
    tweenItems.insert(tweenItems.end(), TweenScales.begin(), TweenScales.end());
    tweenItems.insert(tweenItems.end(), TweenPaths.begin(), TweenPaths.end());
    // Empty entries are dropped here, which lets the callers dereference each item unchecked.
    std::erase(tweenItems, nullptr);
    return tweenItems;
}

// Items run side by side, so the longest delay plus duration counts: 0.5 + 0.2 and 0.3 + 1.0 give
// 1.3. Custom durations are not included, and an empty group gives 0.
float TweenGroup::GetDuration() {
    float longest = 0.0f;
    for (const auto& item : GetAllItems()) longest = std::max(longest, item->TweenTime());
    return longest;
}

void TweenGroup::SetCustomDurationy(float duration) {
    for (const auto& item : GetAllItems()) item->SetCustomDurationy(duration);
}

void TweenGroup::RestCustomDurationy() {
    for (const auto& item : GetAllItems()) item->ResetCustomDurationy();
}

void TweenGroup::Play(std::function<void()> callback, bool unscaled, bool reverse) {
    itemCompleteCount = 0;
    noneLoopItemCount = 0;
    onTweenGroupCompleted = std::move(callback);
    const bool report = static_cast<bool>(onTweenGroupCompleted);
    // The item's tween stores the handler, so a strong reference would form a cycle from group to
    // item to tween and back.
    std::weak_ptr<TweenGroup> weak = weak_from_this();
    for (const auto& item : GetAllItems()) {
        if (item->WrapMode == TweenWrapMode::Clamp) noneLoopItemCount += 1;
        TweenItem::CompleteCallback done;
        if (report)
            done = [weak](TweenItem& finished) {
                if (auto group = weak.lock()) group->OnTweenItemComplete(finished);
            };
        item->Play(std::move(done), unscaled, reverse);
    }
}

void TweenGroup::OnTweenItemComplete(TweenItem& item) {
    if (!onTweenGroupCompleted || item.WrapMode != TweenWrapMode::Clamp) return;
    itemCompleteCount += 1;
    // With two Clamp items and one Loop item the target is 2, so the second Clamp completion fires
    // the callback.
    if (itemCompleteCount == noneLoopItemCount) {
        // Called through a copy because the callback may play or destroy this group, which
        // replaces the stored function while it runs.
        std::function<void()> callback = onTweenGroupCompleted;
        callback();
    }
}

// Running tweens are not stopped here; TweenObject::Stop kills them before it calls this.
void TweenGroup::Reset() {
    itemCompleteCount = 0;
    for (const auto& item : GetAllItems()) item->Reset();
}

void TweenGroup::SetTransform(engine::Node* transform) {
    for (const auto& item : GetAllItems()) item->transform = transform;
}

void TweenGroup::Destroy() {
    for (const auto& item : GetAllItems()) item->Dispose();
    onTweenGroupCompleted = nullptr;
}

void TweenGroup::AddTweenItem(const std::shared_ptr<TweenItem>& item) {
    if (!item) return;
    switch (item->Type) {
        case TweenItemType::Position:
            AddExact(TweenPositions, item);
            break;
        case TweenItemType::Rotation:
            AddExact(TweenRotates, item);
            break;
        case TweenItemType::Scale:
            AddExact(TweenScales, item);
            break;
        case TweenItemType::Path:
            AddExact(TweenPaths, item);
            break;
    }
}

// The list is picked by the item's current Type, so Type must not change while a group holds the
// item.
void TweenGroup::RemoveTweenItem(const std::shared_ptr<TweenItem>& item) {
    if (!item) return;
    switch (item->Type) {
        case TweenItemType::Position:
            RemoveFrom(TweenPositions, item);
            break;
        case TweenItemType::Rotation:
            RemoveFrom(TweenRotates, item);
            break;
        case TweenItemType::Scale:
            RemoveFrom(TweenScales, item);
            break;
        case TweenItemType::Path:
            RemoveFrom(TweenPaths, item);
            break;
    }
}

}  // namespace QV::NR
