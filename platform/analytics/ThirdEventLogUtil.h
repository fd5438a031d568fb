#pragma once
// The older analytics path, kept as it stands: it builds its values but its send step is empty, and nothing
// calls it. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Decimal.h"
#include "frame/util/JsonValue.h"

namespace engine {
class NativeObject;
}

namespace QV::NativeCore {

struct ThirdFunctionType {
    static constexpr int32_t FUNCTION_TYPE_UPLOAD_KEY = 201;
    static constexpr int32_t FUNCTION_TYPE_UPLOAD_KEY_NO_VALUE = 204;
    static constexpr int32_t FUNCTION_TYPE_UPLOAD_SUM = 202;
    static constexpr int32_t FUNCTION_TYPE_UPLOAD_KEY_SUM = 203;
};

class ThirdEventLogUtil {
  public:
    // The game activity, read from the player class once, on first use.
    static std::shared_ptr<engine::NativeObject> Activity();
    // Calls the activity's method without arguments; nothing without an activity.
    static void CallNativeMethod(const std::string& methodName);
    // Empty: the events of this path go nowhere.
    static void SendNativeEventData(int32_t platformId, int32_t functionType, const std::string& eventKey,
                                    const std::string& eventValue);

    static void SendEvent(int32_t platformId, const std::string& eventName,
                          const QVFramework::JsonDictionary& eventValue);
    static void SendEvent(int32_t platformId, const std::string& eventName);
    // {"amount", "params"}, params holding the map itself.
    static void SendEvent(int32_t platformId, const std::string& eventName, const engine::Decimal& amount,
                          const QVFramework::JsonDictionary& otherArgs);
    // {"price", "currency", "params"}; the price is not multiplied.
    static void PurchaseEvent(int32_t platformId, const engine::Decimal& price, const std::string& currency,
                              const QVFramework::JsonDictionary& otherArgs);
};

}  // namespace QV::NativeCore
