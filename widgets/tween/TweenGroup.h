#pragma once
// A group of tween items played together; it reports, when given a callback, once all its Clamp items
// have completed.

#include <functional>
#include <memory>
#include <vector>

#include "binding/HandleTraits.h"
#include "engine/core/Describe.h"
#include "widgets/tween/TweenPath.h"
#include "widgets/tween/TweenPosition.h"
#include "widgets/tween/TweenRotate.h"
#include "widgets/tween/TweenScale.h"

namespace QV::NR {

class TweenGroup : public std::enable_shared_from_this<TweenGroup> {
  public:
    std::vector<std::shared_ptr<TweenPosition>> TweenPositions;
    std::vector<std::shared_ptr<TweenRotate>> TweenRotates;
    std::vector<std::shared_ptr<TweenScale>> TweenScales;
    std::vector<std::shared_ptr<TweenPath>> TweenPaths;
    std::vector<std::shared_ptr<TweenItem>> tweenItems;  // scratch list of GetAllItems
    int itemCompleteCount = 0;
    int noneLoopItemCount = 0;
    std::function<void()> onTweenGroupCompleted;

    // The scratch list, refilled: position, rotation, scale and path items in this order.
    const std::vector<std::shared_ptr<TweenItem>>& GetAllItems();
    float GetDuration();
    void SetCustomDurationy(float duration);
    void RestCustomDurationy();
    void Play(std::function<void()> callback, bool unscaled, bool reverse);
    void Reset();
    void SetTransform(engine::Node* transform);
    void Destroy();
    // Into or out of the list of the item's Type; an item whose class does not match its Type is refused.
    void AddTweenItem(const std::shared_ptr<TweenItem>& item);
    void RemoveTweenItem(const std::shared_ptr<TweenItem>& item);
    void OnTweenItemComplete(TweenItem& item);
};
QV_DESCRIBE(TweenGroup, TweenPositions, TweenRotates, TweenScales, TweenPaths)

}  // namespace QV::NR

// Read from templates by their fields; scripts hold them as shared handles.
namespace binding {
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenGroup> = true;
}  // namespace binding
