#pragma once
// A paged carousel on the circular view: page p is the window of m_OnePageCount cells starting at cell p.
// Drags and page requests slide the content to a page, optional dots show the current one, and in auto mode
// it flips to the next page after a pause, wrapping endlessly with the base view's page wrap. Pages handed
// to script callbacks are 1-based. Main thread only.

#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "ui/scroll/UICircularScrollView.h"

namespace QV::UIFramework {

enum class NavAlignment { Left = 0, Middle = 1, Right = 2 };

class FlipPageCircularScrollView : public UICircularScrollView {
  public:
    int m_OnePageCount = 1;
    float m_SlideSpeed = 5.0f;
    bool m_Teleport = false;
    bool m_IsMaxRange = false;
    bool m_CanDragScrollView = true;
    bool m_IsOpenNavIcon = false;
    engine::Ref<engine::Object> m_NavNormalPrefab, m_NavSelectedPrefab;
    float m_NavSpacing = 5.0f;
    engine::Ref<engine::Node> m_ObjNavigationParent;
    NavAlignment m_CurNavAlignment = NavAlignment::Middle;
    std::function<void(int)> m_FuncPageMoveEndCallBack;  // 1-based page, on arrival
    std::function<void(int)> m_FuncOnClickCallBack;      // 1-based page, when chosen

    int AllPageCount() const { return m_AllPageCount; }
    int NowIndex() const { return m_NowIndex; }
    glm::vec2 TargetPos() const { return m_TargetPos; }
    const std::vector<engine::Ref<engine::Node>>& NavDots() const { return m_NavNormalTransList; }
    engine::Node* NavSelectedDot() const { return m_NavSelectedTrans.Get(); }

    void Init() override;
    void ShowList(int num, bool bJumpStart = false) override;
    void AddItems(int totalCount) override;
    void InsertItems(int posIdx, int insertCount) override;
    void RefreshDragInView(bool bContentInView) override;
    bool IsLargeEnough() override { return m_AllPageCount > 1; }
    void OnCheckItemOutRangeEnd(glm::vec2 offset) override { m_TargetPos -= offset; }
    using UICircularScrollView::SetToPageIndex;
    void SetToPageIndex(int index, bool teleport) override;
    void ResetNavPosForEditor();

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnUpdate() override;

  private:
    void ListPageValueInit();
    void RefreshNavState(int selectedIndex);
    int GetNextIndex(int offset);
    int GetNearestIndex() const;
    bool CanFlip() const;

    float m_NavNormalSizeX = 20.0f, m_NavSelectSizeX = 40.0f;
    int m_AllPageCount = 0;
    int m_NowIndex = 0;
    int m_LastIndex = -1;
    glm::vec2 m_TargetPos{0.0f};
    bool m_Lerping = false;
    float m_LastAutoFlipTime = 0.0f;
    std::vector<engine::Ref<engine::Node>> m_NavNormalTransList;
    engine::Ref<engine::Node> m_NavSelectedTrans;
    int _lastShowIndex = 0;
};

QV_DESCRIBE(FlipPageCircularScrollView, m_Direction, m_CanAutoScroll, m_AutoScrollSpeed, m_SpacingY,
            m_SpacingX, m_PaddingLeft, m_PaddingRight, m_PaddingTop, m_PaddingBottom, m_CanDragInView,
            m_OnePageCount, m_SlideSpeed, m_IsMaxRange, m_CanDragScrollView, m_IsOpenNavIcon, m_NavSpacing)

}  // namespace QV::UIFramework
