#pragma once
// A light row of tabs (HorizontalNavigationLable, spelled so) with selected and normal backgrounds, an icon
// loaded by display id and one script action per tab. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
class Image;
class Node;
class RichText;
}  // namespace engine

namespace QV::NR {

class CanvasHideAid;

class HorizontalNavigationLable : public engine::Component, public engine::IPointerClickHandler {
  public:
    using ClickAction = std::function<void(int index)>;
    using Action = std::function<void()>;

    bool isSelected = false;
    int Index = 0;
    engine::Ref<engine::Node> selectBg, normalBg;
    engine::Ref<engine::Node> selectedShowView;
    engine::Ref<CanvasHideAid> hideAid;  // of selectedShowView, found when the label is created
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::RichText> Text;
    int ClickAudio = 90101;  // carried for the scripts
    ClickAction onClick;
    Action luaFunction;  // the script's action for this tab

    void AddOnClickAction(ClickAction action) { onClick = std::move(action); }
    // Nothing when the label already shows that state.
    void ChangeStatus(bool select);
    void ChangeVisibleShowView(bool visible);

    void OnCreate() override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
};
QV_DESCRIBE(HorizontalNavigationLable, Index, selectBg, normalBg, selectedShowView, icon, Text, ClickAudio)

class HorizontalNavigationBar : public engine::Component {
  public:
    engine::Ref<engine::Node> labelPrefab;  // carried for the scripts
    engine::Ref<engine::Node> labelParent;  // carried for the scripts
    int defaultSelectIndex = 0;
    std::vector<engine::Ref<HorizontalNavigationLable>> labels;
    int curSelectIndex = 0;

    void InitLabels();
    void Select(int index);
    // As Select, then the new label's script action.
    void LableOnClick(int index);
    void AddLableClickAction(int index, HorizontalNavigationLable::Action action);
    void AddLabelsClickAction(const HorizontalNavigationLable::Action& action);
    void SetLableText(int index, const std::string& value);
    // Loads the display id's asset as a sprite; anything else changes nothing.
    void SetLableIcon(int index, int display);
    engine::Image* GetLableIcon(int index) const;
    void SetLabelActive(int index, bool active = true);
    int CurSelectIndex() const { return curSelectIndex; }

    void OnCreate() override { InitLabels(); }

  private:
    HorizontalNavigationLable* Label(int index) const;
};
QV_DESCRIBE(HorizontalNavigationBar, labelPrefab, labelParent, defaultSelectIndex, labels)

}  // namespace QV::NR
