#pragma once
// A recycling list or grid on a scroll area: one cell record per element, objects only for the cells in view
// (taken from and given back to per-template pools, hidden out of view), fixed or per-cell lengths, jumps,
// drags with pull-release events and an endless auto-scroll mode holding the list twice over. Indices handed
// to script callbacks are 1-based. Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "assets/pool/PoolRecyclable.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/events/EventHandlers.h"
#include "frame/foundation/IReference.h"

namespace QV::UIFramework {

class UICircularScrollView : public PoolRecyclable,
                             public engine::IBeginDragHandler,
                             public engine::IEndDragHandler,
                             public engine::IDragHandler,
                             public engine::IRectDimensionsHandler {
  public:
    enum class e_Direction { Horizontal = 0, Vertical = 1 };

    class CellInfo : public QVFramework::IReference {
      public:
        bool bInitSize = false;
        glm::vec3 pos{0.0f};
        engine::Ref<engine::Node> obj;
        float itemSize = 0.0f;
        int pageIdx = 0;

        void Clear() override {
            obj = nullptr;
            pageIdx = 0;
        }
        void RefreshObjPos(const glm::vec3& newPos) const;
        void ApplyObjOffsetPos(const glm::vec3& offset) const;
    };

    // Settings.
    e_Direction m_Direction = e_Direction::Vertical;
    bool m_CanAutoScroll = false;
    float m_AutoScrollSpeed = 50.0f;
    int m_Row = 1;  // below 1 is taken as 1
    float m_SpacingY = 0.0f, m_SpacingX = 0.0f;
    bool m_AdaptingSize = false;
    bool m_Inverse = false;
    float m_ShowTipOffset = 200.0f;
    engine::Ref<engine::Object> m_CellGameObject;
    float m_PaddingLeft = 0.0f, m_PaddingRight = 0.0f, m_PaddingTop = 0.0f, m_PaddingBottom = 0.0f;
    bool m_CanDragInView = true;
    engine::Ref<engine::Node> m_ExpandTips;

    // Callbacks, 1-based indices.
    std::function<void(engine::Node*, int)> m_RefreshItemCallBack;
    std::function<void(engine::Node*, int)> m_RemoveItemCallBack;
    std::function<engine::Object*(int)> m_FuncGetPrefabTemplate;
    std::function<float(int)> m_GetItemAdaptingSize;
    std::function<void(bool)> m_ShowTopTipCallBack, m_ShowBottomTipCallBack;
    engine::UIEvent<> OnReleaseTopCallback, OnReleaseDownCallback;
    std::function<void(int, bool, engine::Node*)> m_FuncOnButtonClickCallBack;  // kept for scripts only

    ~UICircularScrollView() override;

    int MinIndex() const { return m_MinIndex; }
    int MaxIndex() const { return m_MaxIndex; }
    int MaxCount() const { return m_MaxCount; }
    bool Dirty() const { return m_Dirty; }
    const std::vector<CellInfo*>& CellInfos() const { return m_CellInfos; }
    engine::ScrollRect* ScrollArea() const { return m_ScrollRect.Get(); }

    virtual void Init();
    void ResetInit() { m_isInited = false; }
    virtual void ShowList(int num, bool bJumpStart = false);
    virtual void AddItems(int totalCount);
    virtual void InsertItems(int posIdx, int insertCount);
    virtual void ResetAllCellPos();
    virtual void RefreshDragInView(bool bContentInView);
    virtual void ScrollRectListener(glm::vec2 value);
    virtual bool CheckItemIsOutRange();
    using PoolRecyclable::GetPoolsObj;
    virtual engine::Node* GetPoolsObj(int idx);
    void SetPoolsObj(engine::Node* cell) override;
    virtual void DisposeAll();
    virtual void Clear() { ShowList(0, false); }
    virtual bool IsLargeEnough();
    virtual void OnCheckItemOutRangeEnd(glm::vec2 /*offset*/) {}
    virtual void SetToPageIndex(int /*index*/) {}
    virtual void SetToPageIndex(int /*index*/, bool /*teleport*/) {}
    virtual void OnClickCell(engine::Node* /*cell*/) {}
    virtual void ResetExpandTipState();

    glm::vec3 GetCellOriPos(int i);
    void OneCellSizeChanged(int index, float size);
    bool IsShowingLastItem();
    void RefreshSingleItem(int index);
    void Jump2SpecificItem(int index);
    void Jump2Start() { Jump2StartOrEnd(true); }
    void Jump2End() { Jump2StartOrEnd(false); }

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    // Engine moments: the per-frame step, the after-updates step, the view's size change and the end.
    void OnUpdate() override;
    void OnLateStep() override;
    void OnRectTransformDimensionsChange() override;
    void OnDestroy() override { DisposeAll(); }

    bool IsOutRange(float pos, float cellSize = -1.0f) const;
    void MoveContent(float offset);
    glm::vec2 CheckItemIsOutRangeForAutoScroll(engine::PointerEventData* eventData = nullptr);
    glm::vec2 GetSpecificCellPos(int index) const;
    void ClampScrollView();
    float ReCalCellPos(int index, int pageIdx = -1);
    void Jump2StartOrEnd(bool bStart);
    void UpdateCheck(glm::vec2 value);
    void OnDragListener(glm::vec2 value);

  protected:
    // Tip support shared by the tip-expanding variants.
    void InitForTipExpand();
    void CheckTipPrefabObj(engine::Object* prefab);
    void AddCellClickListener(engine::Node* cell);
    float m_ExpandTipsHeight = 0.0f, m_ExpandTipsWidth = 0.0f;
    bool m_IsExpandTip = false;
    bool m_bNeedDynamicGetTipObj = false;
    int64_t m_curTipPrefabInstanceId = -1;
    std::vector<int64_t> isAddedListener;
    bool bNeedAddClickEvent = true;

    bool Vertical() const { return m_Direction == e_Direction::Vertical; }
    int Row();
    float TemplateLength() const { return Vertical() ? m_CellObjectHeight : m_CellObjectWidth; }
    float ViewLength() const {
        return Vertical() ? m_scrollViewRectTransRect.height : m_scrollViewRectTransRect.width;
    }
    float OnePageLength() const { return Vertical() ? m_ContentHeight : m_ContentWidth; }
    engine::RectTransform* ContentRect() const { return engine::RectTransform::Of(m_Content.Get()); }
    float ContentLength() const;
    glm::vec2 ContentPos() const;
    void SetContentPos(glm::vec2 pos) const;
    // The content moved by delta towards the list's end.
    void ShiftContent(float delta) const;
    void RebuildScrollArea() const;
    // Ends the scroll area's drag and begins it again with the remembered event, from the content now.
    void RestartDrag();
    void InitPrefab(engine::Object* cellObj);
    engine::Node* DynamicGetObj(engine::Object* prefab);
    void CalCell(int i, CellInfo* cellInfo, bool bInsert);
    float UpdateContentSize(int maxPage);
    bool CheckItemList(int firstPage, int lastPage);
    void ReleaseRecord(size_t i);

    engine::Ref<engine::ScrollRect> m_ScrollRect;
    engine::Ref<engine::Node> m_Content;
    engine::Rect m_scrollViewRectTransRect;
    float m_ContentWidth = 0.0f, m_ContentHeight = 0.0f;
    float m_CellObjectWidth = 0.0f, m_CellObjectHeight = 0.0f;
    std::vector<CellInfo*> m_CellInfos;  // owned until released to the reference pool
    int m_MaxCount = -1;
    int m_MinIndex = -1, m_MaxIndex = -1;
    bool m_Dirty = false;
    bool m_isInited = false;
    bool m_IsListInited = false;
    bool m_IsDrag = false;
    bool m_autoScrolling = false;
    float m_lastNormalizedPos = -1.0f;
    bool m_firstChangeForList = false;
    std::vector<int64_t> m_PrefabInstanceIdList;

    int _curOffset = 0;
    glm::vec2 _lastPos{0.0f};
    // −2 none, −1 the start (Jump2Start), −3 the end (Jump2End), 0 or more a cell.
    static constexpr int kNoJump = -2, kJumpStart = -1, kJumpEnd = -3;
    int _jumpIndex = kNoJump;
    std::optional<engine::PointerEventData> _curEventData;

  private:
    std::vector<int> _inRangeIdxList;
    std::vector<char> inRange_;  // per record: listed in _inRangeIdxList this pass
};

// What templates carry of the view: its layout settings (the cell template is set by the scripts).
QV_DESCRIBE(UICircularScrollView, m_Direction, m_CanAutoScroll, m_AutoScrollSpeed, m_Row, m_SpacingY,
            m_SpacingX, m_AdaptingSize, m_Inverse, m_ShowTipOffset, m_PaddingLeft, m_PaddingRight,
            m_PaddingTop, m_PaddingBottom, m_CanDragInView)

}  // namespace QV::UIFramework
