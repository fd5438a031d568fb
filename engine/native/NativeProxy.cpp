#include "engine/native/NativeProxy.h"

#include <exception>
#include <utility>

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
    if (it == handlers_.end() || !it->second) {
        return NativeCallResult::Failure(interfaceName_ + " has no method " + std::string(method));
    }
    try {
        return NativeCallResult::Success(it->second(args));
    } catch (const std::exception& e) {
        return NativeCallResult::Failure(interfaceName_ + "." + std::string(method) + ": " + e.what());
    } catch (...) {
        return NativeCallResult::Failure(interfaceName_ + "." + std::string(method) + ": unknown exception");
    }
}

}  // namespace engine
