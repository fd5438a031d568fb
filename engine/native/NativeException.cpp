/*
 * Builds the text of native exceptions and turns whatever a call throws into a failed result; the
 * non-throwing call forms of the bridge, of objects and of proxies go through it.
 */
#include "engine/native/NativeException.h"

#include <exception>
#include <utility>

namespace engine {

namespace {

std::string Describe(const std::string& className, const std::string& message) {
    return message.empty() ? className : className + ": " + message;
}

}  // namespace

// The base class is initialised first, so Describe reads both strings before the members move them
// away.
NativeException::NativeException(std::string className, std::string message)
    : std::runtime_error(Describe(className, message)),
      className_(std::move(className)),
      message_(std::move(message)) {}

NativeCallResult CallCatchingNative(std::string_view owner, std::string_view method,
                                    const std::function<NativeValue()>& call) {
    try {
        return NativeCallResult::Success(call());
    } catch (const std::exception& e) {
        return NativeCallResult::Failure(std::string(owner) + "." + std::string(method) + ": " + e.what());
    } catch (...) {
        return NativeCallResult::Failure(std::string(owner) + "." + std::string(method) +
                                         ": unknown exception");
    }
}

}  // namespace engine
