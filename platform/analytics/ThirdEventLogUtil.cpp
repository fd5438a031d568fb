/*
 * Builds event values as JSON for a platform id and function type, and separately gives access to
 * the game activity. The SendEvent forms and PurchaseEvent each end in SendNativeEventData, whose
 * body is empty. The activity pointer is the only state, held for the life of the process.
 */
#include "platform/analytics/ThirdEventLogUtil.h"

#include "engine/native/NativeBridge.h"
#include "engine/native/NativeObject.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::NativeCore {

namespace {

// Goes through a double, so the decimal's scale is lost and a value such as 0.1 is only
// approximated; ThirdEvent.cpp writes the digits directly instead.
QVFramework::JsonValue DecimalValue(const engine::Decimal& value) {
    return value.ToDouble();
}

}  // namespace

std::shared_ptr<engine::NativeObject> ThirdEventLogUtil::Activity() {
    // The static is initialised once, and a null result is kept as well: later calls do not ask
    // the bridge again.
    static const std::shared_ptr<engine::NativeObject> activity = engine::NativeBridge::CurrentActivity();
    return activity;
}

void ThirdEventLogUtil::CallNativeMethod(const std::string& methodName) {
    if (const auto activity = Activity()) activity->Call(methodName);
}

void ThirdEventLogUtil::SendNativeEventData(int32_t, int32_t, const std::string&, const std::string&) {}

void ThirdEventLogUtil::SendEvent(int32_t platformId, const std::string& eventName,
                                  const QVFramework::JsonDictionary& eventValue) {
    // The JSON is built before the call, so its cost, and anything ToJson throws, remain although
    // the callee does nothing. No try surrounds it, unlike in ThirdEvent::WriteArgs.
    SendNativeEventData(platformId, ThirdFunctionType::FUNCTION_TYPE_UPLOAD_KEY, eventName,
                        QVFramework::QVUtility::Json::ToJson(eventValue));
}

void ThirdEventLogUtil::SendEvent(int32_t platformId, const std::string& eventName) {
    SendNativeEventData(platformId, ThirdFunctionType::FUNCTION_TYPE_UPLOAD_KEY_NO_VALUE, eventName, "");
}

void ThirdEventLogUtil::SendEvent(int32_t platformId, const std::string& eventName,
                                  const engine::Decimal& amount,
                                  const QVFramework::JsonDictionary& otherArgs) {
    QVFramework::JsonDictionary value;
    value.Set("amount", DecimalValue(amount));
    // The map is nested as an object, where ThirdEvent sends "params" as a JSON string.
    value.Set("params", otherArgs);
    SendNativeEventData(platformId, ThirdFunctionType::FUNCTION_TYPE_UPLOAD_KEY_SUM, eventName,
                        QVFramework::QVUtility::Json::ToJson(value));
}

void ThirdEventLogUtil::PurchaseEvent(int32_t platformId, const engine::Decimal& price,
                                      const std::string& currency,
                                      const QVFramework::JsonDictionary& otherArgs) {
    QVFramework::JsonDictionary value;
    // A price of 3.75 stays 3.75 here, while ThirdEvent::TrackPurchase would send 375.00.
    value.Set("price", DecimalValue(price));
    value.Set("currency", currency);
    value.Set("params", otherArgs);
    SendNativeEventData(platformId, ThirdFunctionType::FUNCTION_TYPE_UPLOAD_SUM, "",
                        QVFramework::QVUtility::Json::ToJson(value));
}

}  // namespace QV::NativeCore
