#pragma once
// The SDK's own panels and dialogs through the native call bridge: the customer-service and community
// ("social") panels with their red points, the exit dialog, the tracking-permission result and the toast.
// Its handlers turn native replies into bus events for the scripts and listener events for client code.
// The providers and handlers sit in the program's service table (nine rows), which
// QVFramework::EventRegisterManager puts on the bus. Main thread, except the listener events' Add and
// Remove (any thread) and the toast's work (the activity's UI thread).

#include <cstdint>
#include <string>

#include "platform/device/ListenerEvent.h"

namespace QV::NativeCore {

class QVGameActivityUtil {
  public:
    static constexpr const char* OnShowNativeExitWindow_KEY = "OnShowNativeExitWindow";
    static constexpr const char* OnNativeCloseSocial_Key = "OnNativeCloseSocial";
    static constexpr const char* OnNativeHasSocialNews_Key = "OnNativeIsRedPoint";
    static constexpr const char* OnNativeCloseCustomer_KEY = "OnNativeCloseCustomer";
    static constexpr const char* OnNativeHasCustomerNews_KEY = "OnNativeHasCustomerNews";
    static constexpr int32_t PluginId = 0;
    static constexpr int32_t SocialPluginId = 10006;
    static constexpr int32_t CustomerPluginId = 11002;
    static constexpr int32_t IOS_ATT_Request = 60001;
    static constexpr const char* kToastClass = "android.widget.Toast";

    // Listener events for client code.
    static inline ListenerEvent<bool> OnShowNativeExitWindowComplete;  // nothing raises it
    static inline ListenerEvent<bool> OnSocialHasNewsComplete;
    static inline ListenerEvent<> OnSocialCloseComplete;
    static inline ListenerEvent<bool> OnCustomerHasNewsComplete;
    static inline ListenerEvent<> OnCustomerCloseComplete;
    static inline ListenerEvent<int32_t> OnRequestIOSAttComplete;  // the permission status, -1 for failure

    // Provider "Customer_open": the native "Customer_open".
    static void WskdOpenCustomer(const std::string& argsJson);
    static void OpenCustomerService(const std::string& argsJson);        // obsolete: WskdOpenCustomer
    static void InitCustomerService(const std::string& /*argsJson*/) {}  // obsolete
    static void InitSocial(const std::string& /*argsJson*/) {}           // obsolete
    // Provider "Social_open" (obsolete): the native "Social_open" with the url as its argument text.
    static void OpenSocial(const std::string& url);
    // Provider "Social_checkNews" (obsolete): the native "Social_checkNews".
    static void CheckSocialHasNews(const std::string& json);
    // Handler "Social_checkNewsCallback": the red-point reply; listeners get the flag of a successful reply,
    // the scripts ("OnSocialHasNewsCallback") the payload's flag whenever there is a payload.
    static void OnNativeSocialHasNews(const std::string& json);
    // Handler "OnNativeCloseSocialCallback": OnSocialCloseComplete, then the bus event "OnNativeCloseSocial".
    static void WsdkNativeCloseSocial(const std::string& json);
    // Handler "OnNativeHasCustomerNewsCallback": listeners and scripts ("OnCustomerHasNewsCallback") get the
    // flag of a successful reply, false otherwise.
    static void OnNativeHasCustomerNews(const std::string& json);
    // Handler "OnNativeCloseCustomerCallback": OnCustomerCloseComplete, then the bus event "OnCustomerClose".
    static void OnNativeCloseCustomer(const std::string& json);
    // Provider "RequestAtt": nothing on this platform.
    static void RequestIOSAtt() {}
    // Handler "OnNativeRequestIOSAttCompleteCallback": the status under "msg" of a successful reply, -1
    // otherwise, to OnRequestIOSAttComplete and as decimal text to "OnNativeRequestIOSAtt".
    static void OnNativeRequestIOSAttComplete(const std::string& json);
    // Raises "ExitDialogCallback" with the synchronous answer to "Login_hasExitDialog" ("" for none).
    static void ConfirmHasExitDialog();
    static void ShowExitDialog();
    static void ExitSuccess();
    // Returns at once: on the activity's UI thread, makeText(activity, message, duration) of
    // "android.widget.Toast" and show() on the result. Nothing without an activity.
    static void ShowToast(const std::string& message, int32_t duration);
    static void ShowAlertView(const std::string& /*title*/, const std::string& /*content*/,
                              const std::string& /*okText*/, const std::string& /*cancelText*/) {}
    static void MainThrowable() {}
    static std::string VerifyString(const std::string& source, const std::string& defaultValue) {
        return source.empty() ? defaultValue : source;
    }
    // Forgets the toast's kept activity (tests).
    static void ForgetToastActivity();
};

}  // namespace QV::NativeCore
