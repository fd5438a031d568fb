#pragma once
// Names of the notifications the native side pushes unasked. A client-side handler registered for name N
// listens on the bus event N + "Callback".

namespace QV::NativeCore {

struct EventCallback {
    // The method of the callback object that receives every native message.
    static constexpr const char* NativeNotifyCallback = "NativeNotifyCallback";
    static constexpr const char* OnNativeCloseSocial = "OnNativeCloseSocial";
    static constexpr const char* OnNativeHasSocialNews = "OnNativeIsRedPoint";
    static constexpr const char* OnNativeCloseCustomer = "OnNativeCloseCustomer";
    static constexpr const char* OnNativeHasCustomerNews = "OnNativeHasCustomerNews";
    static constexpr const char* OnNativeRequestIOSAttComplete = "OnNativeRequestIOSAttComplete";
    // The anti-addiction time-out, for the scripts that subscribe to it.
    static constexpr const char* LoginAntiTimeOut = "Login_antiTimeOut";

    struct ApplePay {
        static constexpr const char* OnProductPurchaseDeferred = "OnProductPurchaseDeferred";
        static constexpr const char* OnNativePay = "OnNativePay";
        static constexpr const char* OnTransactionsRestored = "OnTransactionsRestored";
    };
};

}  // namespace QV::NativeCore
