/*
 * Connects the widgets to the engine and the frame layer in one call. It first reads the web view
 * host list from the package settings, the one step that can make it fail, and passes it to
 * ComponentUtils. It then gives LanguageManager a function that starts TextLocalization, registers
 * the component types under plain string names, and finally hands the frame hooks the function
 * that registers the script classes. No state is kept here; everything ends up in those other
 * classes.
 */
#include "widgets/InstallWidgets.h"

#include <utility>
#include <vector>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/PackageSettings.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "frame/base/FrameHooks.h"
#include "frame/presentation/LanguageManager.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/IconSwitchAid.h"
#include "widgets/aid/MultiLanguageAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"
#include "widgets/aid/TextAdaptiveAid.h"
#include "widgets/aid/TextFilterByteLength.h"
#include "widgets/aid/TextFilterCountFormat.h"
#include "widgets/aid/TextMaterialSwitchAid.h"
#include "widgets/aid/TimelineBindingAid.h"
#include "widgets/bar/HPLineDrawer.h"
#include "widgets/bar/HUDHPBar.h"
#include "widgets/bar/MoveProgressBar.h"
#include "widgets/bar/NRSlider.h"
#include "widgets/bar/SliderDivide.h"
#include "widgets/chat/BulletChatView.h"
#include "widgets/chat/EmojiFilter.h"
#include "widgets/chat/KbrRotate.h"
#include "widgets/display/CombineItemPrefab.h"
#include "widgets/display/DebugItem.h"
#include "widgets/display/RichLinkText.h"
#include "widgets/display/StarView.h"
#include "widgets/input/BlockClickArea.h"
#include "widgets/input/ButtomAnim.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/DragEventScrollRect.h"
#include "widgets/input/DragExchange.h"
#include "widgets/input/DragUI.h"
#include "widgets/input/EventTriggerListener.h"
#include "widgets/input/HoldButton.h"
#include "widgets/input/PassThroughButtons.h"
#include "widgets/input/TouchBox.h"
#include "widgets/layout/AdaptBackground.h"
#include "widgets/layout/AtlasReferences.h"
#include "widgets/layout/BackgroudSizeFitter.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/layout/CanvasScale.h"
#include "widgets/layout/HPLimitLineDrawer.h"
#include "widgets/layout/LayoutMarkers.h"
#include "widgets/layout/OnTransformDimensionChanged.h"
#include "widgets/layout/ScaleAids.h"
#include "widgets/layout/SizeAids.h"
#include "widgets/layout/TextBgFitter.h"
#include "widgets/nav/HorizontalNavigationBar.h"
#include "widgets/nav/NavigationBar.h"
#include "widgets/nav/TabBar.h"
#include "widgets/nav/TabBarSlider.h"
#include "widgets/nav/ToggleChange.h"
#include "widgets/support/TransformFinder.h"
#include "widgets/text/QVInputField.h"
#include "widgets/text/TextLocalization.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/ui3d/DisplayBox.h"
#include "widgets/ui3d/RenderTextrueAid.h"
#include "widgets/ui3d/RenderTextureCapture.h"
#include "widgets/ui3d/RenderTextureLoader.h"
#include "widgets/ui3d/ScreenShot.h"
#include "widgets/ui3d/UI3DRenderRoot.h"
#include "widgets/ui3d/UIEffect.h"
#include "widgets/utils/ComponentUtils.h"
#include "widgets/utils/ContentPositionFitter.h"
#include "widgets/wrap_Widgets.h"

