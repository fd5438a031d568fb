// How scripts see the display widgets.
#include <string>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/anim/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "widgets/display/CombineItemPrefab.h"
#include "widgets/display/DebugItem.h"
#include "widgets/display/RichLinkText.h"
#include "widgets/display/StarView.h"
#include "widgets/layout/CanvasHideAid.h"

namespace QV::NR {

void WrapDisplay(binding::LuaEnv& env) {
    // level is bound as the plain field: a script's assignment draws nothing until the next
    // OnUpdate notices it. Grey is reachable only through SetGray, which also raises the flag that
    // OnUpdate waits for; temp and glg stay internal to the view.
    binding::ClassBinder<StarView>(env, "QV.NR.StarView")
        .Property("level", &StarView::level)
        .Property("lowStar", &StarView::lowStar)
        .Property("highStar", &StarView::highStar)
        .Property("overflowHide", &StarView::overflowHide)
        .Property("overflowText", &StarView::overflowText)
        .Property("content", &StarView::content)
        .Property("overflow", &StarView::overflow)
        .Method("SetAlignment", &StarView::SetAlignment)
        .Method("SetGray", &StarView::SetGray);

    using C = CombineItemPrefab;
    // The three layers can be filled by scripts, but the nodes made from them are reached only
    // through the methods, which keep slots and objects in step. For effects and additions an
    // empty list passed to DestroyObj empties the whole layer, so a script must not call it with
    // an empty selection when it means none. Calling Destroy early is fine: when OnDestroy repeats
    // it, the callback and the slots are already empty.
    binding::ClassBinder<C>(env, "QV.NR.CombineItemPrefab")
        .Enum<ItemCombineType>("ItemCombineType", {{"Item", ItemCombineType::Item},
                                                   {"Effect", ItemCombineType::Effect},
                                                   {"Addition", ItemCombineType::Addition}})
        .Property("Item", &C::Item)
        .Property("Effect", &C::Effect)
        .Property("Addition", &C::Addition)
        .Method("SetObj", &C::SetObj)
        .Method("SetItem", &C::SetItem)
        .Method("DestroyObj",
                [](C& c, ItemCombineType type, std::vector<int> subTypes) { c.DestroyObj(type, subTypes); })
        .Method("SetOnDestroyCallback", &C::SetOnDestroyCallback)
        .Method("Destroy", &C::Destroy);

    using D = DebugItem;
    // countOfArg can be written, and AddArg uses it as the next index: setting it to 1 makes the
    // next call set up args[1] again, and GetString logs for indices from 1 on. The numeric
    // getters return 0 for bad input, so a script cannot tell that from a typed 0 except by
    // reading GetString.
    binding::ClassBinder<D>(env, "QV.NR.DebugItem")
        .Enum<D::InputType>("InputType", {{"Default", D::InputType::Default},
                                          {"Integer", D::InputType::Integer},
                                          {"Float", D::InputType::Float}})
        .Property("args", &D::args)
        .Property("btn", &D::btn)
        .Property("countOfArg", &D::countOfArg)
        .Property("anim", &D::anim)
        .Method("AddArg", &D::AddArg)
        .Method("GetString", &D::GetString)
        .Method("GetInt", &D::GetInt)
        .Method("GetFloat", &D::GetFloat)
        .Method("SetOnClickListener", &D::SetOnClickListener)
        .Method("PlayEnterAnim", &D::PlayEnterAnim);

    // Without ActionOnClick a click on a link does nothing. A script may call OnPointerClick
    // itself, but the event's contents are ignored: the link is looked up at the pointer's
    // position at that moment.
    binding::ClassBinder<RichLinkText>(env, "QV.NR.RichLinkText")
        .Property("m_RichText", &RichLinkText::m_RichText)
        .Property("ActionOnClick", &RichLinkText::ActionOnClick)
        .Method("OnPointerClick", &RichLinkText::OnPointerClick);
}

}  // namespace QV::NR
