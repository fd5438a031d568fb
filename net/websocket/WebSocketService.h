#pragma once
// The WebSocket channel service: connections by unique identifier, each with one WebSocket channel. It has
// no thread: UpdateConnections runs every connection's pass on the calling (main) thread.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "net/client/IWNetChannelService.h"

namespace QV::WNet {

class WebSocketConnection;

class WebSocketService final : public IWNetChannelService {
  public:
    WebSocketService();
    ~WebSocketService() override;

    WNetServiceType ServiceType() const override { return configuration_.ServiceType(); }
    void Start(const WNetConfiguration& configuration) override { configuration_ = configuration; }
    void Shutdown() override;
    // `domainName` is the WebSocket address; the port is not used.
    void Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                 int port) override;
    void ConnectAsync(const WNetConnectConfiguration& configuration, const std::string& domainName,
                      int port) override;
    // Throws QVFramework::NotImplementedError "WebSocket 不支持使用ipAddress方式，请使用域名方式".
    void Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress,
                 int port) override;
    void Reconnect(const std::string& id) override;
    void ForceProbeNetwork(const std::string& id) override;
    void Close(const std::string& id) override;
    WNetConnectStatus GetConnectStatus(const std::string& id) override;
    // The connection's WebSocket address.
    std::string GetConnectIP(const std::string& id) override;
    std::int64_t GetConnectServerTimestamp(const std::string& id) override;
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string& id) override;
    WNetSendResult Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                        std::span<const std::uint8_t> data) override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id) override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string& id) override;
    void RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) override;

    void UpdateConnections();

  private:
    WebSocketConnection* Find(const std::string& id) const;

    WNetConfiguration configuration_;
    std::map<std::string, std::unique_ptr<WebSocketConnection>> connections_;
};

}  // namespace QV::WNet
