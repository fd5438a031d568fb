/*
 * Turns each event into an EventData record and sends it as JSON text to the native upload
 * function. The Track methods check their input, build event_value and pass the record to Send,
 * which has it written through QvWriteJson. A bad amount, price or currency is logged and ends the
 * call, while bad argsJson in the 201 form only costs the event its values. Nothing is kept
 * between calls.
 */
#include "platform/analytics/ThirdEvent.h"

#include <exception>

#include "frame/log/QVLog.h"
#include "frame/util/JsonMapper.h"
#include "frame/util/QVUtilityJson.h"
#include "platform/bridge/EventServiceCall.h"

namespace QV::NativeCore {

// The record's form for QVUtility::Json: event_value is already JSON, so it goes in as it is.
void QvWriteJson(QVFramework::JsonWriter& w, const Wsdk::ThirdEvent::EventData& data) {
    w.StartObject();
    w.Key("plugins");
    w.StartArray();
    for (const std::string& plugin : data.plugins)
        w.String(plugin.c_str(), static_cast<rapidjson::SizeType>(plugin.size()));
    w.EndArray();
    w.Key("type");
    w.Int(data.type);
    w.Key("event_key");
    w.String(data.event_key.c_str(), static_cast<rapidjson::SizeType>(data.event_key.size()));
    w.Key("event_value");
    // RawValue copies the text without checking it, so event_value must be one complete JSON
    // object; anything else would break the whole record. Writing it with String instead would
    // send a quoted text rather than an object.
    w.RawValue(data.event_value.c_str(), data.event_value.size(), rapidjson::kObjectType);
    w.EndObject();
}

namespace {

using ThirdEvent = Wsdk::ThirdEvent;

// The same text for every operation, as the scripts' log readers know it.
void LogSendFailure(const std::exception& e) {
    QVFramework::QVLog::Error("Track purchase failed");
    QVFramework::QVLog::Error(e.what());
}

// The text as an invariant decimal ("." as the point, whatever the locale); none, logged, for anything else.
std::optional<engine::Decimal> ParseOrLog(const std::optional<std::string>& text, const char* errorPrefix) {
    // Absent text and text that does not parse end the same way: one logged line and none
    // returned, which callers take as the signal to stop.
    std::optional<engine::Decimal> value = text ? engine::Decimal::Parse(*text) : std::nullopt;
    if (!value) QVFramework::QVLog::Error(errorPrefix + text.value_or(""));
    return value;
}

// {"<decimalKey>": decimal, ..., "params": argsJson as text when given}.
std::string DecimalValue(const char* decimalKey, const engine::Decimal& decimal, const char* textKey,
                         const std::string* text, const std::optional<std::string>& argsJson) {
    rapidjson::StringBuffer buffer;
    QVFramework::JsonWriter w(buffer);
    w.StartObject();
    w.Key(decimalKey);
    const std::string number = decimal.ToString();  // "." whatever the locale, every digit of the scale
    // The digits go in unquoted, so the receiver sees a JSON number and the decimal never passes
    // through a double.
    w.RawValue(number.c_str(), number.size(), rapidjson::kNumberType);
    // A null textKey leaves the pair out, as the sum form does. With a textKey, text must not be
    // null, since it is dereferenced here.
    if (textKey != nullptr) {
        w.Key(textKey);
        w.String(text->c_str(), static_cast<rapidjson::SizeType>(text->size()));
    }
    if (argsJson) {
        w.Key("params");
        // The arguments are written as a JSON string, not as a nested object: {"a":1} becomes
        // "params":"{\"a\":1}". They are not parsed, so malformed text still travels, correctly
        // escaped.
        w.String(argsJson->c_str(), static_cast<rapidjson::SizeType>(argsJson->size()));
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string ThirdEvent::EventData::ToJson() const {
    return QVFramework::QVUtility::Json::ToJson(*this);
}

void ThirdEvent::TrackEvent(const std::string& eventName, const std::vector<std::string>& providers) {
    Send({providers, UploadKeyNoValue, eventName, "{}"});
}

void ThirdEvent::TrackEvent(const std::string& eventName, const std::optional<std::string>& argsJson,
                            const std::vector<std::string>& providers) {
    // The value starts as {} and is replaced only after both conversions below succeed, so a
    // failure still sends the event, without its values.
    EventData data{providers, UploadKey, eventName, "{}"};
    if (argsJson && !argsJson->empty()) {
        try {
            // Reading the text into a dictionary and writing it again proves that it is an object
            // before QvWriteJson puts it in raw.
            const auto value = QVFramework::QVUtility::Json::ToObject<QVFramework::JsonDictionary>(*argsJson);
            data.event_value = QVFramework::QVUtility::Json::ToJson(value);
        } catch (const std::exception& e) {
            QVFramework::QVLog::Error("Invalid format of argsJson current json is " + *argsJson);
            QVFramework::QVLog::Error(e.what());
        }
    }
    Send(data);
}

void ThirdEvent::TrackEvent(const std::string& eventName, const std::optional<std::string>& amountStr,
                            const std::optional<std::string>& argsJson) {
    const auto amount =
        ParseOrLog(amountStr, "FacebookEventLogForLua, LogEvent, amountStr error, amountStr = ");
    if (!amount) return;
    // The amount keeps its own unit: "9.99" gives {"amount":9.99}, with no multiplication as in
    // TrackPurchase.
    Send({{Facebook}, UploadKeySum, eventName, DecimalValue("amount", *amount, nullptr, nullptr, argsJson)});
}

void ThirdEvent::TrackPurchase(const std::optional<std::string>& priceStr,
                               const std::optional<std::string>& currency,
                               const std::optional<std::string>& argsJson) {
    const auto price = ParseOrLog(priceStr, "ThirdEvent, TrackPurchase, priceStr error, priceStr = ");
    if (!price) return;
    // The currency is only tested for being present and not empty; its spelling is not checked. As
    // the price is read first, a call with both wrong logs the price alone.
    if (!currency || currency->empty()) {
        QVFramework::QVLog::Error("ThirdEvent, TrackPurchase, currency error, currency = " +
                                  currency.value_or(""));
        return;
    }
    std::string value;
    try {
        // x 100 keeps the scale: 3.75 gives 375.00, the minor units of a two-decimal currency.
        value = DecimalValue("price", *price * engine::Decimal(100, 0), "currency", &*currency, argsJson);
    } catch (const std::exception& e) {
        LogSendFailure(e);
        return;
    }
    // A purchase has no key of its own, so event_key is empty. "3.75" with "USD" and no arguments
    // sends {"price":375.00,"currency":"USD"}.
    Send({{Facebook}, UploadSum, "", value});
}

void ThirdEvent::Send(const EventData& data) {
    try {
        // ToJson runs inside the try, so a failure to write the record is logged just like a
        // failure of the call.
        EventServiceCall::NativeCallFuncWithCallback(FunctionName, data.ToJson());
    } catch (const std::exception& e) {
        LogSendFailure(e);
    }
}

// None means "do not send": callers test the result before tracking, so a map that cannot be
// written drops its event.
std::optional<std::string> ThirdEvent::WriteArgs(const QVFramework::JsonDictionary& args) {
    try {
        return QVFramework::QVUtility::Json::ToJson(args);
    } catch (const std::exception& e) {
        LogSendFailure(e);
        return std::nullopt;
    }
}

}  // namespace QV::NativeCore
