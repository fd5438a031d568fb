// How scripts see the page child operations: methods of QV.NR.PageManager taking (id, childHash, ...);
// colours are 64-bit integers, vectors float arrays, transforms their nodes. A failing operation raises
// PageError's text.
#include <optional>
#include <string>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture.h"
#include "ui/page/PageManager.h"

namespace QV::NR {

// Adds the operations on a page's children to the class binder it receives, so they join whatever
// that binder already holds and scripts see a single class. It creates no binder and keeps no
// state; the caller's binder only has to stay alive for the duration of the call. Entries given as
// member function pointers take their script arguments from the C++ signature. The lambdas are
// there for calls that need another shape, such as a transform that has to cross as its node.
void WrapPageChildOperations(binding::ClassBinder<PageManager>& manager) {
    using M = PageManager;
    // GetColorInt is bound as a static function, so it needs no manager instance, unlike the
    // methods after it. The quoted names are what scripts call: renaming a C++ member leaves
    // scripts working as long as its string here stays the same.
    manager.StaticFunction("GetColorInt", &M::GetColorInt)
        .Method("IsChildExist", &M::IsChildExist)
        .Method("GetUiTransform",
                [](const M& m, int id, uint32_t childHash) -> engine::Node* {
                    // Transforms cross as their nodes.
                    engine::Transform* t = m.GetUiTransform(id, childHash);
                    // An absent transform is handed on as a null node; calling GetNode on it would
                    // dereference a null pointer.
                    return t != nullptr ? t->GetNode() : nullptr;
                })
        .Method("GetComponent",
                [](const M& m, int id, uint32_t childHash, const std::string& component) {
                    // Writing out the parameters fixes the script signature to page id, child hash
                    // and component name. As the lambda states no return type, the result is
                    // handed back by value.
                    return m.GetComponent(id, childHash, component);
                })
        .Method("DestroyChild", &M::DestroyChild)
        .Method("AddGameObject", &M::AddGameObject)
        .Method("WorldToLocal", &M::WorldToLocal)
        .Method("ForceRebuildLayout", &M::ForceRebuildLayout)
        .Method("SetScale", &M::SetScale)
        .Method("SetSizeDelta", &M::SetSizeDelta)
        .Method("SetSizeDeltaX", &M::SetSizeDeltaX)
        .Method("SetSizeDeltaY", &M::SetSizeDeltaY)
        .Method("SetColorText", &M::SetColorText)
        .Method("SetTextContent", &M::SetTextContent)
        .Method("SetMins", &M::SetMins)
        .Method("SetTextColor", &M::SetTextColor)
        .Method("GetText", &M::GetText)
        .Method("GetInputFieldText", &M::GetInputFieldText)
        .Method("SetInputFieldText", &M::SetInputFieldText)
        .Method("SetOnTextInputChanged", &M::SetOnTextInputChanged)
        .Method("SetButtonInteractable", &M::SetButtonInteractable)
        .Method("RemoveAllOnclickListener", &M::RemoveAllOnclickListener)
        .Method("SetInteractable", &M::SetInteractable)
        .Method("SetToggleValueChangedListener", &M::SetToggleValueChangedListener)
        .Method("SetToggleIsOn", &M::SetToggleIsOn)
        .Method("GetToggleIsOn", &M::GetToggleIsOn)
        .Method("SetAllToggleOff", &M::SetAllToggleOff)
        .Method("SetToggleAllowSwitchOff", &M::SetToggleAllowSwitchOff)
        .Method("SetSliderMaxValue", &M::SetSliderMaxValue)
        .Method("SetSliderValueChangedAction", &M::SetSliderValueChangedAction)
        .Method("ClearSliderValueChangedActions", &M::ClearSliderValueChangedActions)
        .Method("SetTexture", &M::SetTexture)
        .Method("SetRawImageTexture", &M::SetRawImageTexture)
        .Method("SetTextureColor", &M::SetTextureColor)
        .Method("SetSpriteAdjustSize", &M::SetSpriteAdjustSize)
        .Method("SetSpriteColor", &M::SetSpriteColor)
        .Method("SetFillAmount", &M::SetFillAmount)
        .Method("SetImagesGray", &M::SetImagesGray)
        .Method("SetTransformGray", &M::SetTransformGray)
        .Method("SetActive", &M::SetActive)
        .Method("SetActivity", &M::SetActivity)
        .Method("SetChildrenActivity", &M::SetChildrenActivity)
        .Method("SetCanvasGroupAlpha", &M::SetCanvasGroupAlpha)
        .Method("PlayParticale", &M::PlayParticale);
}

}  // namespace QV::NR
