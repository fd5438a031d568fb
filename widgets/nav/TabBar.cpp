/*
 * Selects tabs and changes how they look. A static bar gathers its tabs and their transitions in
 * OnCreate, while a dynamic bar gets its tabs from SetAmount. A click wired up by either one
 * reaches OnItemClick, which runs the transitions of the old and the new tab, stores the new index
 * and then calls the script callback. Indices count from 0 and selectIndex starts at -1, so a
 * first selection has no old tab to put back.
 */
#include "widgets/nav/TabBar.h"

#include "engine/anim/Animator.h"
#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace QV::NR {

void TabBarItemTransition::Transist(engine::Node* root, bool selected) const {
    // A negative ChildIndex, one past the last child, or a null child leaves the tab as it is.
    if (root == nullptr || ChildIndex < 0 || static_cast<size_t>(ChildIndex) >= root->Children().size())
        return;
    engine::Node* child = root->Children()[static_cast<size_t>(ChildIndex)];
    if (child == nullptr) return;
    switch (TransitionType) {
        case TabBarTransition::None:
            break;
        case TabBarTransition::Scale:
            child->GetTransform().SetLocalScale(selected ? SelectedScale : NormalScale);
            break;
        case TabBarTransition::Color:
            // A child without the component its kind needs is passed over; the two kinds below do
            // the same.
            if (auto* graphic = child->GetComponent<engine::Graphic>())
                graphic->SetColor(selected ? SelectedColor : NormalColor);
            break;
        case TabBarTransition::SpriteSwap:
            if (auto* image = child->GetComponent<engine::Image>())
                image->SetSprite(selected ? SelectedSprite.Get() : NormalSprite.Get());
            break;
        case TabBarTransition::Animation:
            if (auto* animator = child->GetComponent<engine::Animator>())
                animator->Play(selected ? OnEnterSelectAnim : OnExitSelectAnim);
            break;
    }
}

TabBarItemTransitionArray TabBarItemTransitionArray::For(const engine::Node* root) {
    TabBarItemTransitionArray array;
    if (root == nullptr) return array;
    for (size_t i = 0; i < root->Children().size(); ++i) {
        TabBarItemTransition transition;
        transition.ChildIndex = static_cast<int>(i);
        array.Transitions.push_back(transition);
    }
    return array;
}

void TabBarItemTransitionArray::TransistAll(engine::Node* root, bool selected) const {
    for (const TabBarItemTransition& transition : Transitions) transition.Transist(root, selected);
}

void TabBar::OnCreate() {
    // Cleared before the type test, so a rerun starts afresh and a dynamic bar ends with an empty
    // list.
    childrenTrasitions.clear();
    if (ItemType != TabBarItem::Static) return;
    // Active below the bar by their own flags: the creation step may run while the bar is being activated.
    std::vector<TabBarChild*> tabs;
    for (TabBarChild* tab : GetNode()->GetComponentsInChildren<TabBarChild>(true)) {
        bool active = true;
        // Climbs from the tab to just below the bar. One node switched off on the way drops the
        // tab: a tab that is on, inside a row that is off, is not counted.
        for (const engine::Node* n = tab->GetNode(); n != nullptr && n != GetNode(); n = n->Parent())
            active = active && n->ActiveSelf();
        if (active) tabs.push_back(tab);
    }
    for (size_t i = 0; i < tabs.size(); ++i) {
        // A copy: later changes to the tab's own Transition do not reach the bar.
        childrenTrasitions.push_back(tabs[i]->Transition);
        if (auto* button = tabs[i]->GetNode()->GetComponent<engine::Button>()) {
            // Keeps a second OnCreate from making one click count twice; it also drops listeners
            // that others added before.
            button->onClick.RemoveAllListeners();
            const int index = static_cast<int>(i);
            button->onClick.AddListener([this, index] { OnItemClick(index); });
        }
    }
}

std::vector<engine::Node*> TabBar::SetAmount(int count) {
    std::vector<engine::Node*> made;
    engine::Node* tab = Prefab.Get();
    if (ItemType != TabBarItem::Dynamic || tab == nullptr) return made;
    for (int i = 0; i < count; ++i) {
        engine::Node* copy = engine::Instantiate(*tab, GetNode());
        // A failed copy is skipped, so the result can be shorter than count.
        if (copy == nullptr) continue;
        // With 3 children before the call, the first copy makes 4 and gets index 3, the second
        // gets 4. A copy that brings its own Button gets no listener here.
        if (copy->GetComponent<engine::Button>() == nullptr) {
            // Its place among the bar's children, which GetChildSave counts by: a later call's tabs then
            // select themselves rather than the first ones.
            const int index = static_cast<int>(GetNode()->Children().size()) - 1;
            copy->AddComponent<engine::Button>()->onClick.AddListener([this, index] { OnItemClick(index); });
        }
        made.push_back(copy);
    }
    return made;
}

engine::Node* TabBar::GetChildSave(int index) const {
    const auto& children = GetNode()->Children();
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return children[static_cast<size_t>(index)];
}

void TabBar::OnTransitBegin(int oldIndex, int newIndex) {
    engine::Node* oldTab = GetChildSave(oldIndex);
    engine::Node* newTab = GetChildSave(newIndex);
    if (ItemType == TabBarItem::Static) {
        auto transitionOf = [this](int index) -> const TabBarItemTransitionArray* {
            if (index < 0 || static_cast<size_t>(index) >= childrenTrasitions.size()) return nullptr;
            return &childrenTrasitions[static_cast<size_t>(index)];
        };
        if (const TabBarItemTransitionArray* t = transitionOf(oldIndex); t != nullptr && oldTab != nullptr)
            t->TransistAll(oldTab, false);
        if (const TabBarItemTransitionArray* t = transitionOf(newIndex); t != nullptr && newTab != nullptr)
            t->TransistAll(newTab, true);
        return;
    }
    if (oldTab != nullptr) OverrideChildrenTransition.TransistAll(oldTab, false);
    if (newTab != nullptr) OverrideChildrenTransition.TransistAll(newTab, true);
}

void TabBar::OnItemClick(int index) {
    // Selecting the current tab again runs no transition and no callback.
    if (index == selectIndex) return;
    OnTransitBegin(selectIndex, index);
    // Stored before the callback, so a script that reads the index there sees the new one.
    selectIndex = index;
    if (luaAction) {
        const LuaAction action = luaAction;  // may replace itself
        action(index);
    }
}

}  // namespace QV::NR
