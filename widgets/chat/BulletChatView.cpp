/*
 * Item records circulate between two lists: m_CellList holds those waiting, m_InScrollingCellList
 * those on screen. Init measures the cell and builds the lanes, and ShowList fills the waiting
 * list. OnUpdate then launches the front record into each lane that is due and moves the running
 * ones left, and OnLateStep puts those past the left edge at the back of the queue. lastPauseCell
 * points at one of these records, so Resume runs before records are pulled off screen in bulk.
 * Script callbacks can re-enter the view, hence the local copies of them and the checks after
 * calls.
 */
#include "widgets/chat/BulletChatView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "frame/foundation/ReferencePool.h"
#include "widgets/layout/OnTransformDimensionChanged.h"

namespace QV::UIFramework {

namespace {

float GameTime() {
    return static_cast<float>(engine::Time::TimeSeconds());
}

}  // namespace

// A previous listener must already be gone: once CellButton is replaced, the old button can no
// longer be reached through this record. Index, width and pause state are left as they were.
void BulletChatView::CellInfo::InitCell(engine::Node* cellObj, float speed, float posX, float posY) {
    CellButton = cellObj != nullptr ? cellObj->GetComponent<engine::Button>() : nullptr;
    CurSpeed = speed;
    CurPosX = posX;
    CurPosY = posY;
    ObjTrans = cellObj;
    RefreshObjPos();
}

// Without a button the callback is not stored, and the item scrolls but takes no clicks.
void BulletChatView::CellInfo::RegisterClickCallback(std::function<void(CellInfo*)> callback) {
    engine::Button* button = CellButton.Get();
    if (button == nullptr) return;
    if (clickListener_ >= 0) button->onClick.RemoveListener(clickListener_);
    // Clear takes the listener off before the record is reused or deleted, so `this` outlives it.
    clickListener_ = button->onClick.AddListener([this] { OnClick(); });
    ClickCallback = std::move(callback);
}

void BulletChatView::CellInfo::RefreshObjPos() const {
    if (engine::Node* obj = ObjTrans.Get()) obj->GetTransform().SetLocalPosition({CurPosX, CurPosY, 0.0f});
}

// bPaused is set before the callback because the callback may undo it: a second click on a paused
// item ends in Resume, which sets it back to false.
void BulletChatView::CellInfo::OnClick() {
    bPaused = true;
    if (!ClickCallback) return;
    auto callback = ClickCallback;  // the callback may clear this record
    callback(this);
    // An empty ClickCallback now means the record was cleared during the call; otherwise the
    // clicked cell is moved in front of its siblings.
    if (ClickCallback)
        if (engine::Node* obj = ObjTrans.Get()) obj->GetTransform().SetAsLastSibling();
}

// ItemIndex and ItemWidth survive, so an item that goes round again keeps its number and need not
// be measured twice.
void BulletChatView::CellInfo::Clear() {
    if (engine::Button* button = CellButton.Get(); button != nullptr && clickListener_ >= 0)
        button->onClick.RemoveListener(clickListener_);
    clickListener_ = -1;
    CellButton = nullptr;
    ClickCallback = nullptr;
    ObjTrans = nullptr;
}

BulletChatView::~BulletChatView() {
    ReleaseAll();
}

void BulletChatView::Init() {
    auto* cellRect = engine::RectTransform::Of(dynamic_cast<engine::Node*>(m_CellGameObject.Get()));
    if (cellRect != nullptr) {
        // With the pivot at the top left, CurPosX is the cell's left edge, which the launch
        // position and the exit test both rely on.
        cellRect->SetPivot({0.0f, 1.0f});
        const engine::Rect rect = cellRect->GetRect();
        m_CellObjectHeight = rect.height;
        m_CellObjectWidth = rect.width;
    }
    engine::Node* content = m_CellParentTrans.Get();
    m_CellContentRectTrans = engine::RectTransform::Of(content);
    if (m_CellContentRectTrans == nullptr) {
        engine::Log::Error("BulletChatView needs a rectangle as its content area");
        // No lanes exist after this return, and OnUpdate stops at its own null check.
        return;
    }
    if (m_CellContentRectTrans->Pivot() != glm::vec2(0.0f, 1.0f))
        engine::Log::Error(content->Name() + "的pivot 需要是（0，1）");
    auto* watcher = content->GetComponent<OnTransformDimensionChanged>();
    if (watcher == nullptr) watcher = content->AddComponent<OnTransformDimensionChanged>();
    // Chained after any listener already there; the view is looked up each time, as it may die first.
    engine::Ref<BulletChatView> self(this);
    watcher->OnSizeChangedRect = [self, before = std::move(watcher->OnSizeChangedRect)](engine::Node* rect) {
        if (before) before(rect);
        if (BulletChatView* view = self.Get()) view->OnContentRtChanged(rect);
    };
    InitChannelList();
}

// With height 200, cell height 40 and spacing 10, the pitch is 50 and trunc(160 / 50) + 1 gives 4
// lanes, at y -10, -60, -110 and -160.
void BulletChatView::InitChannelList() {
    const float height = m_CellContentRectTrans != nullptr ? m_CellContentRectTrans->GetRect().height : 0.0f;
    const float pitch = m_CellObjectHeight + m_LineSpacing;
    int count = 1;
    if (pitch > 0.0f) count = static_cast<int>(std::trunc((height - m_CellObjectHeight) / pitch)) + 1;
    // Content shorter than one cell still gets a lane.
    count = std::max(count, 1);
    m_ChannelList.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ChannelInfo& lane = m_ChannelList[static_cast<size_t>(i)];
        lane.YPos = -m_LineSpacing - pitch * static_cast<float>(i);
        // A random start within one second keeps the lanes from launching in step.
        lane.NextBulletTime = GameTime() + engine::Random::Range(0.0f, 1.0f);
        // Speed belongs to the lane, so cells following each other in it keep their distance.
        lane.CurSpeed = m_BaseCellSpeed + engine::Random::Range(0.0f, m_SpeedRandomRange);
    }
}

