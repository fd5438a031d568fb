#pragma once
// A circular view of groups: each group shows a header (one pooled instance of m_ExpandButton) and, while
// expanded, its cells as a grid of m_Row across the scroll direction. A header click expands or shrinks its
// group and moves the later ones; with tips, a cell click opens a tip after the cell's row in its group.
// Indices handed to script callbacks are 1-based. Main thread only.

#include <functional>
#include <vector>

#include "ui/scroll/UICircularScrollView.h"

namespace QV::UIFramework {

class GroupExpandCircularScrollView : public UICircularScrollView {
  public:
    class ExpandInfo : public QVFramework::IReference {
      public:
        glm::vec3 buttonPos{0.0f};
        engine::Ref<engine::Node> button;
        bool isExpand = false;
        std::vector<CellInfo*> cellInfos;  // owned until released to the reference pool
        std::vector<int> inRangeIdxList;
        float size = 0.0f;
        int cellCount = 0;
        int needShowTipCellIndex = -1;

        void Clear() override;
        void RefreshButtonPos(const glm::vec3& newPos);
    };

    engine::Ref<engine::Object> m_ExpandButton;
    bool m_IsExpand = true;
    bool m_HasExpandTip = false;
    float m_TipsSpacing = 0.0f;
    // (header, cell or none, group, cell or -1), 1-based.
    std::function<void(engine::Node*, engine::Node*, int, int)> m_FuncCallBackFunc;
    std::function<engine::Object*(int, int)> m_FuncGetCellPrefabTemplate;
    std::function<void(engine::Node*, int, int)> m_FuncOnClickCallBack;  // (tip, group, cell)
    std::function<engine::Object*(int, int)> m_FuncTipPrefabTemplate;

    ~GroupExpandCircularScrollView() override;

    const std::vector<ExpandInfo*>& ExpandInfos() const { return m_ExpandInfos; }
    bool IsExpandTip() const { return m_IsExpandTip; }
    engine::Node* Tip() const { return m_ExpandTips.Get(); }

    void Init() override;
    using UICircularScrollView::ShowList;
    void ShowList(const std::vector<int>& numArray);
    void Clear() override;
    using UICircularScrollView::RefreshSingleItem;
    void RefreshSingleItem(int groupNum, int index);
    bool IsGroupExpand(int groupNum) const;
    using UICircularScrollView::Jump2SpecificItem;
    void Jump2SpecificItem(int groupNum, int index);
    void ExpandGroup(int groupIdx) { ExpandOrShrinkGroup(groupIdx, false); }
    void ShrinkGroup(int groupIdx);
    void OnButtonExpand(int index, bool bForInit = false);
    void ShowCellTip(int groupIndex, int cellIndex, bool canShrink = true);

    void ResetAllCellPos() override;
    void ScrollRectListener(glm::vec2 value) override;
    bool CheckItemIsOutRange() override;
    void DisposeAll() override;
    void OnClickCell(engine::Node* cell) override;
    void ResetExpandTipState() override;

  private:
    float Stride() const { return Vertical() ? m_SpacingY : m_SpacingX; }
    float HeaderLength() const { return Vertical() ? m_ExpandButtonHeight : m_ExpandButtonWidth; }
    float GroupSize(int cellCount);
    void ExpandOrShrinkGroup(int index, bool canShrink);
    void OnClickExpand(engine::Node* header);
    void ClearOneExpandInfo(ExpandInfo* info);
    void ClearCell();
    float UpdateGroupContentSize();
    engine::Node* GetCellObj(int group, int j);
    void Fill(engine::Node* header, engine::Node* cell);
    void ReleaseCellObj(CellInfo* cell);

    float m_ExpandButtonWidth = 0.0f, m_ExpandButtonHeight = 0.0f;
    std::vector<ExpandInfo*> m_ExpandInfos;
    std::vector<int64_t> m_IsAddedListener;  // headers whose button has the click listener
    int lastClickGroupIndex = -1, lastClickCellIndex = -1;
};

QV_DESCRIBE(GroupExpandCircularScrollView, m_Direction, m_Row, m_SpacingY, m_SpacingX, m_PaddingLeft,
            m_PaddingRight, m_PaddingTop, m_PaddingBottom, m_CanDragInView, m_ExpandTips, m_IsExpand,
            m_HasExpandTip, m_TipsSpacing)

}  // namespace QV::UIFramework
