// How scripts see the component utilities, the content position fitter and the attach-point finder.
#include <optional>
#include <string>

#include "assets/preload/ResourcePrealoder.h"
#include "binding/ClassBinder.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/RichText.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/input/CustomButton.h"
#include "widgets/support/TransformFinder.h"
#include "widgets/utils/ComponentUtils.h"
#include "widgets/utils/ContentPositionFitter.h"

namespace QV::NR {

// Registers three classes in env, one binder each. The quoted names are what scripts look up, so
// they must keep their exact spelling, "WorldToUIPostion" and "m_DefalutPositon" included;
// renaming a C++ member does not rename its script entry, and changing a string breaks the scripts
// that use it.
void WrapUtils(binding::LuaEnv& env) {
    using C = ComponentUtils;
    // Functions whose parameters can be taken as they stand are bound by pointer. Lambdas stand in
    // where the C++ side has default arguments, which a function pointer does not carry, or takes
    // a string_view, which needs a string to own the characters. IsNull and IsNULL share one
    // function, as do IgnoreParentLayout and SetLayoutIgnore, so a change to either function
    // reaches both names. SetWebViewHosts and SetGridInfoFinder have no entry in this table.
    binding::ClassBinder<C>(env, "QV.NR.ComponentUtils")
        .StaticFunction("ShowWeb", &C::ShowWeb)
        .StaticFunction("CloseWeb", &C::CloseWeb)
        .StaticFunction("SetSprite", &C::SetSprite)
        .StaticFunction("GetSpriteFromPreload", &C::GetSpriteFromPreload)
        .StaticFunction("SetImageGray", &C::SetImageGray)
        .StaticFunction("SetTransformGray", &C::SetTransformGray)
        .StaticFunction("SetOnclickListener", &C::SetOnclickListener)
        .StaticFunction("ClearOnclickListener", &C::ClearOnclickListener)
        .StaticFunction("AddOnClickActionByClickBtnExtension", &C::AddOnClickActionByClickBtnExtension)
        .StaticFunction("RemoveAllActionByClickBtnExtension", &C::RemoveAllActionByClickBtnExtension)
        .StaticFunction("AddLongClickBtnAction", &C::AddLongClickBtnAction)
        .StaticFunction("AddLongClickUpAction", &C::AddLongClickUpAction)
        .StaticFunction("GetCustomButton", &C::GetCustomButton)
        .StaticFunction("SetButtonInteractable", &C::SetButtonInteractable)
        .StaticFunction("AddComponent",
                        [](engine::Node* go, std::string type) { return C::AddComponent(go, type); })
        .StaticFunction("GetComponent",
                        [](engine::Node* go, std::string type) { return C::GetComponent(go, type); })
        .StaticFunction("GetGridInfoInChildren", &C::GetGridInfoInChildren)
        .StaticFunction("GetTransformFinder", &C::GetTransformFinder)
        .StaticFunction("GetTransformFromTransformFinder", &C::GetTransformFromTransformFinder)
        .StaticFunction("IsNull", &C::IsNull)
        .StaticFunction("IsNULL", &C::IsNull)
        .StaticFunction("SetToggle", &C::SetToggle)
        .StaticFunction("SetSliderValue", &C::SetSliderValue)
        .StaticFunction("SetAlpha", &C::SetAlpha)
        .StaticFunction("SetActive", &C::SetActive)
        .StaticFunction("SetActivity", &C::SetActivity)
        .StaticFunction("GetColorInt", &C::GetColorInt)
        .StaticFunction("SetTextColor", &C::SetTextColor)
        .StaticFunction("SetTextSize", &C::SetTextSize)
        .StaticFunction("SetTextContent", &C::SetTextContent)
        .StaticFunction("SwitchTextColorGradient", &C::SwitchTextColorGradient)
        .StaticFunction("SwitchTextMaterial", &C::SwitchTextMaterial)
        .StaticFunction("SwitchColor", &C::SwitchColor)
        .StaticFunction("IgnoreParentLayout", &C::IgnoreParentLayout)
        .StaticFunction("SetLayoutIgnore", &C::IgnoreParentLayout)
        .StaticFunction("ModifyLayoutGroupSpacing", &C::ModifyLayoutGroupSpacing)
        .StaticFunction("SetAnchoredPosition", &C::SetAnchoredPosition)
        .StaticFunction("AddAnchoredPosition", &C::AddAnchoredPosition)
        .StaticFunction(
            "SetScale",
            [](engine::Node* go, std::optional<float> x, std::optional<float> y, std::optional<float> z) {
                // A missing axis becomes 1, not the object's present scale: x = 2 alone gives (2,
                // 1, 1), even if y was 3 before. These fallbacks repeat the defaults in
                // ComponentUtils.h and must change with them.
                C::SetScale(go, x.value_or(1.0f), y.value_or(1.0f), z.value_or(1.0f));
            })
        .StaticFunction("ForceRebuildLayout", &C::ForceRebuildLayout)
        .StaticFunction("PlayAnim",
                        [](engine::Animator* animator, const std::string& animName, std::optional<int> layer,
                           std::optional<float> normalized) {
                            // Layer and start time fall back separately: layer 1 without a time
                            // plays from 0.0 on layer 1. The values repeat the header's defaults,
                            // so keep both places equal.
                            C::PlayAnim(animator, animName, layer.value_or(0), normalized.value_or(0.0f));
                        })
        .StaticFunction("GetAnimatorAnimationClipLength",
                        [](engine::Animator* animator, std::string name) {
                            // The by-value name owns the characters that the string_view parameter
                            // points at, and it lives until the call returns.
                            return C::GetAnimatorAnimationClipLength(animator, name);
                        })
        .StaticFunction("CreateMoveAnimation", &C::CreateMoveAnimation)
        .StaticFunction("ChangeTimeLineBind",
                        [](engine::Node* go, std::string trackName, engine::Object* overrideObject) {
                            // As above, trackName must outlive the call because ChangeTimeLineBind
                            // sees only a view of it.
                            C::ChangeTimeLineBind(go, trackName, overrideObject);
                        })
        .StaticFunction("WorldToUIPostion", &C::WorldToUIPostion);

    // The fields are bound directly, so a script's change is picked up by the next OnUpdate with
    // no setter in between. FitRoot lets a script fit at once to a root it passes, without storing
    // it; if m_FittingRoot is set, the next update fits to that one again. Writing
    // m_DefalutPositon moves the place the object returns to when both axes are off.
    binding::ClassBinder<ContentPositionFitter>(env, "QV.NR.ContentPositionFitter")
        .Property("m_Horizontal", &ContentPositionFitter::m_Horizontal)
        .Property("m_Vertical", &ContentPositionFitter::m_Vertical)
        .Property("m_Inverse", &ContentPositionFitter::m_Inverse)
        .Property("m_FittingRoot", &ContentPositionFitter::m_FittingRoot)
        .Property("m_DefalutPositon", &ContentPositionFitter::m_DefalutPositon)
        .Method("FitRoot", &ContentPositionFitter::FitRoot);

    // GetTransformFinder above hands scripts a TransformFinder, and this binding gives them its
    // members to work with. For a single lookup by index, GetTransformFromTransformFinder takes
    // the node directly.
    binding::ClassBinder<TransformFinder>(env, "QV.NR.TransformFinder")
        .Property("autoFind", &TransformFinder::autoFind)
        .Property("autoFindPrefix", &TransformFinder::autoFindPrefix)
        .Property("Results", &TransformFinder::Results)
        .Method("GetTransform", &TransformFinder::GetTransform);
}

}  // namespace QV::NR
