/*
 * Forwards calls two ways: bus events to the event dispatcher, native calls to EventNativeHelper.
 * It holds no state and catches nothing, so exceptions from either side reach the caller.
 */
#include "platform/bridge/EventServiceCall.h"

#include "platform/bridge/EventNativeHelper.h"

namespace QV::NativeCore {

void EventServiceCall::CallService(std::string_view eventName, const std::string& text) {
    QVFramework::EventDispatcher::TriggerEvent<std::string>(eventName, text);
}

// The listener must take two strings; one registered for a single text has another shape and does
// not match.
void EventServiceCall::CallService(std::string_view eventName, const std::string& first,
                                   const std::string& second) {
    QVFramework::EventDispatcher::TriggerEvent<std::string, std::string>(eventName, first, second);
}

bool EventServiceCall::ContainsService(std::string_view eventName) {
    return QVFramework::EventDispatcher::ContainsEvent(eventName);
}

void EventServiceCall::NativeCallInit(const std::string& configJson) {
    // The reply returns as the bus event "initCallback", so its listener should be registered
    // before this call.
    EventNativeHelper::CallNativeInit(configJson, EventServiceCallbackName, "initCallback");
}

void EventServiceCall::NativeCallUpdateInitData(const std::string& configJson) {
    EventNativeHelper::CallNativeUpdateInitData(configJson);
}

void EventServiceCall::NativeCreateRole(const std::string& roleJson) {
    EventNativeHelper::NativeCreateRole(roleJson);
}

void EventServiceCall::NativeEnterGame(const std::string& roleJson) {
    EventNativeHelper::NativeEnterGame(roleJson);
}

void EventServiceCall::NativeLevelUp(const std::string& roleJson) {
    EventNativeHelper::NativeLevelUp(roleJson);
}

void EventServiceCall::NativeSetConfigUrl(const std::string& configJson) {
    EventNativeHelper::NativeSetConfigUrl(configJson);
}

void EventServiceCall::NativeCallFuncWithCallback(const std::string& function, const std::string& args) {
    // For "Login_login" the reply method becomes "Login_loginCallback", the event name a listener
    // must register under. The name depends on the function alone, so two calls in flight share
    // one event.
    EventNativeHelper::CallFuncWithCallback(function, args, EventServiceCallbackName, function + "Callback");
}

std::optional<std::string> EventServiceCall::NativeCallWithReturn(const std::string& function,
                                                                  const std::string& args) {
    return EventNativeHelper::CallNativeMethodWithReturn(function, args);
}

std::optional<std::string> EventServiceCall::NativeCallFuncReturn(const std::string& function) {
    // The native method takes two texts, so an empty one fills the place of the arguments.
    return NativeCallWithReturn(function, "");
}

}  // namespace QV::NativeCore
