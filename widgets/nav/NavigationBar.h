#pragma once
// A title bar with back, share and lock buttons over a row of tabs (NavigationLabel): one tab selected at a
// time, a per-tab veto before a change, and sounds shared by every bar. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
class Animator;
class Button;
class Node;
class RichText;
}  // namespace engine

namespace QV::NR {

class NavigationBar;

class NavigationLabel : public engine::Component, public engine::IPointerClickHandler {
  public:
    using ClickCallBack = std::function<void(int index)>;
    // True vetoes the selection of this label.
    using ItemEventFunction = std::function<bool(int index)>;

    engine::Ref<engine::Node> selectedShowView;  // shown only while selected
    engine::Ref<engine::RichText> text;
    engine::Ref<engine::RichText> textSelect;  // optional: when set the two texts swap instead of recolouring
    engine::Ref<engine::Node> redDot;
    engine::Ref<engine::Node> labelBg;  // the selected background
    glm::vec4 selectTextColor{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 defaultTextColor{0.0f, 0.0f, 0.0f, 1.0f};
    engine::Ref<engine::Animator> animator;
    // Clips of the animator, by name; empty when there is none (toNormal is optional).
    std::string toSelect, toNormal, clickAnim;
    int ClickAudio = 90101;            // carried for the scripts
    engine::Ref<engine::Node> parent;  // the bar's object
    ClickCallBack clickCallBack;
    ItemEventFunction itemEvent;
    int index = 0;
    bool isSelected = false;

    engine::Node* RedDot() const { return redDot.Get(); }
    const ItemEventFunction& ItemEvent() const { return itemEvent; }
    void SetItemEvent(ItemEventFunction fn) { itemEvent = std::move(fn); }
    int Index() const { return index; }
    void SetIndex(int i) { index = i; }
    bool IsSelected() const { return isSelected; }
    void SetIsSelected(bool selected) { isSelected = selected; }

    // Shows isSelected, and animates to it when asked.
    void SetSelectChange(bool isPlayAnima = true);
    // Shows a state at once, the animation snapped to its end.
    void ChangeStatus(bool selected);
    void PlayAnimation(bool selected);
    void PlayAnim(const std::string& clip, float normalizedTime = 0.0f, float speed = 1.0f);
    void ChangeVisibleShowView(bool visible);
    void SetText(const std::string& value);
    void SetSelectListener(ClickCallBack callback) { clickCallBack = std::move(callback); }
    // The veto's answer; false without one.
    bool Invoke(int index) const;

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnDestroy() override;

  private:
    NavigationBar* Bar();
    engine::Ref<NavigationBar> navigationBar_;  // found on parent at first use
};
QV_DESCRIBE(NavigationLabel, selectedShowView, text, textSelect, redDot, labelBg, selectTextColor,
            defaultTextColor, animator, toSelect, toNormal, clickAnim, ClickAudio, parent, index, isSelected)

class NavigationBar : public engine::Component {
  public:
    using Action = std::function<void()>;

    engine::Ref<engine::Node> labelPrefab;  // carried for the scripts
    engine::Ref<engine::Node> labelArea;    // carried for the scripts
    engine::Ref<engine::RichText> title;
    engine::Ref<engine::Button> backButton, shareButton, lockButton;
    bool animationControlBackground = false;  // the labels' backgrounds are left to their animations
    bool animationControlTextColor = false;   // the labels' text colours are left to their animations
    std::vector<engine::Ref<NavigationLabel>> labels;
    bool isSelectTheFirst = true;
    int selectedIndex = -1;

    // Shared by every bar; each sound runs before the button's own listener, the label one after a selection.
    static Action onPlayBackBtnAudio, onPlayShareBtnAudio, onPlayLockBtnAudio, labelSelectAudio;

    // The creation step: hides the buttons, empties the title and sets the labels up. Scripts may run it
    // again.
    void Awake();
    void InitLabels();
    int SelectedIndex() const { return selectedIndex; }
    void SetTitle(const std::string& value);
    void SetBackListener(Action action);
    void SetShareListener(Action action);
    void SetLockListener(Action action);
    void SetShareActive(bool active);
    void SetLockActive(bool active);
    void SetLabelText(int index, const std::string& value);
    engine::Node* GetRedDotGameObject(int index) const;
    void SetLabelClickListener(int index, NavigationLabel::ItemEventFunction fn);
    void SetLabelsClickListener(const NavigationLabel::ItemEventFunction& fn);
    void SelectIndex(int index) { OnSelect(index); }
    void ChangeIndexWithoutLogic(int index);
    void SetVisible(int index, bool visible);
    // Unselects the label whatever its state; selectedIndex keeps naming it.
    void SetLabelActive(int index, bool active = true);
    // The labels' click callback.
    void OnSelect(int index);

    void OnCreate() override { Awake(); }

  private:
    NavigationLabel* Label(int index) const;
};
QV_DESCRIBE(NavigationBar, labelPrefab, labelArea, title, backButton, shareButton, lockButton,
            animationControlBackground, animationControlTextColor, labels, isSelectTheFirst)

}  // namespace QV::NR