// The cell goes back first, since Clear drops the reference to it.
void BulletChatView::TakeOffScreen(CellInfo* item) {
    if (engine::Node* obj = item->ObjTrans.Get()) SetPoolsObj(obj);
    item->Clear();
}

void BulletChatView::ShowList(int num) {
    // A paused item leaving the screen is resumed first: it would come back standing at the right edge.
    Resume();
    ReleaseAll();
    for (int j = 0; j < num; ++j) {
        CellInfo* item = QVFramework::ReferencePool::Acquire<CellInfo>();
        // An acquired record may have been used before, and Clear does not reset these three
        // fields.
        item->ItemIndex = j;
        item->ItemWidth = 0.0f;
        item->bPaused = false;
        m_CellList.push_back(item);
    }
}

void BulletChatView::ReleaseAll() {
    for (auto it = m_InScrollingCellList.rbegin(); it != m_InScrollingCellList.rend(); ++it) {
        TakeOffScreen(*it);
        QVFramework::ReferencePool::Release(*it);
    }
    m_InScrollingCellList.clear();
    while (!m_CellList.empty()) {
        CellInfo* item = m_CellList.front();
        m_CellList.pop_front();
        TakeOffScreen(item);
        QVFramework::ReferencePool::Release(item);
    }
    // The records now belong to the pool, so the pointer must not outlive them here.
    lastPauseCell = nullptr;
}

// The script hears of the resume before the item is released to move; item 0 is reported as 1.
void BulletChatView::Resume() {
    CellInfo* paused = lastPauseCell;
    if (paused == nullptr) return;
    if (auto resumed = m_OnItemResumeCallBack) resumed(paused->ItemIndex + 1);
    paused->Resume();
    lastPauseCell = nullptr;
}

void BulletChatView::DisposeAll() {
    m_GetItemAdaptingSize = nullptr;
    m_RefreshItemCallBack = nullptr;
    m_OnItemPauseCallBack = nullptr;
    m_RemoveItemCallBack = nullptr;
}

float BulletChatView::ContentWidth() const {
    return m_CellParentTrans.Get() != nullptr && m_CellContentRectTrans != nullptr
               ? m_CellContentRectTrans->GetRect().width
               : 0.0f;
}

