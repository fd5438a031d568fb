// How scripts see the layout, canvas and safe-area aids, in the namespaces scripts name them by. Callbacks
// taking a rectangle take its node; vectors cross as float arrays.
#include <functional>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "widgets/layout/AdaptBackground.h"
#include "widgets/layout/AtlasReferences.h"
#include "widgets/layout/BackgroudSizeFitter.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/layout/CanvasScale.h"
#include "widgets/layout/FunctionUtil.h"
#include "widgets/layout/HPLimitLineDrawer.h"
#include "widgets/layout/LayoutMarkers.h"
#include "widgets/layout/OnTransformDimensionChanged.h"
#include "widgets/layout/ScaleAids.h"
#include "widgets/layout/SizeAids.h"
#include "widgets/layout/TextBgFitter.h"
#include "widgets/ui3d/UIEffect.h"

namespace QV::NR {

// Each string given to a binder is the name scripts look the class or member up by, so a C++
// member can be renamed without touching scripts as long as its string stays. A member pointer
// here must name a single function: an overload would make its address ambiguous.
void WrapLayout(binding::LuaEnv& env) {
    binding::ClassBinder<CanvasHideAid>(env, "QV.NR.CanvasHideAid")
        .Property("isHide", &CanvasHideAid::isHide)
        .Property("canvasGroup", &CanvasHideAid::canvasGroup)
        .Property("uiEffects", &CanvasHideAid::uiEffects)
        .Method("Awake", &CanvasHideAid::Awake)
        .Method("Show", &CanvasHideAid::Show)
        .Method("Hide", &CanvasHideAid::Hide)
        .Method("GetIsHid", &CanvasHideAid::GetIsHid);

    binding::ClassBinder<CanvasScale>(env, "QV.NR.CanvasScale")
        .Property("canvasScaler", &CanvasScale::canvasScaler)
        .Property("initWidth", &CanvasScale::initWidth)
        .Property("initHeight", &CanvasScale::initHeight);

    binding::ClassBinder<SceneClickArea>(env, "QV.NR.SceneClickArea")
        .Property("clickAreaType", &SceneClickArea::clickAreaType);

    binding::ClassBinder<AdaptBackground>(env, "QV.NR.AdaptBackground")
        .Property("dock", &AdaptBackground::dock)
        .Property("background", &AdaptBackground::background)
        .Property("screenSize", &AdaptBackground::screenSize)
        .Method("Init", &AdaptBackground::Init)
        .Method("Adapt", &AdaptBackground::Adapt);

    // The lambda takes the name as its own string and hands it on, so the binder sees a plain
    // by-value signature whatever GetSprite declares for its parameter.
    binding::ClassBinder<AtlasReferences>(env, "QV.NR.AtlasReferences")
        .Property("spriteNames", &AtlasReferences::spriteNames)
        .Property("sprites", &AtlasReferences::sprites)
        .Method("GetSprite", [](const AtlasReferences& a, std::string name) { return a.GetSprite(name); });

    binding::ClassBinder<CustomItemLuaMaker>(env, "QV.NR.CustomItemLuaMaker")
        .Property("LuaChildren", &CustomItemLuaMaker::LuaChildren)
        .Property("ClassName", &CustomItemLuaMaker::ClassName)
        .Method("Find", &CustomItemLuaMaker::Find)
        .Method("FindGameObject", &CustomItemLuaMaker::FindGameObject);

    // Scripts can create this one themselves from a node. The argument types are spelled out
    // because C++ has no pointer to a constructor to deduce them from.
    binding::ClassBinder<LuaChildrenComponents>(env, "QV.NR.LuaChildrenComponents")
        .Constructor<engine::Node*>()
        .Property("child", &LuaChildrenComponents::child)
        .Property("types", &LuaChildrenComponents::types)
        .Property("flags", &LuaChildrenComponents::flags);

    // Scripts build this from a name and a sprite pointer, in that order.
    binding::ClassBinder<SingleSprite>(env, "QV.NR.SingleSprite")
        .Constructor<std::string, engine::Sprite*>()
        .Property("name", &SingleSprite::name)
        .Property("sprite", &SingleSprite::sprite);

    // These need no instance, so they are bound as static functions; FindChildRecursion goes
    // through a lambda to take its name by value.
    binding::ClassBinder<FunctionUtil>(env, "QV.NR.FunctionUtil")
        .StaticFunction("Reset", &FunctionUtil::Reset)
        .StaticFunction("ResetLocal", &FunctionUtil::ResetLocal)
        .StaticFunction("FindChildRecursion", [](engine::Node* t, std::string name) {
            return FunctionUtil::FindChildRecursion(t, name);
        });

    // With no members bound, this just makes the type known to scripts under its nested name.
    binding::ClassBinder<SafeArea::IgnoreSafeArea>(env, "QV.NR.SafeArea.IgnoreSafeArea");

    using QV::UIFramework::BackgroudSizeFitter;
    using QV::UIFramework::OnTransformDimensionChanged;
    // This class and the next live in QV::UIFramework, and their script names follow that
    // namespace, not QV.NR. The using declarations shorten the C++ side alone.
    binding::ClassBinder<OnTransformDimensionChanged>(env, "QV.UIFramework.OnTransformDimensionChanged")
        .Property("OnSizeChanged", &OnTransformDimensionChanged::OnSizeChanged)
        .Property("OnSizeChangedRect", &OnTransformDimensionChanged::OnSizeChangedRect);

    // The spelling Backgroud is part of the script name, so changing the string would break
    // scripts that look the class up by it.
    binding::ClassBinder<BackgroudSizeFitter>(env, "QV.UIFramework.BackgroudSizeFitter")
        .Property("left", &BackgroudSizeFitter::left)
        .Property("right", &BackgroudSizeFitter::right)
        .Property("horizontal", &BackgroudSizeFitter::horizontal)
        .Property("originalSizeDelta", &BackgroudSizeFitter::originalSizeDelta)
        .Property("sizeChanged", &BackgroudSizeFitter::sizeChanged)
        .Property("sizeDirty", &BackgroudSizeFitter::sizeDirty);

    // The script name has no prefix because the class sits outside any namespace. UpdateScale lets
    // a script refresh the scale at once instead of waiting for the next late step.
    binding::ClassBinder<ScaleMatchWH>(env, "ScaleMatchWH").Method("UpdateScale", &ScaleMatchWH::UpdateScale);
    // isActive starts false, so the position stays untouched until it is turned on; a new hvWeight
    // then shows at the next update.
    binding::ClassBinder<ScalePosition>(env, "ScalePosition")
        .Property("isActive", &ScalePosition::isActive)
        .Property("hvWeight", &ScalePosition::hvWeight);
    // The fit is computed in OnStart, so values written later do not resize anything by
    // themselves. OnCreate overwrites m_PixelPerUnitMultiplier when the node has an image.
    binding::ClassBinder<ScrollRectWidthFit>(env, "ScrollRectWidthFit")
        .Property("m_Scroll", &ScrollRectWidthFit::m_Scroll)
        .Property("m_GridSize", &ScrollRectWidthFit::m_GridSize)
        .Property("m_PixelPerUnitMultiplier", &ScrollRectWidthFit::m_PixelPerUnitMultiplier);
    // Writing these fields does not resize the cells by itself: OnEnable reads them, so the new
    // cell size appears the next time the component is enabled.
    binding::ClassBinder<StarSizeModify>(env, "StarSizeModify")
        .Property("controlType", &StarSizeModify::controlType)
        .Property("size", &StarSizeModify::size)
        .Property("gridLayout", &StarSizeModify::gridLayout);
    // Setting length to something other than the current count, such as -1, makes the next Check
    // report the width again for unchanged text. AddOnValueChanged keeps one listener: a second
    // call replaces the first.
    binding::ClassBinder<TextBgFitter>(env, "TextBgFitter")
        .Property("tmp", &TextBgFitter::tmp)
        .Property("length", &TextBgFitter::length)
        .Method("AddOnValueChanged", &TextBgFitter::AddOnValueChanged);
    // m_Instance gets a getter and no setter. The lambda wraps the raw pointer in a Ref, so
    // scripts receive an engine reference to the material and not the member that holds it.
    binding::ClassBinder<HPLimitLineDrawer>(env, "HPLimitLineDrawer")
        .Property("m_Material", &HPLimitLineDrawer::m_Material)
        .Property(
            "m_Instance",
            [](const HPLimitLineDrawer& d) { return engine::Ref<engine::Material>(d.m_Instance.get()); })
        .Method("SetSepLine", &HPLimitLineDrawer::SetSepLine)
        .Method("SetDotLine", &HPLimitLineDrawer::SetDotLine);
}

}  // namespace QV::NR
