#pragma once
// Bullet comments: items run from right to left in horizontal lanes of the content area, fed one by one
// through script callbacks (1-based indices; the remove callback gets -1) and cycling for as long as the view
// lives; a click pauses an item. Cell objects come from the instance pool, item records from ReferencePool.
// Main thread only.

#include <deque>
#include <functional>
#include <vector>

#include "assets/pool/PoolRecyclable.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "frame/foundation/IReference.h"

namespace QV::UIFramework {

class BulletChatView : public PoolRecyclable {
  public:
    // A lane.
    struct ChannelInfo {
        float YPos = 0.0f;            // local y of the lane's top
        float NextBulletTime = 0.0f;  // game time of the next launch
        float CurSpeed = 0.0f;
    };

    // An item. Its click handler is on the cell's button while the cell is shown; Clear takes it off.
    class CellInfo : public QVFramework::IReference {
      public:
        int ItemIndex = 0;       // 0-based
        float ItemWidth = 0.0f;  // 0 until measured
        engine::Ref<engine::Node> ObjTrans;
        float CurSpeed = 0.0f, CurPosX = 0.0f, CurPosY = 0.0f;
        bool bPaused = false;
        engine::Ref<engine::Button> CellButton;
        std::function<void(CellInfo*)> ClickCallback;

        void InitCell(engine::Node* cellObj, float speed, float posX, float posY);
        void RegisterClickCallback(std::function<void(CellInfo*)> callback);
        void Resume() { bPaused = false; }
        void RefreshObjPos() const;
        void Clear() override;
        // What a click on the cell's button does.
        void OnClick();

      private:
        int clickListener_ = -1;  // on CellButton's onClick; -1 when none
    };

    // Script callbacks, 1-based item indices.
    std::function<void(engine::Node*, int)> m_RemoveItemCallBack;
    std::function<void(engine::Node*, int)> m_RefreshItemCallBack;
    std::function<void(int)> m_OnItemPauseCallBack;
    std::function<void(int)> m_OnItemResumeCallBack;
    std::function<float(int)> m_GetItemAdaptingSize;

    float m_LineSpacing = 10.0f;
    float m_BaseCellSpeed = 120.0f;    // units per second
    float m_SpeedRandomRange = 50.0f;  // added per lane, 0 to this
    float m_BaseCellSpacing = 80.0f;   // gap after a cell, capped at its width
    engine::Ref<engine::Node> m_CellParentTrans;
    engine::Ref<engine::Object> m_CellGameObject;

    ~BulletChatView() override;

    void Init();
    virtual void ShowList(int num);
    void Clear() { ShowList(0); }
    void Resume();
    // Forgets the width, refresh, pause and remove callbacks; the resume callback stays.
    virtual void DisposeAll();
    void InitChannelList();
    void OnContentRtChanged(engine::Node* rect);

    float CellObjectWidth() const { return m_CellObjectWidth; }
    float CellObjectHeight() const { return m_CellObjectHeight; }
    const std::vector<ChannelInfo>& ChannelList() const { return m_ChannelList; }
    const std::deque<CellInfo*>& WaitingCells() const { return m_CellList; }
    const std::vector<CellInfo*>& InScrollingCellList() const { return m_InScrollingCellList; }
    CellInfo* LastPauseCell() const { return lastPauseCell; }

    void OnUpdate() override;
    void OnLateStep() override;
    void OnDestroy() override;

  private:
    void Launch(ChannelInfo& lane);
    void OnItemClick(CellInfo* item);
    // The cell goes back to the pool and the item is cleared; the record stays with the caller.
    void TakeOffScreen(CellInfo* item);
    void ReleaseAll();
    float ContentWidth() const;

    engine::RectTransform* m_CellContentRectTrans =
        nullptr;  // lives with m_CellParentTrans, checked through it
    float m_CellObjectWidth = 0.0f, m_CellObjectHeight = 0.0f;
    std::vector<ChannelInfo> m_ChannelList;
    std::deque<CellInfo*> m_CellList;              // waiting, owned
    std::vector<CellInfo*> m_InScrollingCellList;  // on screen, owned
    CellInfo* lastPauseCell = nullptr;             // one of the records above, or null
};
QV_DESCRIBE(BulletChatView, m_LineSpacing, m_BaseCellSpeed, m_SpeedRandomRange, m_BaseCellSpacing)

}  // namespace QV::UIFramework
