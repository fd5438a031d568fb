#pragma once
// An exception raised on the native side (a Java exception), as the bridge's throwing call forms hand it to
// the caller: the native class of the exception and its message. The forms that never throw turn it, and
// anything else a native method throws, into a failed NativeCallResult.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/native/NativeValue.h"

namespace engine {

class NativeException : public std::runtime_error {
  public:
    // what() reads as the native side prints it: "java.lang.IllegalStateException: message", or the class
    // alone when the message is empty.
    NativeException(std::string className, std::string message);

    const std::string& ClassName() const { return className_; }
    const std::string& Message() const { return message_; }

  private:
    std::string className_;
    std::string message_;
};

// The call's value, or a failed result "owner.method: what()" when it throws.
NativeCallResult CallCatchingNative(std::string_view owner, std::string_view method,
                                    const std::function<NativeValue()>& call);

}  // namespace engine
