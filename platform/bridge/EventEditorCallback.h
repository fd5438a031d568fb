#pragma once
// Names of the bus events that client-side handlers raise for the scripts, and two native notifications
// meant for the scripts only.

namespace QV::NativeCore {

struct EventEditorCallback {
    static constexpr const char* ConfirmHasExitDialogCallback = "ExitDialogCallback";
    static constexpr const char* OnSocialHasNews = "OnSocialHasNews";
    static constexpr const char* OnSocialClose = "OnNativeCloseSocial";
    static constexpr const char* OnCustomerHasNews = "OnCustomerHasNews";
    static constexpr const char* OnCustomerClose = "OnCustomerClose";
    static constexpr const char* OnNativeRequestIOSAtt = "OnNativeRequestIOSAtt";
    static constexpr const char* OnNativeHasChatNewsCallback = "OnNativeHasChatNewsCallback";
    static constexpr const char* OnNativeCloseChatCallback = "OnNativeCloseChatCallback";
};

}  // namespace QV::NativeCore
