// How scripts see the payment core's static entry points: QV.NativeCore.WPay (those that need no store yet).
#include <string>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "platform/pay/PayService.h"

namespace QV::NativeCore {

void WrapWPay(binding::LuaEnv& env) {
    binding::ClassBinder<WPay>(env, "QV.NativeCore.WPay")
        .StaticProperty("PayType_InApp", [] { return std::string(WPay::PayType_InApp); })
        .StaticProperty("PayType_Subs", [] { return std::string(WPay::PayType_Subs); })
        .StaticFunction(
            "GetPayPlatformName",
            [](int32_t platform) { return WPay::GetPayPlatformName(static_cast<PayPlatform>(platform)); })
        .StaticFunction("GetPayNameWithPlatform", [](int32_t type) {
            return WPay::GetPayNameWithPlatform(static_cast<ProductType>(type));
        });
}

}  // namespace QV::NativeCore
