/*
 * Carries out widget operations for a page's child, named by page id and child hash. Most
 * functions look up the child or its widget through the PageManager and pass the arguments on.
 * They differ in what a missing widget means: Need throws a PageError, FindExtension logs an error
 * and the operation is dropped, and the plain getters return null. Check which of these a function
 * uses before changing it, because callers see the difference.
 */
#include "widgets/page/PageWidgetOperations.h"

#include <string>
#include <utility>

#include "engine/core/Node.h"
#include "engine/ui/Selectables.h"
#include "frame/log/QVLog.h"
#include "ui/list/ScrollGridList.h"
#include "ui/page/PageManager.h"
#include "ui/page/PageScript.h"
#include "ui/sorting/MultiTransformAdapter.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/IconSwitchAid.h"
#include "widgets/aid/TextMaterialSwitchAid.h"
#include "widgets/bar/HUDHPBar.h"
#include "widgets/bar/MoveProgressBar.h"
#include "widgets/display/CombineItemPrefab.h"
#include "widgets/display/StarView.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/PassThroughButtons.h"
#include "widgets/input/TouchBox.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/nav/TabBar.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/ui3d/RenderTextrueAid.h"
#include "widgets/ui3d/RenderTextureLoader.h"
#include "widgets/utils/ComponentUtils.h"
#include "widgets/utils/ContentPositionFitter.h"