void BulletChatView::Launch(ChannelInfo& lane) {
    if (m_CellList.empty()) {
        // With nothing waiting, the lane asks again in a second instead of every frame.
        lane.NextBulletTime = GameTime() + 1.0f;
        return;
    }
    CellInfo* item = m_CellList.front();
    m_CellList.pop_front();
    engine::Node* cell = GetPoolsObj(m_CellGameObject.Get(), m_CellParentTrans.Get());
    // Starting at x equal to the content width places the item just outside the right edge.
    item->InitCell(cell, lane.CurSpeed, ContentWidth(), lane.YPos);
    engine::Ref<BulletChatView> self(this);
    item->RegisterClickCallback([self](CellInfo* clicked) {
        if (BulletChatView* view = self.Get()) view->OnItemClick(clicked);
    });
    // A missing measuring callback or a negative answer falls back to the prefab's width.
    if (std::abs(item->ItemWidth) < 1e-6f) {
        float width = -1.0f;
        if (auto measure = m_GetItemAdaptingSize) width = measure(item->ItemIndex + 1);
        item->ItemWidth = width >= 0.0f ? width : m_CellObjectWidth;
    }
    if (auto refresh = m_RefreshItemCallBack) refresh(cell, item->ItemIndex + 1);
    m_InScrollingCellList.push_back(item);
    // The next launch waits until this cell and its gap have passed: at speed 120 and spacing 80,
    // a width of 200 gives (80 + 200) / 120, about 2.3 s, and a width of 50 gives (50 + 50) / 120,
    // about 0.8 s.
    const float width = item->ItemWidth;
    if (lane.CurSpeed > 0.0f)
        lane.NextBulletTime = GameTime() + (std::min(m_BaseCellSpacing, width) + width) / lane.CurSpeed;
}

// At most one item is paused. Clicking another resumes the previous one first; clicking the paused
// one just resumes it, which is why the old pointer is saved before Resume clears it.
void BulletChatView::OnItemClick(CellInfo* item) {
    CellInfo* previous = lastPauseCell;
    Resume();
    if (item == previous) return;
    lastPauseCell = item;
    if (auto paused = m_OnItemPauseCallBack) paused(item->ItemIndex + 1);
}

void BulletChatView::OnUpdate() {
    if (m_CellContentRectTrans == nullptr || m_CellParentTrans.Get() == nullptr) return;
    const float now = GameTime();
    // By index: a callback run by a launch may resize the content, which rebuilds the lanes.
    for (size_t i = 0; i < m_ChannelList.size(); ++i)
        if (now > m_ChannelList[i].NextBulletTime) Launch(m_ChannelList[i]);
    const float step = static_cast<float>(engine::Time::DeltaTime());
    for (auto it = m_InScrollingCellList.rbegin(); it != m_InScrollingCellList.rend(); ++it) {
        CellInfo* item = *it;
        if (item->bPaused || item->ObjTrans.Get() == nullptr) continue;
        item->CurPosX -= step * item->CurSpeed;
        item->RefreshObjPos();
    }
}

void BulletChatView::OnLateStep() {
    // Going backwards, an erase shifts just the entries already visited.
    for (size_t i = m_InScrollingCellList.size(); i-- > 0;) {
        if (i >= m_InScrollingCellList.size()) continue;  // a callback shortened the list
        CellInfo* item = m_InScrollingCellList[i];
        engine::Node* cell = item->ObjTrans.Get();
        // The left edge must pass minus the width: a cell 200 wide leaves once x is below -200.
        if (cell == nullptr || cell->GetTransform().LocalPosition().x >= -item->ItemWidth) continue;
        if (auto removed = m_RemoveItemCallBack) removed(cell, -1);
        // The callback may have rebuilt the list, so the record is touched only if it still sits
        // at this index.
        if (i >= m_InScrollingCellList.size() || m_InScrollingCellList[i] != item) continue;
        TakeOffScreen(item);
        m_InScrollingCellList.erase(m_InScrollingCellList.begin() + static_cast<std::ptrdiff_t>(i));
        m_CellList.push_back(item);
    }
}

// The new rectangle is stored first because InitChannelList reads its height. Items on screen
// rejoin the queue, as their positions and speeds belong to the old lanes.
void BulletChatView::OnContentRtChanged(engine::Node* rect) {
    m_CellContentRectTrans = engine::RectTransform::Of(rect);
    Resume();  // as in ShowList
    for (auto it = m_InScrollingCellList.rbegin(); it != m_InScrollingCellList.rend(); ++it) {
        TakeOffScreen(*it);
        m_CellList.push_back(*it);
    }
    m_InScrollingCellList.clear();
    InitChannelList();
}

void BulletChatView::OnDestroy() {
    DisposeAll();
}

}  // namespace QV::UIFramework
