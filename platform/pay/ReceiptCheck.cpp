/*
 * Builds the JSON body of a receipt check in two steps. Of fills in what the configuration and
 * device already know, the store then sets the order, receipt and price fields itself, and ToJson
 * writes the lot. Fields a store leaves alone go out with their defaults unless it names their
 * keys in leaveOut.
 */
#include "platform/pay/ReceiptCheck.h"

#include <algorithm>

#include "platform/common/JsonFields.h"
#include "platform/device/DeviceUtility.h"
#include "platform/pay/ConfigurationBuilder.h"
#include "platform/pay/PayService.h"
#include "platform/pay/WPayConstant.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

ReceiptCheck ReceiptCheck::Of(const ConfigurationBuilder& builder) {
    ReceiptCheck check;
    check.package = Wsdk::GetWsdkId();
    check.plat = WPay::GetPayPlatformName(builder.GetPayPlatform());
    check.accountId = builder.AccountId;
    check.roleId = builder.RoleId;
    check.serverId = builder.ServerId;
    // Without a device id the field becomes "", so the key is still written.
    check.deviceId = DeviceUtility::GetShuMeiVelvaneIDInternal().value_or("");
    return check;
}

std::string ReceiptCheck::ToJson(std::initializer_list<std::string_view> leaveOut) const {
    rapidjson::StringBuffer buffer;
    detail::JsonWriter w(buffer);
    // Every key passes through here, so leaveOut works on all of them; it is matched on the key's
    // text, not its address.
    auto put = [&](const char* key, const auto& value) {
        if (std::find(leaveOut.begin(), leaveOut.end(), std::string_view(key)) != leaveOut.end()) return;
        detail::Field(w, key, value);
    };
    w.StartObject();
    put(WPayConstant::VerifyOrder_OrderId, orderId);
    // Tests presence, not content: a currency set to "" is still written.
    if (currency) put(WPayConstant::VerifyOrder_Currency, *currency);
    put(WPayConstant::VerifyOrder_Package, package);
    put(WPayConstant::VerifyOrder_Plat, plat);
    put(WPayConstant::VerifyOrder_StoreId, storeId);
    put(WPayConstant::VerifyOrder_Account, std::to_string(accountId));
    // Role 42 goes out as "42" when uidAsText is set and as 42 otherwise.
    if (uidAsText)
        put(WPayConstant::VerifyOrder_UId, std::to_string(roleId));
    else
        put(WPayConstant::VerifyOrder_UId, roleId);
    put(WPayConstant::VerifyOrder_SId, serverId);
    put(WPayConstant::VerifyOrder_DeviceId, deviceId);
    put(WPayConstant::VerifyOrder_Token, thirdReceipt);
    if (receiptData) put(WPayConstant::VerifyOrder_ReceiptData, *receiptData);
    if (payResult) put("pay_result", *payResult);
    // True exactly when no order id was set.
    put(WPayConstant::VerifyOrder_OrderCreate, orderId.empty());
    put(WPayConstant::VerifyOrder_PayType, WPay::GetPayNameWithPlatform(payType));
    put(WPayConstant::VerifyOrder_PayPrice, payPrice.ToString());
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace QV::NativeCore
