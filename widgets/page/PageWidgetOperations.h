#pragma once
// The page operations that hand a page child to one of the widgets: (page id, child hash, arguments), bound
// onto QV.NR.PageManager. Each looks the child up as the page manager's own operations do: a bad or closed
// id, an unknown child and a missing widget throw PageError, except where a row is marked tolerant.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/ui/events/EventData.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

class MultiTransformAdapter;

namespace QV::UIFramework {
class ScrollGridList;
}

namespace QV::NR {

class CustomButton;
class PageManager;
class TouchBox;

class PageWidgetOperations {
  public:
    PageWidgetOperations() = delete;

    using Action = std::function<void()>;
    using ClickCallback = std::function<void(std::optional<engine::PointerEventData>)>;

    // Clicks. The six click-extension operations log "childHash :<hash>,没找到ClickButtonExtension" and do
    // nothing without one.
    static void SetOnclickListener(PageManager& m, int id, uint32_t childHash, ClickCallback luaCallBack);
    static CustomButton* GetCustomButton(PageManager& m, int id, uint32_t childHash);  // or none
    static void AddLongClickBtnAction(PageManager& m, int id, uint32_t childHash, Action action, bool isOnce,
                                      int shortAudioID, int longAudioID);
    static void AddOnClickActionByClickBtnExtension(PageManager& m, int id, uint32_t childHash,
                                                    Action action);
    static void AddDoubleClickBtnAction(PageManager& m, int id, uint32_t childHash, Action action,
                                        int audioID);
    static void RemoveDobleClickAction(PageManager& m, int id, uint32_t childHash);
    static void AddLongClickUpAction(PageManager& m, int id, uint32_t childHash, Action action);
    static void RemoveAllActionByClickBtnExtension(PageManager& m, int id, uint32_t childHash);
    // Adds the run-all component when missing; the action replaces the previous one.
    static void AddClickBtnRunAllAction(PageManager& m, int id, uint32_t childHash, Action action);
    static TouchBox* GetTouchBox(PageManager& m, int id, uint32_t childHash);  // or none

    // Bars. SetSliderValue is tolerant of both the slider and the progress bar missing.
    static void SetSliderValue(PageManager& m, int id, uint32_t childHash, float value);
    static void SetMoveProgressBar(PageManager& m, int id, uint32_t childHash, float value, float maxValue);
    static void PlayProgressBarFullAnim(PageManager& m, int id, uint32_t childHash, Action action);
    static void SetHPSilderValue(PageManager& m, int id, uint32_t childHash, float value, int lerpFrame);

    // The alignment first, then the level (drawn on the view's next frame).
    static void SetStarLevel(PageManager& m, int id, uint32_t childHash, int level, int alignmentment = 4);
    // The first active item composer at or below the child shows icon type; no icon fails the call.
    static engine::Node* SetItem(PageManager& m, int id, uint32_t childHash, int type);
    static void SetTabBarClickListener(PageManager& m, int id, uint32_t childHash,
                                       std::function<void(int)> luaCallBack);
    // The same as a click on that tab.
    static void SetTabBarIndex(PageManager& m, int id, uint32_t childHash, int index);

    // Switch aids and the hide aid.
    static void SwitchIcon(PageManager& m, int id, uint32_t childHash, int index);
    static void SwitchFontMaterial(PageManager& m, int id, uint32_t childHash, int index);
    static void SwitchColor(PageManager& m, int id, uint32_t childHash, int index);
    static void SetHideAidValue(PageManager& m, int id, uint32_t childHash, bool show);
    static bool GetHideAidIsHide(PageManager& m, int id, uint32_t childHash);

    // Component utilities. SetSprite does nothing for a dead page or a missing child.
    static void SetSprite(PageManager& m, int id, uint32_t childHash, engine::Sprite* sprite);
    static void SetImageGray(PageManager& m, int id, uint32_t childHash, bool isGray);
    static void ShowWeb(PageManager& m, int id, uint32_t childHash, const std::string& url);
    static void CloseWeb(PageManager& m, int id, uint32_t childHash);
    static void IgnoreParentLayout(PageManager& m, int id, uint32_t childHash, bool ignore);
    static void SetContentPositionFit(PageManager& m, int id, uint32_t childHash, engine::Node* root);

    // Every active tween object at and below the child plays the group forward; none there: nothing.
    static void PlayChildrenTweenObj(PageManager& m, int id, uint32_t childHash, int groupIndex);
    static engine::Node* LoadRawImageRTAid(PageManager& m, int id, uint32_t childHash);
    static engine::Node* RawImageLoadRenderer(PageManager& m, int id, uint32_t childHash);
    static UIFramework::ScrollGridList* GetScrollGridList(PageManager& m, int id,
                                                          uint32_t childHash);  // or none
    static void AdaptToTransform(PageManager& m, int id, uint32_t childHash, int index, bool isWorld);
};

}  // namespace QV::NR
