#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "net/client/IPAddress.h"
#include "net/client/WNetSendResult.h"
#include "net/wire/IWNetIncomingMessage.h"
#include "net/wire/IWNetOutgoingMessage.h"
#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet {

// One session over one socket to one server address. Every operation runs on the network thread.
class IWNetChannel {
  public:
    virtual ~IWNetChannel() = default;

    virtual WNetConnectStatus ConnectStatus() const = 0;
    virtual IPEndPoint RemoteEndPoint() const = 0;
    virtual std::int64_t ServerTimestamp() const = 0;
    virtual void ForceProbeNetwork() = 0;
    virtual void Update() = 0;
    virtual void Reconnect() = 0;
    virtual void Close() = 0;
    // The channel takes the message.
    virtual WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) = 0;
    virtual WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) = 0;
    // The oldest message of the application queue; the caller holds it until it is recycled.
    virtual std::unique_ptr<IWNetIncomingMessage> ReadMessage() = 0;
};

}  // namespace QV::WNet
