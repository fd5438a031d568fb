/*
 * Makes the UI library known to the rest of the program: it installs the page manager in the
 * facade, registers the UI component classes under string names, and gives the frame hooks a
 * script class registrar and a way to find the page root. The registrations build no component
 * here. The hooks are stored as functions and do their work when they are called.
 */
#include "ui/InstallUi.h"

#include "engine/content/ComponentRegistry.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "ui/list/LayoutGroupElementManageAid.h"
#include "ui/list/LoopDropDownExample.h"
#include "ui/list/LoopDropDownList.h"
#include "ui/list/LoopScrollView.h"
#include "ui/list/ScrollGridList.h"
#include "ui/page/PageManager.h"
#include "ui/page/PageRoot.h"
#include "ui/page/PageScript.h"
#include "ui/page/PointerEffectAid.h"
#include "ui/scroll/ExpandTipsCircularScrollView.h"
#include "ui/scroll/FlipPageCircularScrollView.h"
#include "ui/scroll/GroupExpandCircularScrollView.h"
#include "ui/scroll/UICircularScrollView.h"
#include "ui/sorting/CanvasSortingGroup.h"
#include "ui/sorting/CanvasSortingOrderModifier.h"
#include "ui/sorting/MultiTransformAdapter.h"
#include "ui/sorting/RendererSortingOrderModifier.h"
#include "ui/sorting/SoringOrderGroup.h"
#include "ui/sorting/UISortingGroupModifier.h"
#include "ui/wrap_Ui.h"

namespace QV {

bool InstallUi(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    QVFacade::Install<NR::PageManager>();
    // Each name passed to Register is the class name without its namespace. The compiler does not
    // tie the two together, so renaming a class leaves its registered name as it was until the
    // string is edited too.
    engine::ComponentRegistry::Register<NR::PageRoot>("PageRoot");
    engine::ComponentRegistry::Register<NR::PageScript>("PageScript");
    engine::ComponentRegistry::Register<NR::PageProxy>("PageProxy");
    engine::ComponentRegistry::Register<NR::PointerEffectAid>("PointerEffectAid");
    // The spelling of this name matches the class, so both have to change together.
    engine::ComponentRegistry::Register<UIFramework::SoringOrderGroup>("SoringOrderGroup");
    engine::ComponentRegistry::Register<UIFramework::RendererSortingOrderModifier>(
        "RendererSortingOrderModifier");
    engine::ComponentRegistry::Register<UIFramework::CanvasSortingOrderModifier>(
        "CanvasSortingOrderModifier");
    engine::ComponentRegistry::Register<UISortingGroup::CanvasSortingGroup>("CanvasSortingGroup");
    engine::ComponentRegistry::Register<UISortingGroup::UISortingGroupModifier>("UISortingGroupModifier");
    engine::ComponentRegistry::Register<MultiTransformAdapter>("MultiTransformAdapter");
    engine::ComponentRegistry::Register<UIFramework::UICircularScrollView>("UICircularScrollView");
    engine::ComponentRegistry::Register<UIFramework::ExpandTipsCircularScrollView>(
        "ExpandTipsCircularScrollView");
    engine::ComponentRegistry::Register<UIFramework::FlipPageCircularScrollView>(
        "FlipPageCircularScrollView");
    engine::ComponentRegistry::Register<UIFramework::GroupExpandCircularScrollView>(
        "GroupExpandCircularScrollView");
    engine::ComponentRegistry::Register<UIFramework::LoopScrollView>("LoopScrollView");
    engine::ComponentRegistry::Register<UIFramework::ListView>("ListView");
    engine::ComponentRegistry::Register<UIFramework::ScrollGridList>("ScrollGridList");
    engine::ComponentRegistry::Register<UIFramework::LoopDropDownList>("LoopDropDownList");
    engine::ComponentRegistry::Register<UIFramework::LoopDropDownContent>("LoopDropDownContent");
    engine::ComponentRegistry::Register<UIFramework::LoopDropDownItem>("LoopDropDownItem");
    engine::ComponentRegistry::Register<UIFramework::LayoutGroupElementManageAid>(
        "LayoutGroupElementManageAid");
    engine::ComponentRegistry::Register<UIFramework::LoopDropDownExample>("LoopDropDownExample");
    // Just the function's address is handed over; nothing is called on this line.
    FrameHooks::Current().AddScriptClasses(&RegisterUiScriptClasses);
    // The lambda captures nothing and asks for the page root on each call, so it can be installed
    // before a page root exists and still finds one made later. Without a page root it gives null,
    // which callers have to expect.
    FrameHooks::Current().pageRoot = []() -> engine::RectTransform* {
        NR::PageRoot* pageRoot = NR::PageRoot::Instance();
        return pageRoot != nullptr ? pageRoot->root : nullptr;
    };
    // No step here reports failure, so the result is true and error is left untouched.
    return true;
}

}  // namespace QV
