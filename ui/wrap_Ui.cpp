/*
 * Adds the script bindings of the ui classes to one LuaEnv by calling a wrap function for each
 * group of classes.
 */
#include "ui/wrap_Ui.h"

#include "binding/LuaEnv.h"

namespace QV::NR {
// These declarations stand in for headers, so each signature and namespace must match its
// definition or the link fails.
void WrapPageRoot(binding::LuaEnv& env);
void WrapPageScript(binding::LuaEnv& env);
void WrapPageManager(binding::LuaEnv& env);
}  // namespace QV::NR
namespace QV::UIFramework {
void WrapSoringOrderGroup(binding::LuaEnv& env);
void WrapUICircularScrollView(binding::LuaEnv& env);
void WrapLoopScrollView(binding::LuaEnv& env);
void WrapScrollGridList(binding::LuaEnv& env);
void WrapLoopDropDownList(binding::LuaEnv& env);
void WrapMenuManager(binding::LuaEnv& env);
}  // namespace QV::UIFramework
namespace QV::UISortingGroup {
void WrapCanvasSortingGroup(binding::LuaEnv& env);
}
// Declared outside any namespace, which is why the call below is written with a leading ::.
void WrapMultiTransformAdapter(binding::LuaEnv& env);

namespace QV {

void RegisterUiScriptClasses(binding::LuaEnv& env) {
    NR::WrapPageRoot(env);
    NR::WrapPageScript(env);
    NR::WrapPageManager(env);
    UIFramework::WrapSoringOrderGroup(env);
    UISortingGroup::WrapCanvasSortingGroup(env);
    ::WrapMultiTransformAdapter(env);
    UIFramework::WrapUICircularScrollView(env);
    UIFramework::WrapLoopScrollView(env);
    UIFramework::WrapScrollGridList(env);
    UIFramework::WrapLoopDropDownList(env);
    UIFramework::WrapMenuManager(env);
}

}  // namespace QV
