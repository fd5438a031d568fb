#pragma once
// The pay server's receipt check that the test, Google Play and App Store stores send: one JSON object whose
// keys come in the one order all three share, each store leaving out the keys it does not use. Main thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Decimal.h"
#include "platform/pay/PayTypes.h"

namespace QV::NativeCore {

class ConfigurationBuilder;

struct ReceiptCheck {
    std::string orderId;
    std::optional<std::string> currency;  // Google only
    std::string package;
    std::string plat;
    std::string storeId;
    int64_t accountId = 0;
    int64_t roleId = 0;
    bool uidAsText = false;  // Google: decimal text; the others: a JSON number
    std::string serverId;
    std::string deviceId;
    std::string thirdReceipt;
    std::optional<std::string> receiptData;  // App Store only
    std::optional<std::string> payResult;    // test store only
    ProductType payType = ProductType::Consumable;
    engine::Decimal payPrice;

    // The player's part from the builder, the package, the store's name and the device id.
    static ReceiptCheck Of(const ConfigurationBuilder& builder);
    // The JSON text; leaveOut names keys to drop (what a report must not carry).
    std::string ToJson(std::initializer_list<std::string_view> leaveOut = {}) const;
};

}  // namespace QV::NativeCore
