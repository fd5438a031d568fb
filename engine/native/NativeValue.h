#pragma once
// Values that cross the native-class bridge: arguments and results of native methods and proxy calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class NativeProxy;
class NativeObject;

// Null (no result, or a null reference), a boolean, a 32- or 64-bit integer, a double, a text, a proxy of
// the client's side or an object of the native side.
using NativeValue = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 std::shared_ptr<NativeProxy>, std::shared_ptr<NativeObject>>;
using NativeArgs = std::vector<NativeValue>;

// The outcome of a call across the bridge. A failed call (no such class or method, or the called side threw)
// carries the reason in error and a null value.
struct NativeCallResult {
    bool ok = false;
    NativeValue value;
    std::string error;

    static NativeCallResult Success(NativeValue value) { return {true, std::move(value), {}}; }
    static NativeCallResult Failure(std::string error) { return {false, {}, std::move(error)}; }

    // The text returned; null when the call failed or returned something else (nothing, a number...).
    const std::string* Text() const { return ok ? std::get_if<std::string>(&value) : nullptr; }
};

// The argument at index as a text; null when it is missing, null or of another kind.
inline const std::string* NativeTextArg(const NativeArgs& args, size_t index) {
    return index < args.size() ? std::get_if<std::string>(&args[index]) : nullptr;
}

// The argument at index as a proxy; empty when it is missing, null or of another kind.
inline std::shared_ptr<NativeProxy> NativeProxyArg(const NativeArgs& args, size_t index) {
    if (index >= args.size()) return nullptr;
    const auto* proxy = std::get_if<std::shared_ptr<NativeProxy>>(&args[index]);
    return proxy != nullptr ? *proxy : nullptr;
}

// The argument at index as a native object; empty when it is missing, null or of another kind.
inline std::shared_ptr<NativeObject> NativeObjectArg(const NativeArgs& args, size_t index) {
    if (index >= args.size()) return nullptr;
    const auto* object = std::get_if<std::shared_ptr<NativeObject>>(&args[index]);
    return object != nullptr ? *object : nullptr;
}

// A whole number of either width; false for anything else.
inline bool NativeInteger(const NativeValue& value, int64_t& out) {
    if (const auto* narrow = std::get_if<int32_t>(&value)) {
        out = *narrow;
        return true;
    }
    if (const auto* wide = std::get_if<int64_t>(&value)) {
        out = *wide;
        return true;
    }
    return false;
}

}  // namespace engine
