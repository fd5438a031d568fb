#pragma once

#include <stdexcept>
#include <string>

namespace QV::WNet {

// The connection library's exception: programming errors (a bad argument, an unsupported address family,
// a failed socket buffer set-up), never network failures, which are reported as events.
class WNetException : public std::runtime_error {
  public:
    explicit WNetException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace QV::WNet
