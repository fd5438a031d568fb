#pragma once
// A virtualised grid on a one-way scroll area whose content carries a grid layout group (read for cell size,
// spacing and padding, then switched off): one record per script element, display objects only for a window
// of lines around the visible ones, made a few per loading step, pooled far outside the content or
// destroyed as they leave the window, and scroll requests by a jump, an eased move or the nearest move.
// Indices handed to the callbacks are 0-based. Main thread only.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/ScrollRect.h"
#include "ui/support/ScriptValue.h"

namespace engine {
class GridLayoutGroup;
class RectTransform;
}  // namespace engine

namespace QV::UIFramework {

class ScrollGridList;

class ScrollGridListItem {
  public:
    ScrollGridListItem(ScriptValuePtr data, glm::vec2 size, ScrollGridList* owner)
        : data_(std::move(data)), size_(size), owner_(owner) {}

    const ScriptValuePtr& Data() const { return data_; }
    void ChangeData(ScriptValuePtr data) { data_ = std::move(data); }
    engine::Node* DisplayObject() const { return displayObject_.Get(); }
    void SetDisplayObject(engine::Node* obj) { displayObject_ = obj; }
    glm::vec2 Size() const { return size_; }
    ScrollGridList* Owner() const { return owner_; }
    bool IsHoldingDisplayObject() const { return isHoldingDisplayObject_; }

    // False when it holds one already; otherwise takes it and gives it the element's size.
    bool HoldDisplayObject(engine::Node* obj);
    // Holds one, or still references a live object.
    bool IsHoldDisplayObject() const { return isHoldingDisplayObject_ || displayObject_.Get() != nullptr; }
    void RefreshHoldItemPosition(glm::vec3 position) const;
    // The held object, given back; null when it held none.
    engine::Node* DropDisplayObject();
    void Destroy();

  private:
    ScriptValuePtr data_;
    engine::Ref<engine::Node> displayObject_;
    glm::vec2 size_{0.0f};
    ScrollGridList* owner_ = nullptr;  // the list keeps its items; cleared with them
    bool isHoldingDisplayObject_ = false;
};

class ScrollGridList : public engine::Component {
  public:
    using Item = std::shared_ptr<ScrollGridListItem>;
    using BindFunction = std::function<void(const ScriptValuePtr& data, engine::Node* obj, int index)>;

    static constexpr const char* kNoTemplateWarning = "未设置列表item预制件";
    static constexpr const char* kPaddingWarning = "[滑动列表]padding不可大于cellSize";
    static constexpr const char* kNoDisplayObjectError = "缺少展示Object";
    static constexpr glm::vec3 kCachePos{10000.0f, 0.0f, 0.0f};

    // Settings.
    engine::Ref<engine::Node> itemObject;     // a node standing as the template, as templates link one
    engine::Ref<engine::Node> defaultObject;  // for the scripts only
    engine::Ref<engine::Node> cacheArea;      // for the scripts only
    int preloadCountOfRow = 0;
    int loadCountPerFrame = 1;
    bool useInterval = false;
    float loadingInterval = 0.1f;
    bool center = false;
    bool reuseItem = false;
    bool isFastScrollOptimization = true;
    float scrollToSpeed = 0.2f;  // for the scripts only: the eased scroll has its own rate

    void Init();
    void SetCreateFunction(std::function<engine::Node*()> fn) { createFunction_ = std::move(fn); }
    void SetItemBindFunction(BindFunction fn) { bindFunction_ = std::move(fn); }
    void AddDestroyCallback(std::function<void(const ScriptValuePtr&)> fn) {
        destroyCallback_ = std::move(fn);
    }
    void AddOnComplete(std::function<void()> fn) { onComplete_ = std::move(fn); }

