// The script surface of platform/, in one list. Each Wrap function lives in the wrap_ file beside its class.
#include "platform/wrap_Platform.h"

#include "binding/LuaEnv.h"

namespace QVFramework::WebView {
// Declared in the namespace that holds its definition in wrap_QVWebView.cpp. If the two differed
// in namespace or parameters, this file would still compile and the build would fail at link time.
void WrapQVWebView(binding::LuaEnv& env);
}

namespace QV {

namespace NativeCore {
// These are declared by hand, with no header to check them, so each must match its definition's
// name, namespace and parameter exactly.
void WrapNativeErrorCode(binding::LuaEnv& env);
void WrapEventNativeHelper(binding::LuaEnv& env);
void WrapEventServiceCall(binding::LuaEnv& env);
void WrapEventServiceCallback(binding::LuaEnv& env);
void WrapQVGameActivityService(binding::LuaEnv& env);
void WrapDeviceUtility(binding::LuaEnv& env);
void WrapDeviceUtilityIOSNative(binding::LuaEnv& env);
void WrapQVGameActivityUtil(binding::LuaEnv& env);
void WrapQVGameActivityUtilNativeIOS(binding::LuaEnv& env);
void WrapQVGameFileUtils(binding::LuaEnv& env);
void WrapWsdk(binding::LuaEnv& env);
void WrapWLogin(binding::LuaEnv& env);
void WrapLoginUtil(binding::LuaEnv& env);
void WrapConfigurationBuilder(binding::LuaEnv& env);
void WrapWPay(binding::LuaEnv& env);
void WrapWPayListener(binding::LuaEnv& env);
void WrapThirdEvent(binding::LuaEnv& env);
void WrapChannelManagers(binding::LuaEnv& env);
void WrapQQGames(binding::LuaEnv& env);
}  // namespace NativeCore

// Passes the same environment to each Wrap function in turn. The registrations go into that
// environment, so the call is repeated for every new one. Adding a class takes two edits here: a
// declaration above and a call in this list.
void RegisterPlatformScriptClasses(binding::LuaEnv& env) {
    NativeCore::WrapNativeErrorCode(env);
    NativeCore::WrapEventNativeHelper(env);
    NativeCore::WrapEventServiceCall(env);
    NativeCore::WrapEventServiceCallback(env);
    NativeCore::WrapQVGameActivityService(env);
    NativeCore::WrapDeviceUtility(env);
    NativeCore::WrapDeviceUtilityIOSNative(env);
    NativeCore::WrapQVGameActivityUtil(env);
    NativeCore::WrapQVGameActivityUtilNativeIOS(env);
    NativeCore::WrapQVGameFileUtils(env);
    NativeCore::WrapWsdk(env);
    NativeCore::WrapWLogin(env);
    NativeCore::WrapLoginUtil(env);
    NativeCore::WrapConfigurationBuilder(env);
    NativeCore::WrapWPay(env);
    NativeCore::WrapWPayListener(env);
    NativeCore::WrapThirdEvent(env);
    NativeCore::WrapChannelManagers(env);
    NativeCore::WrapQQGames(env);
    // Qualified in full because this one lives outside QV, unlike the NativeCore functions.
    QVFramework::WebView::WrapQVWebView(env);
}

}  // namespace QV
