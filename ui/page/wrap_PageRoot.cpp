// How scripts see the page root: QV.NR.PageRoot.Instance, its object references (readable and writable)
// and every operation; vectors cross as float arrays, transforms as their nodes.
#include "ui/page/PageRoot.h"

#include <optional>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "ui/page/PointerEffectAid.h"

namespace QV::NR {

// Registers the pointer effect component and the page root as two script classes. Fields bound by
// member pointer give scripts direct access to the object references, while lambdas serve values
// that must be computed, copied or given a default. The page root is reached through a static
// Instance property, and its pointerEffectAid property leads on to the first class. Nothing is
// kept here: the state scripts see lives in the bound objects.
void WrapPageRoot(binding::LuaEnv& env) {
    // PlayingCount turns the size of playingList into an int, so scripts can read how many click
    // effects are queued without receiving the queue itself. After Clear it reads 0, even though
    // the effect objects may still exist.
    binding::ClassBinder<PointerEffectAid>(env, "QV.NR.PointerEffectAid")
        .Method("ShowLongPressEffect", &PointerEffectAid::ShowLongPressEffect)
        .Method("HideLongPressEffect", &PointerEffectAid::HideLongPressEffect)
        .Method("CreateClickEffect", &PointerEffectAid::CreateClickEffect)
        .Method("Clear", &PointerEffectAid::Clear)
        .Property("PlayingCount",
                  [](const PointerEffectAid& a) { return static_cast<int>(a.playingList.size()); });
    // Instance is a getter that runs at the time of reading, so scripts get the current page root
    // and not one captured during binding. The enum tables take their values from the C++
    // enumerators, so a changed number carries over by itself, but a new enumerator stays unknown
    // to scripts until it is added to its table. The root property is a getter without a setter,
    // unlike the fields bound by member pointer.
    binding::ClassBinder<PageRoot>(env, "QV.NR.PageRoot")
        .StaticProperty("Instance", [] { return PageRoot::Instance(); })
        .StaticProperty("hudLayerNames",
                        [] {
                            // Builds a new vector of strings at each read, so a change to the
                            // returned list does not reach hudLayerNames.
                            return std::vector<std::string>(PageRoot::hudLayerNames.begin(),
                                                            PageRoot::hudLayerNames.end());
                        })
        .Enum<PageRoot::LayerType>("LayerType", {{"normal", PageRoot::LayerType::normal},
                                                 {"fixedd", PageRoot::LayerType::fixedd},
                                                 {"popup", PageRoot::LayerType::popup},
                                                 {"shrink", PageRoot::LayerType::shrink}})
        .Enum<PageRoot::LayerTypeSort>("LayerTypeSort", {{"normalSort", PageRoot::LayerTypeSort::normalSort},
                                                         {"fixedSort", PageRoot::LayerTypeSort::fixedSort},
                                                         {"popupSort", PageRoot::LayerTypeSort::popupSort},
                                                         {"shrinkSort", PageRoot::LayerTypeSort::shrinkSort}})
        .Enum<PageRoot::LayerTypeZ>("LayerTypeZ", {{"normalZ", PageRoot::LayerTypeZ::normalZ},
                                                   {"fixedZ", PageRoot::LayerTypeZ::fixedZ},
                                                   {"popupZ", PageRoot::LayerTypeZ::popupZ},
                                                   {"shrinkZ", PageRoot::LayerTypeZ::shrinkZ}})
        .Property("hudRoot", &PageRoot::hudRoot)
        .Property("hudCanvasGroup", &PageRoot::hudCanvasGroup)
        .Property("fixedRoot", &PageRoot::fixedRoot)
        .Property("normalRoot", &PageRoot::normalRoot)
        .Property("popupRoot", &PageRoot::popupRoot)
        .Property("shrinkRoot", &PageRoot::shrinkRoot)
        .Property("uiCamera", &PageRoot::uiCamera)
        .Property("pointEffectRoot", &PageRoot::pointEffectRoot)
        .Property("pointerEffectAid", &PageRoot::pointerEffectAid)
        .Property("eventSystem", &PageRoot::eventSystem)
        .Property("Layers", &PageRoot::Layers)
        .Property("root", [](const PageRoot& r) { return r.GetNode(); })
        .Method("Init", &PageRoot::Init)
        .Method("AnchorPage", &PageRoot::AnchorPage)
        .Method("SetUICameraAsOverlay", &PageRoot::SetUICameraAsOverlay)
        .Method("SetUICameraAsBase", &PageRoot::SetUICameraAsBase)
        .Method("HideSceneCamera", &PageRoot::HideSceneCamera)
        .Method("ShowSceneCamera", &PageRoot::ShowSceneCamera)
        .Method("ResetSceneCamera", &PageRoot::ResetSceneCamera)
        .Method("SetHUDActive", &PageRoot::SetHUDActive)
        .Method("GetHUDLayer", &PageRoot::GetHUDLayer)
        .Method("WorldToHUD", &PageRoot::WorldToHUD)
        .Method("WorldToScreen", &PageRoot::WorldToScreen)
        .Method("ScreenToWorld", &PageRoot::ScreenToWorld)
        .Method("GetWorldToHUD", &PageRoot::GetWorldToHUD)
        .Method("GetWorldToScreen", &PageRoot::GetWorldToScreen)
        .Method("GetScreenToWorld", &PageRoot::GetScreenToWorld)
        .Method("InitPointerEffect", &PageRoot::InitPointerEffect)
        .Method("SetLongPressEffectActive",
                [](PageRoot& r, bool isShow, std::optional<float> duration) {
                    // A missing duration becomes 1. The value is passed on whatever isShow is, so
                    // a script can hide the effect with the flag alone.
                    r.SetLongPressEffectActive(isShow, duration.value_or(1.0f));
                })
        .Method("Destroy", &PageRoot::Destroy);
}

}  // namespace QV::NR
