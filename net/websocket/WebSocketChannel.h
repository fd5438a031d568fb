#pragma once
// The game-server session (handshake and key exchange, framing, heartbeat, kick notices, silent reconnect
// with resend) over a WebSocket client: each batch of frames goes out as one binary message, received
// messages are cut into frames like a TCP byte stream. Main thread only: the client's events fire inside
// Update, so the channel holds no locks.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/client/IPAddress.h"
#include "net/session/SessionChannel.h"
#include "net/session/detail/ReceiveRing.h"
#include "net/wire/WNetIncomingMessage.h"

namespace QV::WNet::detail {
class WebSocketClient;
}

namespace QV::WNet {

class WebSocketConnection;

class WebSocketChannel final : public SessionChannel {
  public:
    // `domain` is the WebSocket address ("ws://host:port/path" or "wss://..."). Does not connect.
    // `ownerConnection` outlives the channel.
    WebSocketChannel(WebSocketConnection& ownerConnection, std::string domain);
    ~WebSocketChannel() override;

    // There is no IP end point: the any-address with port 0.
    IPEndPoint RemoteEndPoint() const override { return {}; }
    // Delivers the client's events, then receive, send, heartbeat, connect timer and reconnect countdown.
    void Update() override;
    void Close() override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override;

    // Starts connecting to the channel's address.
    void Connect();

    const std::string& Domain() const { return domain_; }

  private:
    // The core's hooks.
    bool HasTransport() const override { return client_ != nullptr; }
    void ConnectInternalAsync() override;
    void Disconnect(int code, bool serverRefuse = false) override;
    // Status events carry no code, no refusal and no address.
    void LogConnectStatusChange(WNetConnectStatus status, int code, bool serverRefuse) override;
    IncomingPtr CreateErrorEvent(const std::string& text) override;
    void QueueForApplication(IncomingPtr message) override;

    // The client and its events.
    void OnOpen();
    void OnMessage(const std::vector<std::uint8_t>& data);
    void OnError(const std::string& message);
    void OnClose(int code, const std::string& reason);
    void HandleSocketError(int readyState, const std::string& text);
    void PollClosingClients();

    void SendUpdate();

    WebSocketConnection& ownerConnection_;
    const std::string domain_;
    std::unique_ptr<detail::WebSocketClient> client_;
    // Dropped clients whose closing handshake is still under way; polled until closed.
    std::vector<std::unique_ptr<detail::WebSocketClient>> closingClients_;

    detail::ReceiveRing receiveRing_;
    std::deque<IncomingPtr> releasedIncomingMessage_;  // the application queue
};

}  // namespace QV::WNet
