#pragma once
// An accordion on a vertical scroll area: a column of groups (LoopDropDownContent), each a header over an
// area of equally sized items in rows, every group foldable to its header. Only the rows in view have item
// objects (LoopDropDownItem), taken from one pool shared by all groups and parked far away when given back.
// The first appearance can be staged: headers frozen on their animation's first frame until a delay, items
// shown one after another, each playing an animation, until the user scrolls. Indices are 0-based. Main
// thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace QV::UIFramework {

// A world-space box.
struct DropDownBounds {
    glm::vec3 center{0.0f}, size{0.0f};
    glm::vec3 Min() const { return center - size * 0.5f; }
    glm::vec3 Max() const { return center + size * 0.5f; }
};

class LoopDropDownItem : public engine::Component {
  public:
    using Handler = std::function<void(int group, int index)>;
    Handler callback;

    int Group() const { return group_; }
    int Index() const { return index_; }
    bool Active() const { return active_; }
    // True on an inactive item runs the callback and makes the object the first sibling; any other set makes
    // it the last sibling.
    void SetActive(bool active);

    void Invoke() const {
        if (callback) callback(group_, index_);
    }
    void OnRecycle() {
        group_ = index_ = -1;
        SetActive(false);
    }
    void OnPosition(int group, int index) {
        group_ = group;
        index_ = index;
        SetActive(true);
    }

  private:
    int group_ = -1, index_ = -1;
    bool active_ = false;
};

class LoopDropDownContent : public engine::Component {
  public:
    static constexpr const char* kTooNarrowWarning = "LoopDropDownContent holds no item per row; taken as 1";

    engine::Ref<engine::Node> head, content;
    bool midAlias = false;
    float top = 0, bottom = 0, left = 0, right = 0, width = 0;
    float gapHor = 0, gapVer = 0;
    glm::vec2 itemSize{0.0f};
    bool containItems = false;
    float sceneRatio = 1.0f;
    bool fold = false;
    float curHeight = 0.0f;
    int columnCount = 0;

    int ItemCount() const { return itemCount_; }
    // A different count discards the position cache; every set recomputes the height.
    void SetItemCount(int count);
    int CountPerLine() const { return countPerLine_; }
    glm::vec3 GetItemWorldPos(int index);
    DropDownBounds GetWorldBounds(int index);
    DropDownBounds GetContentWolrdBounds();
    void InitContentPos();
    float GetTotalHeight() const { return curHeight; }
    void SetFold(bool value) {
        fold = value;
        UpdateCurHeight();
    }
    bool GetFold() const { return fold; }
    void UpdateCurHeight();
    glm::vec2 GetItemLocalPos(int index);
    engine::Animator* GetAnimator() const { return animator_.Get(); }
    engine::RectTransform* Rect() const;

    void OnCreate() override;

  private:
    engine::Ref<engine::Animator> animator_;
    int itemCount_ = 0;
    int countPerLine_ = 0;
    std::vector<glm::vec2> itemPosArray_;  // (0, 0): not computed
    glm::vec3 contentOffset_{0.0f}, contentSize_{0.0f};
    DropDownBounds contentWorldBound_;
};

class LoopDropDownList : public engine::Component {
  public:
    using ItemBind = std::function<void(engine::Node* obj, int group, int index)>;
    using GroupBind = std::function<void(engine::Node* obj, int group)>;
    static constexpr glm::vec3 DISAPPEAR{10000.0f, 10000.0f, 10000.0f};

    engine::Ref<engine::Node> lddContentPrefab, lddItemPrefab, itemRoot;
    float top_padding = 0, bottom_padding = 0, left_padding = 0;
    float verticalGap = 0;
    float itemThreshold = 0;
    bool useOptmize = true;
    std::string headAnimName;
    float headAnimDelay = 0;
    float firstElementAnimDelay = 0;
    std::string elementAnimName;
    float elementAnimDelay = 0;
    float enteringThreshold = 8;

    void Init();
    void SetItemBindFunction(ItemBind fn) { bindItemFunction_ = std::move(fn); }
    void SetGroupBindFunction(GroupBind fn) { bindGroupFunction_ = std::move(fn); }
    void SetContentNum(int size);
    void SetDropDownListSizes(const std::vector<int>& groups, const std::vector<int>& sizes,
                              bool resetPassTime);
    void SetDropDownListSizes(int idxLength, int size, bool resetPassTime = false);
    void SetDropDownListSizeMax(int idxLength, bool resetPassTime = false);
    void Fold(int contentIdx, bool fold);
    void FoldAll(bool fold);
    void ResetNextState(int index);
    void ResetScrollPos();
    void Clear();
    void RefreshItem(int group, int index);
    void RefreshAllItems();
    engine::Node* GetItemObject(int group, int index) const;
    std::map<int, std::map<int, engine::Node*>> GetItemUsing() const;

    void OnCreate() override { Init(); }
    void OnUpdate() override { FrameStep(); }
    void OnDestroy() override {
        bindItemFunction_ = nullptr;
        bindGroupFunction_ = nullptr;
    }
    void FrameStep();

    // What the list holds, for its tests.
    const std::vector<engine::Ref<LoopDropDownContent>>& Contents() const { return dropDownContents_; }
    size_t PoolCount() const { return itemPool_.size(); }
    bool IsEntering() const { return isEntering_; }
    float PassedTime() const { return passedTime_; }
    DropDownBounds ViewBounds() const { return viewBounds_; }
    int MinGroupBorderIndex() const { return minGroupBorderIndex_; }
    int MaxGroupBorderIndex() const { return maxGroupBorderIndex_; }

  private:
    void Resize(int size);
    void UpdateContentHeight();
    void InitAllContentPos();
    bool GroupInView(int group);
    bool ItemInView(LoopDropDownContent& group, int index);
    void UpdateRange();
    bool GroupVisible(int group);
    engine::Node* Allocate(int group, int index);
    void Position(engine::Node* obj, int group, int index);
    void Recycle(int group, int index);
    void Recycle(int group);
    void ShowGroup(int group);
    engine::RectTransform* ContentRect() const;

    bool inited_ = false;
    int minGroupBorderIndex_ = 0, maxGroupBorderIndex_ = 0;
    bool isEntering_ = true;
    float passedTime_ = 0.0f;
    float dragDistance_ = -1.0f;
    bool dragDistanceTaken_ = false;
    std::vector<engine::Ref<LoopDropDownContent>> dropDownContents_;
    std::vector<engine::Ref<engine::Node>> itemPool_;
    std::map<int, std::map<int, engine::Ref<engine::Node>>> itemUsing_;
    engine::Ref<engine::ScrollRect> scroll_;
    engine::Ref<engine::Node> content_, viewport_;
    DropDownBounds viewBounds_;
    ItemBind bindItemFunction_;
    GroupBind bindGroupFunction_;
};

QV_DESCRIBE_EMPTY(LoopDropDownItem)
QV_DESCRIBE(LoopDropDownContent, head, content, midAlias, top, bottom, left, right, width, gapHor, gapVer,
            itemSize)
QV_DESCRIBE(LoopDropDownList, lddContentPrefab, lddItemPrefab, itemRoot, top_padding, bottom_padding,
            left_padding, verticalGap, itemThreshold, useOptmize, headAnimName, headAnimDelay,
            firstElementAnimDelay, elementAnimName, elementAnimDelay, enteringThreshold)

}  // namespace QV::UIFramework
