// How scripts see the navigation bars, the tab bar, its slider and the toggle view switch.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/anim/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/nav/HorizontalNavigationBar.h"
#include "widgets/nav/NavigationBar.h"
#include "widgets/nav/TabBar.h"
#include "widgets/nav/TabBarSlider.h"
#include "widgets/nav/ToggleChange.h"

namespace QV::NR {

namespace {

// Registers the label class and then the bar that holds such labels. The quoted names are what
// scripts look up, so changing a string here breaks the scripts that use it even though the C++
// still builds.
void WrapNavigationBar(binding::LuaEnv& env) {
    using L = NavigationLabel;
    // ItemEvent, Index and IsSelected pair a getter with a setter, so an assignment from a script
    // runs the setter's code instead of writing a field. SetSelectChange goes through a lambda
    // because a default must be filled in: called without an argument it passes true, while an
    // explicit false stays false.
    binding::ClassBinder<L>(env, "QV.NR.NavigationLabel")
        .Property("selectedShowView", &L::selectedShowView)
        .Property("text", &L::text)
        .Property("textSelect", &L::textSelect)
        .Property("redDot", &L::redDot)
        .Property("labelBg", &L::labelBg)
        .Property("selectTextColor", &L::selectTextColor)
        .Property("defaultTextColor", &L::defaultTextColor)
        .Property("animator", &L::animator)
        .Property("toSelect", &L::toSelect)
        .Property("toNormal", &L::toNormal)
        .Property("clickAnim", &L::clickAnim)
        .Property("ClickAudio", &L::ClickAudio)
        .Property("parent", &L::parent)
        .Property("clickCallBack", &L::clickCallBack)
        .Property("RedDot", &L::RedDot)
        .Property("ItemEvent", &L::ItemEvent, &L::SetItemEvent)
        .Property("Index", &L::Index, &L::SetIndex)
        .Property("IsSelected", &L::IsSelected, &L::SetIsSelected)
        .Method("SetSelectChange",
                [](L& l, std::optional<bool> play) { l.SetSelectChange(play.value_or(true)); })
        .Method("ChangeStatus", &L::ChangeStatus)
        .Method("PlayAnimation", &L::PlayAnimation)
        .Method("PlayAnim",
                [](L& l, const std::string& clip, std::optional<float> time, std::optional<float> speed) {
                    // Each missing argument gets its own default: a clip name alone plays with
                    // time 0 and speed 1, and a clip with time 0.5 still gets speed 1.
                    l.PlayAnim(clip, time.value_or(0.0f), speed.value_or(1.0f));
                })
        .Method("ChangeVisibleShowView", &L::ChangeVisibleShowView)
        .Method("SetText", &L::SetText)
        .Method("SetSelectListener", &L::SetSelectListener)
        .Method("Invoke", &L::Invoke)
        .Method("OnPointerClick", &L::OnPointerClick);

    using B = NavigationBar;
    // The four audio callbacks are static properties: there is one of each for the whole class, so
    // setting one through any script changes it for every bar. Their getters return a copy of the
    // function and their setters replace the stored one.
    binding::ClassBinder<B>(env, "QV.NR.NavigationBar")
        .Property("labelPrefab", &B::labelPrefab)
        .Property("labelArea", &B::labelArea)
        .Property("title", &B::title)
        .Property("backButton", &B::backButton)
        .Property("shareButton", &B::shareButton)
        .Property("lockButton", &B::lockButton)
        .Property("animationControlBackground", &B::animationControlBackground)
        .Property("animationControlTextColor", &B::animationControlTextColor)
        .Property("labels", &B::labels)
        .Property("isSelectTheFirst", &B::isSelectTheFirst)
        .StaticProperty(
            "onPlayBackBtnAudio", [] { return B::onPlayBackBtnAudio; },
            [](B::Action a) { B::onPlayBackBtnAudio = std::move(a); })
        .StaticProperty(
            "onPlayShareBtnAudio", [] { return B::onPlayShareBtnAudio; },
            [](B::Action a) { B::onPlayShareBtnAudio = std::move(a); })
        .StaticProperty(
            "onPlayLockBtnAudio", [] { return B::onPlayLockBtnAudio; },
            [](B::Action a) { B::onPlayLockBtnAudio = std::move(a); })
        .StaticProperty(
            "labelSelectAudio", [] { return B::labelSelectAudio; },
            [](B::Action a) { B::labelSelectAudio = std::move(a); })
        .Property("SelectedIndex", &B::SelectedIndex)
        .Method("Awake", &B::Awake)
        .Method("InitLabels", &B::InitLabels)
        .Method("SetTitle", &B::SetTitle)
        .Method("SetBackListener", &B::SetBackListener)
        .Method("SetShareListener", &B::SetShareListener)
        .Method("SetLockListener", &B::SetLockListener)
        .Method("SetShareActive", &B::SetShareActive)
        .Method("SetLockActive", &B::SetLockActive)
        .Method("SetLabelText", &B::SetLabelText)
        .Method("GetRedDotGameObject", &B::GetRedDotGameObject)
        .Method("SetLabelClickListener", &B::SetLabelClickListener)
        .Method("SetLabelsClickListener", &B::SetLabelsClickListener)
        .Method("SelectIndex", &B::SelectIndex)
        .Method("ChangeIndexWithoutLogic", &B::ChangeIndexWithoutLogic)
        .Method("SetVisible", &B::SetVisible)
        .Method("SetLabelActive", [](B& b, int index, std::optional<bool> active) {
            // SetLabelActive(2) from a script equals SetLabelActive(2, true); hiding a label needs
            // an explicit false.
            b.SetLabelActive(index, active.value_or(true));
        });
}

// The horizontal bar and its label. The strings mix the spellings "Lable" and "Label", and scripts
// must use each name exactly as it is registered: SetLableText, but SetLabelActive.
void WrapHorizontalNavigationBar(binding::LuaEnv& env) {
    using L = HorizontalNavigationLable;
    // isSelected and Index are each bound through a single member here, where NavigationLabel
    // gives a getter and a setter.
    binding::ClassBinder<L>(env, "QV.NR.HorizontalNavigationLable")
        .Property("isSelected", &L::isSelected)
        .Property("Index", &L::Index)
        .Property("selectBg", &L::selectBg)
        .Property("normalBg", &L::normalBg)
        .Property("selectedShowView", &L::selectedShowView)
        .Property("hideAid", &L::hideAid)
        .Property("icon", &L::icon)
        .Property("Text", &L::Text)
        .Property("ClickAudio", &L::ClickAudio)
        .Property("onClick", &L::onClick)
        .Property("luaFunction", &L::luaFunction)
        .Method("AddOnClickAction", &L::AddOnClickAction)
        .Method("ChangeStatus", &L::ChangeStatus)
        .Method("ChangeVisibleShowView", &L::ChangeVisibleShowView)
        .Method("OnPointerClick", &L::OnPointerClick);

    using B = HorizontalNavigationBar;
    binding::ClassBinder<B>(env, "QV.NR.HorizontalNavigationBar")
        .Property("labelPrefab", &B::labelPrefab)
        .Property("labelParent", &B::labelParent)
        .Property("defaultSelectIndex", &B::defaultSelectIndex)
        .Property("labels", &B::labels)
        .Property("CurSelectIndex", &B::CurSelectIndex)
        .Method("InitLabels", &B::InitLabels)
        .Method("Select", &B::Select)
        .Method("LableOnClick", &B::LableOnClick)
        .Method("AddLableClickAction", &B::AddLableClickAction)
        .Method("AddLabelsClickAction", &B::AddLabelsClickAction)
        .Method("SetLableText", &B::SetLableText)
        .Method("SetLableIcon", &B::SetLableIcon)
        .Method("GetLableIcon", &B::GetLableIcon)
        .Method("SetLabelActive", [](B& b, int index, std::optional<bool> active) {
            // The same default as in NavigationBar: leaving out the flag shows the label.
            b.SetLabelActive(index, active.value_or(true));
        });
}

// Besides the tab bar and its static tabs, this also registers the slider and the toggle view
// switch, so WrapNav needs no further calls for those two.
void WrapTabBar(binding::LuaEnv& env) {
    // A static bar copies Transition in its OnCreate. A script that changes it afterwards does not
    // alter that tab's look; the bar's childrenTrasitions is the list that is read then.
    binding::ClassBinder<TabBarChild>(env, "QV.NR.TabBarChild")
        .Property("Transition", &TabBarChild::Transition);
    using T = TabBar;
    // Assigning SelectIndex acts as a click: it runs the transitions and calls the listener, or
    // does nothing when the index is already selected. luaAction and AddClickListener write the
    // same single slot, so the later of the two wins and there is one listener at a time. The two
    // enums are registered under the bar's class.
    binding::ClassBinder<T>(env, "QV.NR.TabBar")
        .Enum<TabBarItem>("TabBarItem", {{"Static", TabBarItem::Static}, {"Dynamic", TabBarItem::Dynamic}})
        .Enum<TabBarTransition>("TabBarTransition", {{"None", TabBarTransition::None},
                                                     {"Scale", TabBarTransition::Scale},
                                                     {"Color", TabBarTransition::Color},
                                                     {"SpriteSwap", TabBarTransition::SpriteSwap},
                                                     {"Animation", TabBarTransition::Animation}})
        .Property("ItemType", &T::ItemType)
        .Property("Prefab", &T::Prefab)
        .Property("OverrideChildrenTransition", &T::OverrideChildrenTransition)
        .Property("childrenTrasitions", &T::childrenTrasitions)
        .Property("luaAction", &T::luaAction)
        .Property("SelectIndex", &T::SelectIndex, &T::SetSelectIndex)
        .Method("AddClickListener", &T::AddClickListener)
        .Method("SetAmount",
                [](T& bar, int count) -> std::optional<std::vector<engine::Node*>> {
                    // The C++ method returns an empty list both for a static bar and for a missing
                    // template. The test here tells them apart for scripts: a static bar gives
                    // null, a dynamic bar without a template gives an empty list.
                    if (bar.ItemType != TabBarItem::Dynamic) return std::nullopt;  // null, as the bar answers
                    return bar.SetAmount(count);
                })
        .Method("GetSelectedTransform", &T::GetSelectedTransform)
        .Method("GetChildSave", &T::GetChildSave)
        .Method("OnItemClick", &T::OnItemClick);

    using S = TabBarSlider;
    // Move sets running to true and the slider's own code does not set it back, so a script can
    // stop the edge updates by writing false. inter1 and inter2 can be written too, but OnUpdate
    // limits them to 0 to 1, so 1.5 counts as 1.
    binding::ClassBinder<S>(env, "QV.NR.TabBarSlider")
        .Property("target", &S::target)
        .Property("origin", &S::origin)
        .Property("running", &S::running)
        .Property("originLR", &S::originLR)
        .Property("targetLR", &S::targetLR)
        .Property("edgeLR", &S::edgeLR)
        .Property("length", &S::length)
        .Property("inter1", &S::inter1)
        .Property("inter2", &S::inter2)
        .Property("animName", &S::animName)
        .Method("Move", &S::Move);

    using C = ToggleChange;
    // Writing value does not switch the views by itself. It changes what OnUpdate compares with:
    // if the toggle is on and a script writes false, the next update shows the on state again.
    binding::ClassBinder<C>(env, "QV.NR.ToggleChange")
        .Property("toggle", &C::toggle)
        .Property("trueView", &C::trueView)
        .Property("falseView", &C::falseView)
        .Property("colorTexts", &C::colorTexts)
        .Property("value", &C::value);
}

}  // namespace

// The one function here that is visible outside, as the helpers sit in an unnamed namespace. It
// registers with the environment it is given, so each further environment needs its own call.
void WrapNav(binding::LuaEnv& env) {
    WrapNavigationBar(env);
    WrapHorizontalNavigationBar(env);
    WrapTabBar(env);
}

}  // namespace QV::NR
