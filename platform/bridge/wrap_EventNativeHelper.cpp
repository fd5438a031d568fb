// How scripts see the bridge's outgoing layer: QV.NativeCore.EventNativeHelper. ParseConfig gives the data,
// then the status code and the message; its typed form stays with C++.
#include "platform/bridge/EventNativeHelper.h"

#include <optional>
#include <string>
#include <tuple>

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

// The quoted names are what scripts look up at run time, so changing one compiles and still breaks
// the scripts that use it. The functions bound by pointer take their C++ parameters as they are;
// ParseConfig goes through a lambda because two of its results come back through reference
// parameters.
void WrapEventNativeHelper(binding::LuaEnv& env) {
    binding::ClassBinder<EventNativeHelper>(env, "QV.NativeCore.EventNativeHelper")
        .StaticFunction("CallNativeInit", &EventNativeHelper::CallNativeInit)
        .StaticFunction("CallNativeUpdateInitData", &EventNativeHelper::CallNativeUpdateInitData)
        .StaticFunction("NativeSetConfigUrl", &EventNativeHelper::NativeSetConfigUrl)
        .StaticFunction("NativeCreateRole", &EventNativeHelper::NativeCreateRole)
        .StaticFunction("NativeEnterGame", &EventNativeHelper::NativeEnterGame)
        .StaticFunction("NativeLevelUp", &EventNativeHelper::NativeLevelUp)
        .StaticFunction("CallFuncWithCallback", &EventNativeHelper::CallFuncWithCallback)
        .StaticFunction("CallNativeMethodWithReturn", &EventNativeHelper::CallNativeMethodWithReturn)
        .StaticFunction("ParseConfig",
                        [](const std::string& json) {
                            // A script receives -1 as the code if ParseConfig leaves it untouched.
                            int statusCode = -1;
                            std::string message;
                            std::optional<std::string> data =
                                EventNativeHelper::ParseConfig(json, statusCode, message);
                            // The order of the tuple is the order scripts receive. The optional is
                            // passed on whole, so absent data stays distinct from an empty string
                            // here.
                            return std::make_tuple(std::move(data), statusCode, std::move(message));
                        })
        .StaticFunction("CallDefaultDataToAction", &EventNativeHelper::CallDefaultDataToAction);
}

}  // namespace QV::NativeCore
