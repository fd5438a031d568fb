// How scripts see the activity utilities: QV.NativeCore.QVGameActivityUtil. The listener events are for
// client code and stay with C++.
#include "platform/device/QVGameActivityUtil.h"

#include <string>

#include <optional>

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

// Exposes the constants and the functions of QVGameActivityUtil to one script environment.
// Constants are given as getters only, so this binding offers scripts no way to assign them. The
// listener events are left out on purpose: a script that needs one has to be reached through other
// C++ code.
void WrapQVGameActivityUtil(binding::LuaEnv& env) {
    using U = QVGameActivityUtil;
    // The text keys are turned into std::string on each read, while the ids and IOS_ATT_Request
    // are returned by value as they are. Because a getter reads the C++ constant when asked, a
    // changed constant needs no change here. A renamed one needs only its lambda edited, with the
    // quoted script name left alone.
    binding::ClassBinder<U>(env, "QV.NativeCore.QVGameActivityUtil")
        .StaticProperty("OnShowNativeExitWindow_KEY",
                        [] { return std::string(U::OnShowNativeExitWindow_KEY); })
        .StaticProperty("OnNativeCloseSocial_Key", [] { return std::string(U::OnNativeCloseSocial_Key); })
        .StaticProperty("OnNativeHasSocialNews_Key", [] { return std::string(U::OnNativeHasSocialNews_Key); })
        .StaticProperty("OnNativeCloseCustomer_KEY", [] { return std::string(U::OnNativeCloseCustomer_KEY); })
        .StaticProperty("OnNativeHasCustomerNews_KEY",
                        [] { return std::string(U::OnNativeHasCustomerNews_KEY); })
        .StaticProperty("PluginId", [] { return U::PluginId; })
        .StaticProperty("SocialPluginId", [] { return U::SocialPluginId; })
        .StaticProperty("CustomerPluginId", [] { return U::CustomerPluginId; })
        .StaticProperty("IOS_ATT_Request", [] { return U::IOS_ATT_Request; })
        .StaticFunction("WskdOpenCustomer", &U::WskdOpenCustomer)
        .StaticFunction("OpenCustomerService", &U::OpenCustomerService)
        .StaticFunction("InitCustomerService", &U::InitCustomerService)
        .StaticFunction("InitSocial", &U::InitSocial)
        .StaticFunction("OpenSocial", &U::OpenSocial)
        .StaticFunction("CheckSocialHasNews", &U::CheckSocialHasNews)
        .StaticFunction("OnNativeSocialHasNews", &U::OnNativeSocialHasNews)
        .StaticFunction("WsdkNativeCloseSocial", &U::WsdkNativeCloseSocial)
        .StaticFunction("OnNativeHasCustomerNews", &U::OnNativeHasCustomerNews)
        .StaticFunction("OnNativeCloseCustomer", &U::OnNativeCloseCustomer)
        .StaticFunction("RequestIOSAtt", &U::RequestIOSAtt)
        .StaticFunction("OnNativeRequestIOSAttComplete", &U::OnNativeRequestIOSAttComplete)
        .StaticFunction("ConfirmHasExitDialog", &U::ConfirmHasExitDialog)
        .StaticFunction("ShowExitDialog", &U::ShowExitDialog)
        .StaticFunction("ExitSuccess", &U::ExitSuccess)
        .StaticFunction("ShowToast", &U::ShowToast)
        .StaticFunction("ShowAlertView", &U::ShowAlertView)
        .StaticFunction("MainThrowable", &U::MainThrowable)
        .StaticFunction("VerifyString",
                        [](const std::optional<std::string>& source, const std::string& defaultValue) {
                            // An absent source is handed on as empty text, so VerifyString itself
                            // meets only real strings and needs no case for a missing one.
                            // defaultValue has no such step: it is a plain string, so the script
                            // has to supply it.
                            return U::VerifyString(source.value_or(""), defaultValue);
                        });
}

}  // namespace QV::NativeCore
