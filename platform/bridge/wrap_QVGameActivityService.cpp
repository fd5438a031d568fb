// How scripts see the activity service: QV.NativeCore.QVGameActivityService.
#include "platform/bridge/QVGameActivityService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

void WrapQVGameActivityService(binding::LuaEnv& env) {
    // Instance is a property that runs a function: merely reading it can create the node and its
    // component.
    binding::ClassBinder<QVGameActivityService>(env, "QV.NativeCore.QVGameActivityService")
        .StaticProperty("Instance", &QVGameActivityService::Instance)
        .Method("CallNativeMethod",
                [](QVGameActivityService& self, const std::string& method,
                   const std::optional<std::vector<std::string>>& args) {
                    // Omitted arguments become an empty list, matching the C++ default.
                    self.CallNativeMethod(method, args.value_or(std::vector<std::string>{}));
                })
        .Method("AddNativeMessageHandle",
                [](QVGameActivityService& self, int32_t pluginId, const std::string& name,
                   std::function<void(std::string)> handle) {
                    // The wrapper is itself a filled function even when the script's handle is
                    // empty, so the service cannot see the difference at registration.
                    self.AddNativeMessageHandle(pluginId, name,
                                                [handle = std::move(handle)](const std::string& text) {
                                                    // Calling an empty std::function throws, so a
                                                    // message for an empty handle is dropped instead.
                                                    if (handle) handle(text);
                                                });
                })
        .Method("RemoveNativeMessageHandle", &QVGameActivityService::RemoveNativeMessageHandle);
}

}  // namespace QV::NativeCore
