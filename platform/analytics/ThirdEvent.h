#pragma once
// Wsdk.ThirdEvent: marketing and attribution events, each one record sent through the SDK's asynchronous
// "Event_dataUpload"; the reply is raised on the bus as "Event_dataUploadCallback" for the scripts. Every
// failure is logged and nothing reaches the caller. Amounts and prices are read locale-independently.
// Main thread, like every native call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Decimal.h"
#include "frame/util/JsonValue.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

class Wsdk::ThirdEvent {
  public:
    static constexpr const char* Facebook = "facebook";
    static constexpr const char* Appsflyer = "appsflyer";
    static constexpr const char* Firebase = "firebase";
    static constexpr const char* FunctionName = "Event_dataUpload";
    static constexpr int32_t UploadKey = 201;
    static constexpr int32_t UploadSum = 202;
    static constexpr int32_t UploadKeySum = 203;
    static constexpr int32_t UploadKeyNoValue = 204;

    // The argument of "Event_dataUpload", written with its keys in this order.
    struct EventData {
        std::vector<std::string> plugins;
        int32_t type = 0;
        std::string event_key;
        std::string event_value = "{}";  // a JSON object's text, decimals already written as numbers

        std::string ToJson() const;
    };

    // 204: the key alone.
    static void TrackEvent(const std::string& eventName, const std::vector<std::string>& providers);
    // 201: the caller's object; {} when argsJson is none, empty or no JSON object.
    static void TrackEvent(const std::string& eventName, const std::optional<std::string>& argsJson,
                           const std::vector<std::string>& providers);
    // 203 to "facebook": the sum, with argsJson as the text "params" when given.
    static void TrackEvent(const std::string& eventName, const std::optional<std::string>& amountStr,
                           const std::optional<std::string>& argsJson);
    // 202 to "facebook": the price x 100 and the currency, with argsJson as the text "params" when given.
    static void TrackPurchase(const std::optional<std::string>& priceStr,
                              const std::optional<std::string>& currency,
                              const std::optional<std::string>& argsJson);

    // Writes the record and calls the native function; what throws is logged.
    static void Send(const EventData& data);
    // A caller's map as JSON for the vendor classes; none (logged as a failed send) when it cannot be
    // written.
    static std::optional<std::string> WriteArgs(const QVFramework::JsonDictionary& args);
};

}  // namespace QV::NativeCore
