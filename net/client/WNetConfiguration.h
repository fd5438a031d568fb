#pragma once

#include <string>

#include "net/client/WNetServiceType.h"

namespace QV::WNet {

// How one service is set up: its type and the name of its network thread.
class WNetConfiguration {
  public:
    WNetServiceType ServiceType() const { return serviceType_; }
    void SetServiceType(WNetServiceType type) { serviceType_ = type; }
    const std::string& ThreadName() const { return threadName_; }
    void SetThreadName(std::string name) { threadName_ = std::move(name); }

  private:
    WNetServiceType serviceType_ = WNetServiceType::TCPService;
    std::string threadName_ = "Service Thread";
};

}  // namespace QV::WNet
