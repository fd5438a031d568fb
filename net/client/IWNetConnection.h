#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "net/client/IPAddress.h"
#include "net/client/WNetSendResult.h"
#include "net/wire/IWNetIncomingMessage.h"
#include "net/wire/IWNetOutgoingMessage.h"
#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet {

// One named connection of a service. The service calls everything on its network thread, except
// ReadMessage, which a caller may also reach directly (ReadMessageAsync) while the network thread runs
// Update: an implementation keeps ReadMessage safe against that.
class IWNetConnection {
  public:
    virtual ~IWNetConnection() = default;

    virtual WNetConnectStatus ConnectStatus() const = 0;
    // The server end point of the connection's session; none before there is one.
    virtual std::optional<IPEndPoint> IpEndPoint() const = 0;
    virtual std::int64_t ServerTimestamp() const = 0;
    virtual void ForceProbeNetwork() = 0;
    virtual void Update() = 0;
    virtual void Close() = 0;
    virtual void Reconnect() = 0;
    // Resolves the name on the calling (network) thread, then connects.
    virtual void Connect(const std::string& domainName, int port) = 0;
    // Resolves the name off the network thread; a later Update connects.
    virtual void ConnectAsync(const std::string& domainName, int port) = 0;
    virtual void Connect(const IPAddress& ipAddress, int port) = 0;
    // The caller holds the message until it passes it to Send.
    virtual std::unique_ptr<IWNetOutgoingMessage> CreateMessage() = 0;
    virtual WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) = 0;
    virtual WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) = 0;
    // The caller holds the message until it hands it back with RecycleMessage.
    virtual std::unique_ptr<IWNetIncomingMessage> ReadMessage() = 0;
    virtual void RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) = 0;
};

}  // namespace QV::WNet
