#pragma once
// A recycling list on a one-way scroll area: one record per element, item objects (all of the template's
// size) only for the records in view, laid out in fixed lines across the scroll direction, recycled through a
// stack of inactive objects, filled all at once or a few per frame, and optionally paged with a snap after a
// drag. ListView is the single-line form whose item lengths are asked of the scripts. Indices handed to the
// callbacks are 0-based. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/events/EventHandlers.h"
#include "ui/support/ScriptValue.h"

namespace engine {
class Tween;
}  // namespace engine

namespace QV::UIFramework {

class LoopScrollView : public engine::Component,
                       public engine::IBeginDragHandler,
                       public engine::IEndDragHandler {
  public:
    struct ItemInfo {
        int dataIndex = 0;
        glm::vec2 anchordPos{0.0f};
        glm::vec2 size{0.0f};
        engine::Ref<engine::Node> transform;  // empty while the record has no object
        // The serial number written in the object's name; -1 without an object.
        int TransformIndex() const;
    };
    using RefreshAction = std::function<void(engine::Node* item, const ScriptValuePtr& data,
                                             int transformIndex, int dataIndex)>;
    using PageChangedAction = std::function<void(int curPage)>;

    static constexpr const char* kBothDirectionsError = "!!! LoopScrollView 不支持横向和纵向同时滚动.";
    static constexpr float kSnapSeconds = 0.3f;

    // Settings.
    engine::Ref<engine::ScrollRect> scrollRect;
    engine::Ref<engine::Node> itemPrefab;  // a node with a rectangle transform
    engine::Ref<engine::Mask> scrollMask;
    int fixedLineCount = 1;  // 0 or less: as many as fit across the view, computed once
    bool isAutoResize = false;
    glm::vec2 itemScale{1.0f, 1.0f};
    glm::vec2 spacing{0.0f, 0.0f};
    engine::RectOffset padding;
    bool frameLoadEnabled = false;
    int loadCountPerFrame = 2;
    bool isMagnetic = false;
    bool isMagneticClamp = true;
    int magneticGroupCount = 1;
    float SnapTime = 0.3f;  // nominal only: the snap always takes kSnapSeconds
    float SnapVelocity = 1000.0f;

    ~LoopScrollView() override;

    int TotalPages() const { return totalPages_; }
    void SetTotalPages(int pages) { totalPages_ = pages; }
    int CurPage() const { return curPage_; }
    void SetCurPage(int page) { curPage_ = page; }

    void SetAmount(int totalAmount, bool isStayPos = false);
    void SetDataSource(std::shared_ptr<const ScriptTable> data, bool isStayPos = false);
    void SetRefreshAction(RefreshAction action) { refreshAction_ = std::move(action); }
    void SetPageChangeAction(PageChangedAction action) { pageChangedAction_ = std::move(action); }
    void ScrollToItem(int itemIndex) { scrollToIndex_ = itemIndex < 0 ? -1 : itemIndex; }
    void ReloadBySizeChange(bool isReloadItems = false);
    void SetScrollEnable(bool enable);
    void Preview();
    void ClearItems();
    static void SetActive(engine::Node* obj, bool isActive);

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    void OnCreate() override { Awake(); }
    void OnStart() override { StartStep(); }
    void OnUpdate() override { FrameStep(); }
    void OnDestroy() override;

    // The frame step (each frame, and once from Preview).
    void FrameStep();
    void RefreshItemsPosition(bool forceLoad);
    bool IsOutView(const ItemInfo& record) const;

    // What the list holds, for its tests and benchmarks.
    const std::vector<ItemInfo>& ItemInfos() const { return itemInfos_; }
    const std::vector<int>& WaitForLoadItems() const { return waitForLoadItems_; }
    size_t PoolCount() const { return objectPool_.size(); }
    bool IsDirty() const { return isDirty_; }
    int TotalItemAmount() const { return totalItemAmount_; }
    glm::vec2 ItemSize() const { return itemSize_; }
    float DestinyDragPosition() const { return destinyDragPosition_; }
    bool Horizontal() const;
    // Content position along the scroll direction.
    float AxisPosition() const;

    // Adds the soft mask's participant to every graphic below it, inactive ones too, except on the mask's
    // own object, objects that have one already, and objects whose mask hides its own graphic.
    static void AddSoftMaskParticipants(engine::SoftMask& mask);

  protected:
    virtual void Awake();
    virtual void AdjustLineCount();
    virtual glm::vec2 ComputeScrollContentSize();
    virtual glm::vec2 GetAnchoredPosition(int index);
    virtual glm::vec2 GetItemSize(int index);
    virtual void CallRefreshAction(ItemInfo& itemInfo);
    // False, with the list's own error logged, when the list cannot be laid out now.
    virtual bool CanLayout() { return true; }

    void StartStep();
    void LayoutItems();
    void RefreshItemInfos();
    void LoadItems();
    void LoadItem(int index);
    engine::Node* GetTransformFromPool();
    void PushTransformToPool(int index);
    void ScrollToStep();
    float PagePosition(int page) const;
    void SetAxisPosition(float position);
    void StartSnap();
    void StopSnap();
    ScriptValuePtr GetData(int index) const;
    engine::RectTransform* Content() const;
    void SetContentSize(glm::vec2 size);
    void DequeueLoad(int index);
    void OnScrollChanged();

    int totalPages_ = 0;
    int curPage_ = 0;
    float halfPageWidth_ = 0.0f, pageWidth_ = 0.0f;
    bool pauseMoving_ = false;
    float startDragPositon_ = 0.0f;
    double startDragTime_ = 0.0;
    float destinyDragPosition_ = 0.0f;
    std::shared_ptr<engine::Tween> pageMovingTween_;
    engine::Ref<engine::Node> scrollContent_;
    glm::vec2 scrollRectSize_{0.0f}, initScrollRectSize_{0.0f};
    int totalItemAmount_ = 0;
    glm::vec2 itemSize_{0.0f};
    std::shared_ptr<const ScriptTable> dataSource_;
    RefreshAction refreshAction_;
    PageChangedAction pageChangedAction_;
    std::vector<ItemInfo> itemInfos_;
    int serial_ = 0;
    std::vector<engine::Ref<engine::Node>> objectPool_;
    std::vector<int> waitForLoadItems_;
    std::vector<char> queued_;  // per record: its index is in waitForLoadItems_
    std::vector<int> loadBatch_;
    int scrollToIndex_ = -1;
    engine::Ref<engine::Component> particlesCollector_;
    bool isDirty_ = false;
    bool isStayPos_ = false;
    bool isFirstLayout_ = true;
    int scrollListener_ = -1;
};

// The single-line list whose item lengths along the scroll direction come from the scripts.
class ListView : public LoopScrollView {
  public:
    using GetItemSizeAction =
        std::function<float(engine::Node* temp, const ScriptValuePtr& data, int index, float widthOrHeight)>;
    using RefreshItemAction = std::function<void(engine::Node* item, const ScriptValuePtr& data,
                                                 int transformIndex, int dataIndex, float widthOrHeight)>;

