// How scripts see the page widget operations: more methods of QV.NR.PageManager taking (id, childHash, ...).
// A failing operation raises PageError's text.
#include <optional>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/render/Texture.h"
#include "ui/list/ScrollGridList.h"
#include "ui/page/PageManager.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/TouchBox.h"
#include "widgets/page/PageWidgetOperations.h"

namespace QV::NR {

// Puts these operations on the script class name QV.NR.PageManager, so a script calls them on the
// manager object it already holds. A new operation needs its own row here to be reachable from
// scripts.
void WrapPageWidgetOperations(binding::LuaEnv& env) {
    using W = PageWidgetOperations;
    using M = PageManager;
    // The rows are static functions rather than members of the bound class. Each takes
    // PageManager& first, which stands for the script's own object, so the script's arguments
    // begin with the page id. The quoted names are what scripts call, spellings such as
    // RemoveDobleClickAction and SetHPSilderValue included; renaming one breaks the scripts that
    // use it.
    binding::ClassBinder<M>(env, "QV.NR.PageManager")
        .Method("SetOnclickListener", &W::SetOnclickListener)
        .Method("GetCustomButton", &W::GetCustomButton)
        .Method("AddLongClickBtnAction", &W::AddLongClickBtnAction)
        .Method("AddOnClickActionByClickBtnExtension", &W::AddOnClickActionByClickBtnExtension)
        .Method("AddDoubleClickBtnAction", &W::AddDoubleClickBtnAction)
        .Method("RemoveDobleClickAction", &W::RemoveDobleClickAction)
        .Method("AddLongClickUpAction", &W::AddLongClickUpAction)
        .Method("RemoveAllActionByClickBtnExtension", &W::RemoveAllActionByClickBtnExtension)
        .Method("AddClickBtnRunAllAction", &W::AddClickBtnRunAllAction)
        .Method("GetTouchBox", &W::GetTouchBox)
        .Method("SetSliderValue", &W::SetSliderValue)
        .Method("SetMoveProgressBar", &W::SetMoveProgressBar)
        .Method("PlayProgressBarFullAnim", &W::PlayProgressBarFullAnim)
        .Method("SetHPSilderValue", &W::SetHPSilderValue)
        .Method("SetStarLevel",
                [](M& m, int id, uint32_t childHash, int level, std::optional<int> alignmentment) {
                    // A default argument is not part of a function pointer's type, so binding
                    // &W::SetStarLevel directly would make the last argument compulsory. The
                    // lambda takes it as optional and fills in 4, repeating the header's default;
                    // the two values have to change together. A script passing level 3 alone
                    // reaches SetStarLevel(m, id, childHash, 3, 4).
                    W::SetStarLevel(m, id, childHash, level, alignmentment.value_or(4));
                })
        .Method("SetItem", &W::SetItem)
        .Method("SetTabBarClickListener", &W::SetTabBarClickListener)
        .Method("SetTabBarIndex", &W::SetTabBarIndex)
        .Method("SwitchIcon", &W::SwitchIcon)
        .Method("SwitchFontMaterial", &W::SwitchFontMaterial)
        .Method("SwitchColor", &W::SwitchColor)
        .Method("SetHideAidValue", &W::SetHideAidValue)
        .Method("GetHideAidIsHide", &W::GetHideAidIsHide)
        .Method("SetSprite", &W::SetSprite)
        .Method("SetImageGray", &W::SetImageGray)
        .Method("ShowWeb", &W::ShowWeb)
        .Method("CloseWeb", &W::CloseWeb)
        .Method("IgnoreParentLayout", &W::IgnoreParentLayout)
        .Method("SetContentPositionFit", &W::SetContentPositionFit)
        .Method("PlayChildrenTweenObj", &W::PlayChildrenTweenObj)
        .Method("LoadRawImageRTAid", &W::LoadRawImageRTAid)
        .Method("RawImageLoadRenderer", &W::RawImageLoadRenderer)
        .Method("GetScrollGridList", &W::GetScrollGridList)
        .Method("AdaptToTransform", &W::AdaptToTransform);
}

}  // namespace QV::NR
