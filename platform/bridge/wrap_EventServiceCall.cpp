// How scripts see the bridge's static front: QV.NativeCore.EventServiceCall. Its generic RegisterEvent and
// UnRegisterEvent stay with C++; scripts subscribe through the SDK facade.
#include "platform/bridge/EventServiceCall.h"

#include <optional>
#include <string>

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

// Functions with an optional last text are wrapped in lambdas that settle what an omitted value
// means; the rest are bound by pointer and get no such filling in.
void WrapEventServiceCall(binding::LuaEnv& env) {
    // The callback name is copied into a string at each read, so a script holds no pointer into
    // C++ data.
    binding::ClassBinder<EventServiceCall>(env, "QV.NativeCore.EventServiceCall")
        .StaticProperty("EventServiceCallbackName",
                        [] { return std::string(EventServiceCall::EventServiceCallbackName); })
        .StaticFunction("CallService",
                        [](const std::string& eventName, const std::string& text,
                           const std::optional<std::string>& second) {
                            // Presence decides, not content: an empty second text still takes the
                            // three-argument call, and only an omitted one takes the shorter call.
                            if (second) {
                                EventServiceCall::CallService(eventName, text, *second);
                            } else {
                                // Passing "" here instead would make an omitted text look like one
                                // that was given.
                                EventServiceCall::CallService(eventName, text);
                            }
                        })
        .StaticFunction("ContainsService",
                        [](const std::string& name) { return EventServiceCall::ContainsService(name); })
        .StaticFunction("NativeCallInit", &EventServiceCall::NativeCallInit)
        .StaticFunction("NativeCallUpdateInitData", &EventServiceCall::NativeCallUpdateInitData)
        .StaticFunction("NativeCreateRole", &EventServiceCall::NativeCreateRole)
        .StaticFunction("NativeEnterGame", &EventServiceCall::NativeEnterGame)
        .StaticFunction("NativeLevelUp", &EventServiceCall::NativeLevelUp)
        .StaticFunction("NativeSetConfigUrl", &EventServiceCall::NativeSetConfigUrl)
        .StaticFunction("NativeCallFuncWithCallback",
                        [](const std::string& function, const std::optional<std::string>& args) {
                            // Omitted arguments become "", so the C++ side cannot tell them from
                            // an empty text, unlike CallService above.
                            EventServiceCall::NativeCallFuncWithCallback(function, args.value_or(""));
                        })
        .StaticFunction("NativeCallWithReturn",
                        [](const std::string& function, const std::optional<std::string>& args) {
                            // The same filling in as for NativeCallFuncWithCallback, but the
                            // result goes back to the script.
                            return EventServiceCall::NativeCallWithReturn(function, args.value_or(""));
                        })
        .StaticFunction("NativeCallFuncReturn", &EventServiceCall::NativeCallFuncReturn);
}

}  // namespace QV::NativeCore
