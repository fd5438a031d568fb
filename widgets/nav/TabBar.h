#pragma once
// A tab strip: its tabs are the bar's children (static) or copies of a template (dynamic). A selection runs
// per-child transitions on the old and new tab (scale, colour, sprite, animation state) and reports the new
// index to the scripts. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

namespace QV::NR {

enum class TabBarItem { Static = 0, Dynamic = 1 };
enum class TabBarTransition { None = 0, Scale = 1, Color = 2, SpriteSwap = 3, Animation = 4 };

struct TabBarItemTransition {
    int ChildIndex = 0;  // the child of the tab root it acts on
    TabBarTransition TransitionType = TabBarTransition::None;
    glm::vec3 NormalScale{1.0f}, SelectedScale{1.0f};
    glm::vec4 NormalColor{1.0f}, SelectedColor{1.0f};
    engine::Ref<engine::Sprite> NormalSprite, SelectedSprite;  // set by code; templates carry no sprites
    std::string OnEnterSelectAnim, OnExitSelectAnim;

    // Acts on root's child ChildIndex; nothing when that child is gone.
    void Transist(engine::Node* root, bool selected) const;
};
QV_DESCRIBE(TabBarItemTransition, ChildIndex, TransitionType, NormalScale, SelectedScale, NormalColor,
            SelectedColor, OnEnterSelectAnim, OnExitSelectAnim)

struct TabBarItemTransitionArray {
    std::vector<TabBarItemTransition> Transitions;

    // One transition of kind None per child of root, numbered by position.
    static TabBarItemTransitionArray For(const engine::Node* root);
    void TransistAll(engine::Node* root, bool selected) const;
};
QV_DESCRIBE(TabBarItemTransitionArray, Transitions)

// On a static tab: how that tab changes look.
class TabBarChild : public engine::Component {
  public:
    TabBarItemTransitionArray Transition;
};
QV_DESCRIBE(TabBarChild, Transition)

class TabBar : public engine::Component {
  public:
    using LuaAction = std::function<void(int index)>;

    TabBarItem ItemType = TabBarItem::Static;
    engine::Ref<engine::Node> Prefab;                           // the tab template of a dynamic bar
    TabBarItemTransitionArray OverrideChildrenTransition;       // every tab of a dynamic bar
    std::vector<TabBarItemTransitionArray> childrenTrasitions;  // one per static tab, in tab order
    LuaAction luaAction;
    int selectIndex = -1;

    int SelectIndex() const { return selectIndex; }
    // Exactly as a click on that tab.
    void SetSelectIndex(int index) { OnItemClick(index); }
    void AddClickListener(LuaAction action) { luaAction = std::move(action); }
    // Dynamic bars only (an empty list otherwise): the new tabs, each numbered by its place among the bar's
    // children so that its click selects it.
    std::vector<engine::Node*> SetAmount(int count);
    engine::Node* GetSelectedTransform() const { return GetChildSave(selectIndex); }
    // Null outside the bar's children.
    engine::Node* GetChildSave(int index) const;
    void OnItemClick(int index);

    void OnCreate() override;

  private:
    void OnTransitBegin(int oldIndex, int newIndex);
};
QV_DESCRIBE(TabBar, ItemType, Prefab, OverrideChildrenTransition, selectIndex)

}  // namespace QV::NR
