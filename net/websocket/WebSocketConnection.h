#pragma once
// One named connection of the WebSocket service: one channel to one WebSocket address, and the message
// pools of that channel. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/client/IWNetConnection.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/session/SessionChannel.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace QV::WNet {

class WebSocketChannel;

class WebSocketConnection final : public IWNetConnection, public ISessionChannelOwner {
  public:
    explicit WebSocketConnection(WNetConnectConfiguration configuration);
    ~WebSocketConnection() override;
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    // Reconnecting while the channel is in the reconnect context, else its visible status; InvalidConnect
    // without a channel.
    WNetConnectStatus ConnectStatus() const override;
    // Throws QVFramework::NotImplementedError "WebSocket 不支持 IPEndPoint.".
    std::optional<IPEndPoint> IpEndPoint() const override;
    std::int64_t ServerTimestamp() const override;
    void ForceProbeNetwork() override;
    void Update() override;
    void Close() override;
    void Reconnect() override;
    // `domainName` is the WebSocket address; the port is not used (the address carries its own).
    void Connect(const std::string& domainName, int port) override;
    void ConnectAsync(const std::string& domainName, int port) override;
    // Throws QVFramework::NotImplementedError.
    void Connect(const IPAddress& ipAddress, int port) override;
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage() override;
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override;
    void RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) override;

    // For the channel.
    const WNetConnectConfiguration& Configuration() const override { return configuration_; }
    const std::string& DomainName() const { return domainName_; }
    std::unique_ptr<Impl::WNetOutgoingMessage> CreateOutgoingMessage(WNetOutgoingMessageType kind) override;
    std::unique_ptr<Impl::WNetIncomingMessage> CreateIncomingMessage(WNetIncomingMessageType kind,
                                                                     std::vector<std::uint8_t> data) override;
    void Recycle(std::unique_ptr<Impl::WNetOutgoingMessage> message) override;
    void Recycle(std::unique_ptr<Impl::WNetIncomingMessage> message) override;

  private:
    const WNetConnectConfiguration configuration_;
    std::string domainName_;
    std::deque<std::unique_ptr<Impl::WNetIncomingMessage>> incomingMessagesPool_;
    std::deque<std::unique_ptr<Impl::WNetOutgoingMessage>> outgoingMessagePool_;
    std::unique_ptr<WebSocketChannel> masterChannel_;  // destroyed before the pools
};

}  // namespace QV::WNet
