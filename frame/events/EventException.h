#pragma once

#include <stdexcept>
#include <string>

namespace QVFramework {

// The event bus's exception: a listener of the wrong shape, or a listener that threw during a dispatch.
class EventException : public std::runtime_error {
  public:
    explicit EventException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace QVFramework