namespace QV {

bool InstallWidgets(const engine::PackageSettings& settings, std::string* error) {
    std::vector<std::string> webViewHosts;
    // Reading comes before any other step, so a failure returns with no host list set, no
    // component registered and no hook added. The error pointer is only handed to the reader;
    // nothing else here writes to it.
    if (!settings.ReadStringList("ui.webViewHosts", webViewHosts, error)) return false;
    // The list is moved, so webViewHosts must not be read after this line.
    NR::ComponentUtils::SetWebViewHosts(std::move(webViewHosts));
    // LanguageManager receives a callable instead of using TextLocalization directly, so the frame
    // layer needs no knowledge of the widgets. The lambda captures nothing and can be kept beyond
    // this call without holding on to settings or error.
    LanguageManager::SetTextLocalizationInit(
        [](const std::vector<std::string>* languageConfig, LanguageManager::FontLoader loader) {
            // A null config selects the overload that takes the loader alone; otherwise the
            // pointer is passed on, even if the list is empty. Just one branch runs, so the loader
            // is moved once.
            if (languageConfig == nullptr)
                TextLocalization::Init(std::move(loader));
            else
                TextLocalization::Init(languageConfig, std::move(loader));
        });
    using engine::ComponentRegistry;
    // Each registration pairs a C++ type with a name written out by hand. The two are not tied
    // together: renaming a class leaves the string as it was, and whatever looks a component up by
    // name depends on the string. A new component needs its header above and a line here.
    ComponentRegistry::Register<NR::ColorSwitchAid>("ColorSwitchAid");
    ComponentRegistry::Register<NR::ColorGradientSwitchAid>("ColorGradientSwitchAid");
    ComponentRegistry::Register<NR::TextMaterialSwitchAid>("TextMaterialSwitchAid");
    ComponentRegistry::Register<NR::IconSwitchAid>("IconSwitchAid");
    ComponentRegistry::Register<NR::MultiLanguageAid>("MultiLanguageAid");
    ComponentRegistry::Register<NR::MultiLanguageSwitchAid>("MultiLanguageSwitchAid");
    ComponentRegistry::Register<NR::TextAdaptiveAid>("TextAdaptiveAid");
    ComponentRegistry::Register<NR::TextFilterByteLength>("TextFilterByteLength");
    ComponentRegistry::Register<NR::TextFilterCountFormat>("TextFilterCountFormat");
    ComponentRegistry::Register<NR::TimelineBindingAid>("TimelineBindingAid");
    ComponentRegistry::Register<NR::TweenObject>("TweenObject");
    ComponentRegistry::Register<NR::UI3DRenderRoot>("UI3DRenderRoot");
    ComponentRegistry::Register<NR::UIEffect>("UIEffect");
    // The string repeats the class name letter for letter, as elsewhere in this list, so a lookup
    // has to use the same spelling.
    ComponentRegistry::Register<NR::RenderTextrueAid>("RenderTextrueAid");
    ComponentRegistry::Register<NR::RenderTextureCapture>("RenderTextureCapture");
    ComponentRegistry::Register<NR::RenderTextureLoader>("RenderTextureLoader");
    ComponentRegistry::Register<NR::DisplayBox>("DisplayBox");
    // Types written without a qualifier, such as this one, are found from namespace QV rather than
    // NR. The registered names carry no namespace, so two classes with the same short name in
    // different namespaces would ask for the same string.
    ComponentRegistry::Register<ScreenShot>("ScreenShot");
    ComponentRegistry::Register<NR::CanvasHideAid>("CanvasHideAid");
    ComponentRegistry::Register<NR::CanvasScale>("CanvasScale");
    ComponentRegistry::Register<NR::SceneClickArea>("SceneClickArea");
    ComponentRegistry::Register<NR::AdaptBackground>("AdaptBackground");
    ComponentRegistry::Register<NR::AtlasReferences>("AtlasReferences");
    ComponentRegistry::Register<NR::CustomItemLuaMaker>("CustomItemLuaMaker");
    // The inner scope is dropped from the name as well: SafeArea does not appear in the string.
    ComponentRegistry::Register<NR::SafeArea::IgnoreSafeArea>("IgnoreSafeArea");
    ComponentRegistry::Register<UIFramework::OnTransformDimensionChanged>("OnTransformDimensionChanged");
    ComponentRegistry::Register<UIFramework::BulletChatView>("BulletChatView");
    ComponentRegistry::Register<WChat::Support::KbrRotate>("KbrRotate");
    ComponentRegistry::Register<UIFramework::BackgroudSizeFitter>("BackgroudSizeFitter");
    // This type and the three after it have no header of their own name in the include list; they
    // come in through headers that hold several components, so removing an include can break more
    // than the class it is named after.
    ComponentRegistry::Register<ScaleMatchWH>("ScaleMatchWH");
    ComponentRegistry::Register<ScalePosition>("ScalePosition");
    ComponentRegistry::Register<ScrollRectWidthFit>("ScrollRectWidthFit");
    ComponentRegistry::Register<StarSizeModify>("StarSizeModify");
    ComponentRegistry::Register<TextBgFitter>("TextBgFitter");
    ComponentRegistry::Register<HPLimitLineDrawer>("HPLimitLineDrawer");
    ComponentRegistry::Register<NR::MoveProgressBar>("MoveProgressBar");
    ComponentRegistry::Register<NR::HUDHPBar>("HUDHPBar");
    // HUDSkill, like ImageMaskSliderExpand below, also shares a header with another widget.
    ComponentRegistry::Register<NR::HUDSkill>("HUDSkill");
    ComponentRegistry::Register<HPLineDrawer>("HPLineDrawer");
    ComponentRegistry::Register<NR::SliderDivide>("SliderDivide");
    ComponentRegistry::Register<NR::NRSlider>("NRSlider");
    ComponentRegistry::Register<NR::ImageMaskSliderExpand>("ImageMaskSliderExpand");
    ComponentRegistry::Register<NR::EventTriggerListener>("EventTriggerListener");
    ComponentRegistry::Register<NR::CustomButton>("CustomButton");
    ComponentRegistry::Register<NR::EngineDragCustomButton>("EngineDragCustomButton");
    // The scope and the type have the same name, so it is written twice in the type and once in
    // the string.
    ComponentRegistry::Register<UI::Components::ClickRect::ClickRect>("ClickRect");
    ComponentRegistry::Register<NR::ClickButtonExtension>("ClickButtonExtension");
    // The click, drag and drop helpers that work in pairs or groups are registered one by one.
    // Registering ClickButtonExtension does not bring in its companions, and the same goes for
    // DragExchange and DragExchangeManager.
    ComponentRegistry::Register<NR::ClickButtonPassEventHandler>("ClickButtonPassEventHandler");
    ComponentRegistry::Register<NR::ClickButtonRunAllAction>("ClickButtonRunAllAction");
    ComponentRegistry::Register<NR::GuideButton>("GuideButton");
    ComponentRegistry::Register<NR::DragEventScrollRect>("DragEventScrollRect");
    ComponentRegistry::Register<NR::DragExchange>("DragExchange");
    ComponentRegistry::Register<NR::DragExchangeManager>("DragExchangeManager");
    ComponentRegistry::Register<NR::DragUI>("DragUI");
    ComponentRegistry::Register<NR::DropBox>("DropBox");
    ComponentRegistry::Register<NR::TouchBox>("TouchBox");
    ComponentRegistry::Register<UIFramework::HoldButton>("HoldButton");
    // A separate type from EventTriggerListener above, in another namespace and under its own
    // string.
    ComponentRegistry::Register<UIFramework::DragEventTriggerListener>("DragEventTriggerListener");
    ComponentRegistry::Register<NR::BlockClickArea>("BlockClickArea");
    ComponentRegistry::Register<NR::ButtomAnim>("ButtomAnim");
    ComponentRegistry::Register<WChat::EmojiFilterRegister>("EmojiFilterRegister");
    ComponentRegistry::Register<QVInputField>("QVInputField");
    ComponentRegistry::Register<NR::ContentPositionFitter>("ContentPositionFitter");
    ComponentRegistry::Register<NR::TransformFinder>("TransformFinder");
    ComponentRegistry::Register<NR::StarView>("StarView");
    ComponentRegistry::Register<NR::CombineItemPrefab>("CombineItemPrefab");
    ComponentRegistry::Register<NR::DebugItem>("DebugItem");
    ComponentRegistry::Register<NR::RichLinkText>("RichLinkText");
    // A bar and its label or child are separate components, so each needs its own name:
    // NavigationBar with NavigationLabel, TabBar with TabBarChild.
    ComponentRegistry::Register<NR::NavigationBar>("NavigationBar");
    ComponentRegistry::Register<NR::NavigationLabel>("NavigationLabel");
    ComponentRegistry::Register<NR::HorizontalNavigationBar>("HorizontalNavigationBar");
    ComponentRegistry::Register<NR::HorizontalNavigationLable>("HorizontalNavigationLable");
    ComponentRegistry::Register<NR::TabBar>("TabBar");
    ComponentRegistry::Register<NR::TabBarChild>("TabBarChild");
    ComponentRegistry::Register<NR::TabBarSlider>("TabBarSlider");
    ComponentRegistry::Register<NR::ToggleChange>("ToggleChange");
    // No LuaEnv is at hand here, so the function's address is handed over instead of being called.
    // It goes to the hooks object that is current at this moment, so replacing that object has to
    // happen before InstallWidgets, not after.
    FrameHooks::Current().AddScriptClasses(&RegisterWidgetsScriptClasses);
    // True means the host list was read and the steps after it were carried out; the registrations
    // give back no result that is looked at here.
    return true;
}

}  // namespace QV
