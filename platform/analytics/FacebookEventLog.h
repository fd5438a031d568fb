/*
 * Two sets of static calls lead to the same ThirdEvent records: FacebookEventLog takes decimals
 * and maps from C++, FacebookEventLogForLua takes optional text from scripts.
 */
#pragma once
// Facebook events: every one goes to the plugin "facebook"; sums and purchases are the decimal forms of
// Wsdk.ThirdEvent. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Decimal.h"
#include "frame/util/JsonValue.h"
#include "platform/analytics/ThirdEvent.h"

namespace QV::NativeCore {

class FacebookEventLog {
  public:
    static constexpr const char* kPlugin = Wsdk::ThirdEvent::Facebook;
    static constexpr int32_t ThirdPlatformId = 10002;  // the older path's id; nothing reads it

    static void LogEvent(const std::string& eventName);
    // The amount is sent as given, so 9.99 stays 9.99, while LogPurchase has its price multiplied
    // by 100.
    static void LogEvent(const std::string& eventName, const engine::Decimal& amount,
                         const QVFramework::JsonDictionary& args);
    static void LogPurchase(const engine::Decimal& price, const std::string& currency,
                            const QVFramework::JsonDictionary& args);
    // Sends the price and currency without "params". An empty currency is logged and the purchase
    // is not sent.
    static void LogPurchase(const engine::Decimal& price, const std::string& currency);
};

class FacebookEventLogForLua {
  public:
    static constexpr const char* kPlugin = FacebookEventLog::kPlugin;
    static constexpr int32_t ThirdPlatformId = FacebookEventLog::ThirdPlatformId;

    static void LogEvent(const std::string& eventName);
    // A missing amountStr does not fall back to the key-only form; choosing between the two is up
    // to the caller.
    static void LogEvent(const std::string& eventName, const std::optional<std::string>& amountStr,
                         const std::optional<std::string>& argsJson);
    // Price and currency are both required, though their types allow none; only argsJson may be
    // left out.
    static void LogPurchase(const std::optional<std::string>& priceStr,
                            const std::optional<std::string>& currency,
                            const std::optional<std::string>& argsJson);
};

}  // namespace QV::NativeCore
