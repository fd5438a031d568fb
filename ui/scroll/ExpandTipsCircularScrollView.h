#pragma once
// A circular list or grid in which a click on a cell opens a tip panel right after the cell's row, pushing
// the later rows away; a second click on the same cell closes it, a click on another cell moves it there.
// The tip is the fixed m_ExpandTips or one pooled per template the scripts choose. Main thread only.

#include <functional>

#include "ui/scroll/UICircularScrollView.h"

namespace QV::UIFramework {

class ExpandTipsCircularScrollView : public UICircularScrollView {
  public:
    float m_TipsSpacing = 0.0f;
    std::function<void(engine::Node*, int)> m_FuncOnClickCallBack;  // (tip, 1-based cell)
    std::function<engine::Object*(int)> m_FuncTipPrefabTemplate;    // 1-based cell -> tip template

    void Init() override;
    void ShowList(int num, bool bJumpStart = false) override;
    using UICircularScrollView::GetPoolsObj;
    engine::Node* GetPoolsObj(int idx) override;
    void DisposeAll() override;
    void OnClickCell(engine::Node* cell) override;
    void ResetExpandTipState() override;
    // Opens, moves or closes the tip at cell index (0-based); canShrink false keeps an open tip at index.
    void ShowCellTip(int index, bool canShrink = true);

    bool IsExpandTip() const { return m_IsExpandTip; }
    int LastClickCellIndex() const { return lastClickCellIndex; }
    engine::Node* Tip() const { return m_ExpandTips.Get(); }

  private:
    void ApplyOffset(int index, glm::vec3 offset);

    int lastClickCellIndex = -1;
};

QV_DESCRIBE(ExpandTipsCircularScrollView, m_Direction, m_Row, m_SpacingY, m_SpacingX, m_PaddingLeft,
            m_PaddingRight, m_PaddingTop, m_PaddingBottom, m_CanDragInView, m_ExpandTips, m_TipsSpacing)

}  // namespace QV::UIFramework