    void Add(ScriptValuePtr data);
    void Set(int index, ScriptValuePtr data);
    Item Get(int index) const;
    void RemoveAt(int index);
    bool Remove(const ScriptValuePtr& data);
    void RemoveLaterIndex(int index);
    void ClearByCount(int count);
    void Clear();
    void ReInitList() { Clear(); }
    void Refresh();
    void RefreshItem(int index);
    void RefreshPos();
    void RefreshDataAndPos() {
        Refresh();
        RefreshPos();
    }
    void ScrollTo(int index) { RequestScroll(index, false); }
    void ScrollToByAnim(int index) { RequestScroll(index, true); }
    void ScrollToNearest(int index);
    void StopScroll();
    void ResetScrollPosition();
    void SetListSizeDirty() { isListSizeDirty_ = true; }
    bool IsHorizontal() const;
    glm::vec3 GetItemPosition(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    glm::ivec2 DisplayAreaSize() {
        ComputeDisplayArea();
        return displayAreaSize_;
    }
    engine::ScrollRect* ScrollArea() const;

    void OnStart() override;
    void OnUpdate() override { FrameStep(); }
    void FrameStep();

    // What the list holds, for its tests and benchmarks.
    glm::ivec2 Window() const { return window_; }
    int CountOfDisplayObject() const { return countOfDisplayObject_; }
    size_t PoolCount() const { return displayObjectPool_.size(); }
    int MaxDisplayObjectCount() const { return maxDisplayObjectCount_; }
    float ListSize() const { return listSize_; }
    bool Initialized() const { return initialized_; }

  private:
    struct Grid {
        glm::vec2 cell{0.0f}, spacing{0.0f};
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    Grid ReadGrid() const;
    engine::RectTransform* Content() const;
    engine::RectTransform* Viewport() const;
    engine::RectTransform* OwnRect() const;
    int CrossCount() const;
    void ModifySizeByDirection();
    void Recalculate();
    void ComputeDisplayArea();
    void ComputeScrollInfo();
    void ComputeContentSize();
    void TryLoadItemFromWaitQueue();
    engine::Node* CreateDisplayObject();
    void PushToPool(engine::Node* obj);
    engine::Node* PopFromPool();
    void SetParticles(engine::Node* obj, bool active) const;
    void ScrollStep();
    float ScrollTarget(int index) const;
    float NormalizedAxis() const;
    void SetNormalizedAxis(float value);
    void WindowStep();
    void RefreshWindowPositions();
    void ApplyWindow();
    void Hide(int index);
    void Show(int index);
    void TakeBack(ScrollGridListItem& item);
    void ReSize();
    void RequestScroll(int index, bool anim);
    float PageRootScale() const;

    bool initialized_ = false;
    bool inited_ = false;  // Init ran
    std::function<void()> onComplete_;
    std::function<engine::Node*()> createFunction_;
    BindFunction bindFunction_;
    std::function<void(const ScriptValuePtr&)> destroyCallback_;
    std::vector<Item> items_;
    std::vector<engine::Ref<engine::Node>> displayObjectPool_;
    bool itemHaveAnim_ = false;
    bool isListSizeDirty_ = false;
    int countOfDisplayObject_ = 0;
    double startLoadTime_ = -1.0;
    glm::ivec2 displayAreaSize_{1, 1};
    int maxDisplayObjectCount_ = 0;
    glm::ivec2 lastWindow_{0, 0}, window_{0, 0};
    int scrollTargetIndex_ = -1, scrollContainIndex_ = -1;
    bool isScrollAnim_ = false;
    float scrollStart_ = 0.0f, scrollPageDelta_ = 0.0f, scrollItemDelta_ = 0.0f;
    std::unordered_map<int, glm::vec3> calculatePosResult_;
    float listSize_ = 0.0f;
    glm::vec3 cacheLossyScale_{0.0f};
    bool calculeteDirty_ = true;
    glm::vec2 preViewSize_{-1.0f};
};

// What templates carry of the list: its settings.
QV_DESCRIBE(ScrollGridList, itemObject, defaultObject, cacheArea, preloadCountOfRow, loadCountPerFrame,
            useInterval, loadingInterval, center, reuseItem, isFastScrollOptimization, scrollToSpeed)

}  // namespace QV::UIFramework
