/*
 * Gives the payment core's platforms, failures and product kinds fixed int32_t numbers. The
 * bindings cast between those numbers and the enumerators, so renumbering one changes what a raw
 * number held by a script means.
 */
#pragma once
// The payment core's enumerations; the scripts compare their values.

#include <cstdint>

namespace QV::NativeCore {

enum class PayPlatform : int32_t {
    Fake = 0,
    GoogleStore = 1,
    AppleStore = 2,
    Domestic = 3,
    WindowsStore = 4,
    WeChatMini = 5,
    MiniProgram = 6,
};

enum class PayFailReason : int32_t {
    InvalidProductId = 0,
    NativePayFailed = 1,
    OtherProductPaying = 2,
    InitializeFailed = 3,
    UserCancel = 4,
    VerifyOrderIdFailed = 5,
    InvalidOrderInfo = 6,
    SubsChanged = 7,
    PreOrderFail = 8,
    QQPayFail = 9,
};

enum class ProductType : int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

enum class InitializationFailReason : int32_t { None = 0, NativeInitError = 1 };

}  // namespace QV::NativeCore
