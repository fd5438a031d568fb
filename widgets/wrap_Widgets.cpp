#include "widgets/wrap_Widgets.h"

#include "binding/LuaEnv.h"

namespace QV::NR {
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
}  // namespace QV::NR

namespace QV {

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
}

}  // namespace QV
