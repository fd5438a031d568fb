#pragma once
// A Lua error as it reaches C++: the error's text and the script stack where it was raised.

#include <stdexcept>
#include <string>

namespace binding {

class LuaException : public std::runtime_error {
  public:
    LuaException(std::string message, std::string traceback);

    const std::string& Message() const { return message_; }
    // "stack traceback:\n..." when the error came from running code; empty for load errors.
    const std::string& Traceback() const { return traceback_; }
    // what() is the message, then the traceback on the following lines.

  private:
    std::string message_;
    std::string traceback_;
};

}  // namespace binding
