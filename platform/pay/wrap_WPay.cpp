// How scripts see the payment core's static entry points: QV.NativeCore.WPay.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "platform/pay/PayService.h"
#include "platform/pay/WPayListener.h"

namespace QV::NativeCore {

// Exposes WPay through static members only, so scripts need no instance. Enum arguments arrive as
// int32_t and are cast here without a range check; callers should pass values from the PayPlatform
// and ProductType tables.
void WrapWPay(binding::LuaEnv& env) {
    binding::ClassBinder<WPay>(env, "QV.NativeCore.WPay")
        .StaticProperty("PayType_InApp", [] { return std::string(WPay::PayType_InApp); })
        .StaticProperty("PayType_Subs", [] { return std::string(WPay::PayType_Subs); })
        .StaticFunction(
            "InitializeStore",
            [](std::shared_ptr<WPayListener> listener, std::shared_ptr<ConfigurationBuilder> builder) {
                // Both arguments are shared pointers, so the script's objects and WPay can share
                // ownership; the moves only pass this call's own reference along.
                WPay::InitializeStore(std::move(listener), std::move(builder));
            })
        .StaticFunction(
            "InitializePayCheck",
            [](std::shared_ptr<WPayListener> listener) { WPay::InitializePayCheck(std::move(listener)); })
        .StaticFunction("GetPayPlatformName",
                        [](std::optional<int32_t> platform) {
                            // With no argument the overload without parameters picks the platform;
                            // with 1 the name is that of GoogleStore.
                            return platform ? WPay::GetPayPlatformName(static_cast<PayPlatform>(*platform))
                                            : WPay::GetPayPlatformName();
                        })
        .StaticFunction("AccountId", [] { return WPay::AccountId(); })
        .StaticFunction("RoleId", [] { return WPay::RoleId(); })
        .StaticFunction("GetPayNameWithPlatform", [](int32_t type) {
            return WPay::GetPayNameWithPlatform(static_cast<ProductType>(type));
        });
}

}  // namespace QV::NativeCore
