/*
 * Holds handlers by method name and runs the matching one on the thread that calls Invoke. What a
 * handler throws comes back as a failed result.
 */
#include "engine/native/NativeProxy.h"

#include <utility>

#include "engine/native/NativeException.h"

namespace engine {

NativeProxy::NativeProxy(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}

NativeProxy::~NativeProxy() = default;

bool NativeProxy::HasMethod(std::string_view method) const {
    return handlers_.find(method) != handlers_.end();
}

void NativeProxy::Handle(std::string method, Handler handler) {
    handlers_[std::move(method)] = std::move(handler);
}

NativeCallResult NativeProxy::Invoke(std::string_view method, const NativeArgs& args) const {
    const auto it = handlers_.find(method);
    // An empty handler is refused like an unknown name, so the call below has something to run.
    if (it == handlers_.end() || !it->second) {
        return NativeCallResult::Failure(interfaceName_ + " has no method " + std::string(method));
    }
    return CallCatchingNative(interfaceName_, method, [&] { return it->second(args); });
}

}  // namespace engine