    static constexpr const char* kNoSizeCallbackError =
        "ListView has no size callback bound; nothing laid out";

    void BindAction(GetItemSizeAction getSizeAction, RefreshItemAction refreshAction) {
        getSizeAction_ = std::move(getSizeAction);
        refreshItemAction_ = std::move(refreshAction);
    }
    const std::vector<float>& ItemsWH() const { return itemsWH_; }

  protected:
    void Awake() override;
    void AdjustLineCount() override { fixedLineCount = 1; }
    glm::vec2 ComputeScrollContentSize() override;
    glm::vec2 GetAnchoredPosition(int index) override;
    glm::vec2 GetItemSize(int index) override;
    void CallRefreshAction(ItemInfo& itemInfo) override;
    bool CanLayout() override;

  private:
    float CrossSize() const;

    GetItemSizeAction getSizeAction_;
    RefreshItemAction refreshItemAction_;
    std::vector<float> itemsWH_;
    std::vector<float> offsets_;  // per element: start padding + the lengths and gaps before it
};

// What templates carry of the lists: their settings (the padding is set by the scripts).
QV_DESCRIBE(LoopScrollView, scrollRect, itemPrefab, scrollMask, fixedLineCount, isAutoResize, itemScale,
            spacing, frameLoadEnabled, loadCountPerFrame, isMagnetic, isMagneticClamp, magneticGroupCount,
            SnapTime, SnapVelocity)
QV_DESCRIBE(ListView, scrollRect, itemPrefab, scrollMask, spacing, frameLoadEnabled, loadCountPerFrame)

}  // namespace QV::UIFramework
