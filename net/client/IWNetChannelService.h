#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/client/IPAddress.h"
#include "net/client/WNetConfiguration.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/client/WNetSendResult.h"
#include "net/client/WNetServiceType.h"
#include "net/wire/IWNetIncomingMessage.h"
#include "net/wire/IWNetOutgoingMessage.h"
#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet {

// A connection service: owns connections by their unique identifier and does their work on its own
// thread. `id` is a connection's unique identifier; an unknown one gives the empty result of each
// operation and is never an error.
class IWNetChannelService {
  public:
    virtual ~IWNetChannelService() = default;

    virtual WNetServiceType ServiceType() const = 0;
    virtual void Start(const WNetConfiguration& configuration) = 0;
    virtual void Shutdown() = 0;
    virtual void Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                         int port) = 0;
    virtual void ConnectAsync(const WNetConnectConfiguration& configuration, const std::string& domainName,
                              int port) = 0;
    virtual void Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress,
                         int port) = 0;
    virtual void Reconnect(const std::string& id) = 0;
    virtual void ForceProbeNetwork(const std::string& id) = 0;
    virtual void Close(const std::string& id) = 0;
    virtual WNetConnectStatus GetConnectStatus(const std::string& id) = 0;
    // "" without an end point.
    virtual std::string GetConnectIP(const std::string& id) = 0;
    virtual std::int64_t GetConnectServerTimestamp(const std::string& id) = 0;
    virtual std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string& id) = 0;
    virtual WNetSendResult Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) = 0;
    virtual WNetSendResult Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                                std::span<const std::uint8_t> data) = 0;
    virtual std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id) = 0;
    // Reads on the calling thread, without waiting for the service's thread.
    virtual std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string& id) = 0;
    // The service holds the message from the call on; it may take it back later, but before any later
    // call of the caller that waits for the service's thread.
    virtual void RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) = 0;
};

}  // namespace QV::WNet
