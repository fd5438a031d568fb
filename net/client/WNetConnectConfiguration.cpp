/*
 * Builds a connection's settings and keeps its event filter as a bit mask of disabled kinds.
 */
#include "net/client/WNetConnectConfiguration.h"

#include "net/wire/WNetSettings.h"

namespace QV::WNet {

WNetConnectConfiguration::WNetConnectConfiguration(WNetServiceType serviceType, std::string uniqueIdentifier)
    : serviceType_(serviceType),
      uniqueIdentifier_(std::move(uniqueIdentifier)),
      initializeExchangeRc4Key_(WNetSettings::Current().initializeExchangeRc4Key) {}

const std::vector<IPAddress>& WNetConnectConfiguration::DefaultIPAddresses() {
    static const std::vector<IPAddress> none;
    return none;
}

void WNetConnectConfiguration::EnableMessageType(WNetIncomingMessageType kind) {
    // With bits 6 disabled, enabling 2 leaves 4.
    disabledMessageTypes_ = disabledMessageTypes_ & ~kind;
}

bool WNetConnectConfiguration::IsMessageTypeEnabled(WNetIncomingMessageType kind) const {
    const int bits = static_cast<int>(kind);
    // One enabled bit is enough: kind 6 with 4 disabled leaves 2, so true.
    return (bits & ~static_cast<int>(disabledMessageTypes_)) != 0;
}

}  // namespace QV::WNet