namespace QV::NR {

namespace {

// The child's widget the operation needs; PageError without it.
template <typename T>
T& Need(PageManager& m, int id, uint32_t childHash, const char* operation, const char* widget) {
    // Returning a reference lets callers chain straight on without a null test. The error text
    // names the operation, the child and the widget, for example: [PageManager] SwitchIcon: child
    // "Badge" has no IconSwitchAid.
    if (T* found = m.GetComponent<T>(id, childHash)) return *found;
    throw PageError(std::string("[PageManager] ") + operation + ": child \"" +
                    m.GetChildObject(id, childHash).Name() + "\" has no " + widget);
}

// The caller must test for null. The functions that use this then do nothing more, so a callback
// meant for a missing extension is discarded and only the log entry tells of it.
ClickButtonExtension* FindExtension(PageManager& m, int id, uint32_t childHash) {
    if (auto* extension = m.GetComponent<ClickButtonExtension>(id, childHash)) return extension;
    QVLog::LogError("childHash :" + std::to_string(childHash) + ",没找到ClickButtonExtension");
    return nullptr;
}

}  // namespace

void PageWidgetOperations::SetOnclickListener(PageManager& m, int id, uint32_t childHash,
                                              ClickCallback luaCallBack) {
    ComponentUtils::SetOnclickListener(&m.GetChildObject(id, childHash), std::move(luaCallBack));
}

CustomButton* PageWidgetOperations::GetCustomButton(PageManager& m, int id, uint32_t childHash) {
    return ComponentUtils::GetCustomButton(&m.GetChildObject(id, childHash));
}

void PageWidgetOperations::AddLongClickBtnAction(PageManager& m, int id, uint32_t childHash, Action action,
                                                 bool isOnce, int shortAudioID, int longAudioID) {
    if (auto* extension = FindExtension(m, id, childHash))
        extension->AddLongClickBtnAction(std::move(action), isOnce, shortAudioID, longAudioID);
}

void PageWidgetOperations::AddOnClickActionByClickBtnExtension(PageManager& m, int id, uint32_t childHash,
                                                               Action action) {
    if (auto* extension = FindExtension(m, id, childHash)) extension->AddClickBtnAction(std::move(action));
}

void PageWidgetOperations::AddDoubleClickBtnAction(PageManager& m, int id, uint32_t childHash, Action action,
                                                   int audioID) {
    if (auto* extension = FindExtension(m, id, childHash))
        extension->AddDoubleClickBtnAction(std::move(action), audioID);
}

void PageWidgetOperations::RemoveDobleClickAction(PageManager& m, int id, uint32_t childHash) {
    if (auto* extension = FindExtension(m, id, childHash)) extension->RemoveDoubleClickAction();
}

void PageWidgetOperations::AddLongClickUpAction(PageManager& m, int id, uint32_t childHash, Action action) {
    if (auto* extension = FindExtension(m, id, childHash)) extension->AddLongClickUpAction(std::move(action));
}

void PageWidgetOperations::RemoveAllActionByClickBtnExtension(PageManager& m, int id, uint32_t childHash) {
    if (auto* extension = FindExtension(m, id, childHash)) extension->RemoveAllAction();
}

void PageWidgetOperations::AddClickBtnRunAllAction(PageManager& m, int id, uint32_t childHash,
                                                   Action action) {
    // Unlike the extension functions above, this one adds the component when the child lacks it. A
    // second call finds the component from the first and adds its action there.
    engine::Node& child = m.GetChildObject(id, childHash);
    auto* runAll = child.GetComponent<ClickButtonRunAllAction>();
    if (runAll == nullptr) runAll = child.AddComponent<ClickButtonRunAllAction>();
    runAll->AddOnClickAction(std::move(action));
}

// No log and no exception: a child without a TouchBox gives null, which the caller has to handle.
TouchBox* PageWidgetOperations::GetTouchBox(PageManager& m, int id, uint32_t childHash) {
    return m.GetComponent<TouchBox>(id, childHash);
}

// Serves either kind of widget. A child that has both gets the value on both, and a child with
// neither is passed over silently.
void PageWidgetOperations::SetSliderValue(PageManager& m, int id, uint32_t childHash, float value) {
    if (auto* slider = m.GetComponent<engine::Slider>(id, childHash)) slider->SetValue(value);
    if (auto* bar = m.GetComponent<MoveProgressBar>(id, childHash)) bar->SetValue(value);
}

void PageWidgetOperations::SetMoveProgressBar(PageManager& m, int id, uint32_t childHash, float value,
                                              float maxValue) {
    auto& bar = Need<MoveProgressBar>(m, id, childHash, "SetMoveProgressBar", "MoveProgressBar");
    // The new maximum goes in first and the present value is set and drawn against it; only then
    // does SetValue take the bar to the new value. With a bar at 50 of 100 and a call for 120 of
    // 200, it is first redrawn as 50 of 200 and then sent to 120.
    bar.m_MaxValue = maxValue;
    bar.Set(bar.m_Value);
    bar.UpdateVisuals();
    bar.SetValue(value);
}

void PageWidgetOperations::PlayProgressBarFullAnim(PageManager& m, int id, uint32_t childHash,
                                                   Action action) {
    auto& bar = Need<MoveProgressBar>(m, id, childHash, "PlayProgressBarFullAnim", "MoveProgressBar");
    // Stored before Lerp starts, so it is in place however soon the bar is full. It replaces the
    // callback of an earlier call.
    bar.m_FullCallback = std::move(action);
    bar.Lerp(bar.m_MaxValue);
}

void PageWidgetOperations::SetHPSilderValue(PageManager& m, int id, uint32_t childHash, float value,
                                            int lerpFrame) {
    auto& bar = Need<HUDHPBar>(m, id, childHash, "SetHPSilderValue", "HUDHPBar");
    // Written first so that the new frame count already holds when SetValue runs.
    bar.lerpFrame = lerpFrame;
    bar.SetValue(value);
}

void PageWidgetOperations::SetStarLevel(PageManager& m, int id, uint32_t childHash, int level,
                                        int alignmentment) {
    auto& stars = Need<StarView>(m, id, childHash, "SetStarLevel", "StarView");
    // Alignment comes before the level. The level is a plain field write, with no redraw asked for
    // here.
    stars.SetAlignment(alignmentment);
    stars.level = level;
}

engine::Node* PageWidgetOperations::SetItem(PageManager& m, int id, uint32_t childHash, int type) {
    engine::Node& child = m.GetChildObject(id, childHash);
    // Searches below the child as well, which Need does not ask for, and therefore has its own
    // check and message.
    auto* composer = child.GetComponentInChildren<CombineItemPrefab>(false);
    if (composer == nullptr)
        throw PageError("[PageManager] SetItem: child \"" + child.Name() + "\" has no CombineItemPrefab");
    engine::Node* icon = composer->SetObj(ItemCombineType::Item, type);
    // An unknown type throws as well, so a returned pointer is not null.
    if (icon == nullptr)
        throw PageError("[PageManager] SetItem: child \"" + child.Name() + "\" has no item " +
                        std::to_string(type));
    return icon;
}

void PageWidgetOperations::SetTabBarClickListener(PageManager& m, int id, uint32_t childHash,
                                                  std::function<void(int)> luaCallBack) {
    // Takes the bar's only listener slot, replacing what was there. An empty function turns
    // reporting off, because the bar tests the slot before calling it.
    Need<TabBar>(m, id, childHash, "SetTabBarClickListener", "TabBar").luaAction = std::move(luaCallBack);
}

void PageWidgetOperations::SetTabBarIndex(PageManager& m, int id, uint32_t childHash, int index) {
    // Acts as a click, so the listener is called too. Set the listener first if the opening
    // selection should be reported: on a bar at -1, index 0 then calls it with 0. Repeating the
    // current index does nothing.
    Need<TabBar>(m, id, childHash, "SetTabBarIndex", "TabBar").SetSelectIndex(index);
}

void PageWidgetOperations::SwitchIcon(PageManager& m, int id, uint32_t childHash, int index) {
    Need<IconSwitchAid>(m, id, childHash, "SwitchIcon", "IconSwitchAid").SetIndex(index);
}

void PageWidgetOperations::SwitchFontMaterial(PageManager& m, int id, uint32_t childHash, int index) {
    Need<TextMaterialSwitchAid>(m, id, childHash, "SwitchFontMaterial", "TextMaterialSwitchAid")
        .SetIndex(index);
}

void PageWidgetOperations::SwitchColor(PageManager& m, int id, uint32_t childHash, int index) {
    // Writes the field directly, where the icon and font material switches go through SetIndex.
    Need<ColorSwitchAid>(m, id, childHash, "SwitchColor", "ColorSwitchAid").index = index;
}

void PageWidgetOperations::SetHideAidValue(PageManager& m, int id, uint32_t childHash, bool show) {
    auto& aid = Need<CanvasHideAid>(m, id, childHash, "SetHideAidValue", "CanvasHideAid");
    if (show)
        aid.Show();
    else
        aid.Hide();
}

bool PageWidgetOperations::GetHideAidIsHide(PageManager& m, int id, uint32_t childHash) {
    return Need<CanvasHideAid>(m, id, childHash, "GetHideAidIsHide", "CanvasHideAid").isHide;
}

void PageWidgetOperations::SetSprite(PageManager& m, int id, uint32_t childHash, engine::Sprite* sprite) {
    // A page that is not open ends the call quietly, so a sprite that arrives after its page has
    // closed is simply not used.
    PageScript* page = m.FindOpenPage(id);
    if (page == nullptr) return;
    // GetChild logs a missing child; that is all.
    engine::Node* child = page->GetChild(childHash);
    // A pointer that is not null is not enough: the node may already be marked as destroyed.
    if (child != nullptr && !child->IsDestroyed()) ComponentUtils::SetSprite(child, sprite);
}

void PageWidgetOperations::SetImageGray(PageManager& m, int id, uint32_t childHash, bool isGray) {
    engine::Node& child = m.GetChildObject(id, childHash);
    // The result is not used; the call is here to throw when the child has no Image, before
    // ComponentUtils is reached.
    Need<engine::Image>(m, id, childHash, "SetImageGray", "image");
    ComponentUtils::SetImageGray(&child, isGray);
}

void PageWidgetOperations::ShowWeb(PageManager& m, int id, uint32_t childHash, const std::string& url) {
    ComponentUtils::ShowWeb(&m.GetChildObject(id, childHash), url);
}

void PageWidgetOperations::CloseWeb(PageManager& m, int id, uint32_t childHash) {
    ComponentUtils::CloseWeb(&m.GetChildObject(id, childHash));
}

void PageWidgetOperations::IgnoreParentLayout(PageManager& m, int id, uint32_t childHash, bool ignore) {
    ComponentUtils::IgnoreParentLayout(&m.GetChildObject(id, childHash), ignore);
}

void PageWidgetOperations::SetContentPositionFit(PageManager& m, int id, uint32_t childHash,
                                                 engine::Node* root) {
    Need<ContentPositionFitter>(m, id, childHash, "SetContentPositionFit", "ContentPositionFitter")
        .FitRoot(root);
}

void PageWidgetOperations::PlayChildrenTweenObj(PageManager& m, int id, uint32_t childHash, int groupIndex) {
    // Of the tweens found in the child's subtree, those that are disabled or inactive are skipped,
    // and each of the rest plays the given group. Finding none is not an error.
    for (TweenObject* tweens : m.GetChildObject(id, childHash).GetComponentsInChildren<TweenObject>(false))
        if (tweens->IsActiveAndEnabled()) tweens->PlayGroup(groupIndex, {}, false);
}

engine::Node* PageWidgetOperations::LoadRawImageRTAid(PageManager& m, int id, uint32_t childHash) {
    auto& aid = Need<RenderTextrueAid>(m, id, childHash, "LoadRawImageRTAid", "RenderTextrueAid");
    // Load has to come before the target is read. The pointer is passed on unchecked, so the
    // caller should be ready for null.
    aid.Load();
    return aid.GetSceneTarget();
}

engine::Node* PageWidgetOperations::RawImageLoadRenderer(PageManager& m, int id, uint32_t childHash) {
    auto& loader = Need<RenderTextureLoader>(m, id, childHash, "RawImageLoadRenderer", "RenderTextureLoader");
    // The same order as above: load first, then ask for the renderer, again without a null test.
    loader.LoadRenderer();
    return loader.GetRenderer();
}

UIFramework::ScrollGridList* PageWidgetOperations::GetScrollGridList(PageManager& m, int id,
                                                                     uint32_t childHash) {
    // Null when the child has no such list; the caller decides whether that matters.
    return m.GetComponent<UIFramework::ScrollGridList>(id, childHash);
}

void PageWidgetOperations::AdaptToTransform(PageManager& m, int id, uint32_t childHash, int index,
                                            bool isWorld) {
    Need<MultiTransformAdapter>(m, id, childHash, "AdaptToTransform", "MultiTransformAdapter")
        .AdaptTo(index, isWorld);
}

}  // namespace QV::NR
