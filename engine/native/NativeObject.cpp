/*
 * Keeps an object's methods in a map by name and runs them on the calling thread. Call lets
 * exceptions through; TryCall wraps it, so a missing method and a throwing one both end as a
 * failed result.
 */
#include "engine/native/NativeObject.h"

#include <utility>

#include "engine/native/NativeException.h"

namespace engine {

NativeObject::NativeObject(std::string className) : className_(std::move(className)) {}

NativeObject::~NativeObject() = default;

NativeObject& NativeObject::AddMethod(std::string name, Method method) {
    methods_[std::move(name)] = std::move(method);
    return *this;
}

bool NativeObject::HasMethod(std::string_view name) const {
    const auto it = methods_.find(name);
    return it != methods_.end() && it->second;
}

NativeValue NativeObject::Call(std::string_view method, const NativeArgs& args) const {
    const auto it = methods_.find(method);
    // A method stored as an empty std::function counts as missing, in line with HasMethod.
    if (it == methods_.end() || !it->second)
        throw NativeException("java.lang.NoSuchMethodError",
                              "no method " + std::string(method) + " in " + className_);
    return it->second(args);
}

NativeCallResult NativeObject::TryCall(std::string_view method, const NativeArgs& args) const {
    return CallCatchingNative(className_, method, [&] { return Call(method, args); });
}

}  // namespace engine
