/*
 * Gathers the widget wrappers behind one call, handing the same script environment to each in
 * turn. The wrappers are declared here by hand and defined elsewhere, as WrapUtils is in
 * wrap_Utils.cpp.
 */
#include "widgets/wrap_Widgets.h"

#include "binding/LuaEnv.h"

namespace QV::NR {
// Each declaration must match its definition's namespace and parameters; a mismatch compiles here
// and fails only at link time.
void WrapSwitchAids(binding::LuaEnv& env);
void WrapMultiLanguage(binding::LuaEnv& env);
void WrapTextAids(binding::LuaEnv& env);
void WrapTimelineBindingAid(binding::LuaEnv& env);
void WrapTween(binding::LuaEnv& env);
void WrapBars(binding::LuaEnv& env);
void WrapUI3D(binding::LuaEnv& env);
void WrapLayout(binding::LuaEnv& env);
void WrapEventData(binding::LuaEnv& env);
void WrapEventTriggerListener(binding::LuaEnv& env);
void WrapButtons(binding::LuaEnv& env);
void WrapDragHelpers(binding::LuaEnv& env);
void WrapUtils(binding::LuaEnv& env);
void WrapDisplay(binding::LuaEnv& env);
void WrapNav(binding::LuaEnv& env);
void WrapPageWidgetOperations(binding::LuaEnv& env);
}  // namespace QV::NR

namespace QV::WChat {
void WrapChat(binding::LuaEnv& env);
}  // namespace QV::WChat

namespace QV::UIFramework {
void WrapBulletChatView(binding::LuaEnv& env);
void WrapDownLoadImageFromUrl(binding::LuaEnv& env);
}  // namespace QV::UIFramework

namespace QV {

// Sits directly in QV, so the call below needs no namespace prefix.
void WrapQVInputField(binding::LuaEnv& env);

// A new wrapper needs both a declaration above and a call here. With the declaration alone the
// program still builds, but this function leaves its classes unregistered.
void RegisterWidgetsScriptClasses(binding::LuaEnv& env) {
    NR::WrapSwitchAids(env);
    NR::WrapMultiLanguage(env);
    NR::WrapTextAids(env);
    NR::WrapTimelineBindingAid(env);
    NR::WrapTween(env);
    NR::WrapBars(env);
    NR::WrapUI3D(env);
    NR::WrapLayout(env);
    NR::WrapEventData(env);
    NR::WrapEventTriggerListener(env);
    NR::WrapButtons(env);
    NR::WrapDragHelpers(env);
    WrapQVInputField(env);
    WChat::WrapChat(env);
    UIFramework::WrapBulletChatView(env);
    UIFramework::WrapDownLoadImageFromUrl(env);
    NR::WrapUtils(env);
    NR::WrapDisplay(env);
    NR::WrapNav(env);
    NR::WrapPageWidgetOperations(env);
}

}  // namespace QV
