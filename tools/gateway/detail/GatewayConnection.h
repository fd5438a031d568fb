#pragma once
// One accepted socket of the gateway: handshake, key exchange, frame checks, answers and scripted actions.
// Everything here runs on the gateway's thread.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "tools/gateway/GatewayCodec.h"
#include "tools/gateway/GatewayPeer.h"
#include "tools/gateway/GatewayScript.h"

namespace gateway {
class GatewayKey;
}

namespace gateway::detail {

// One session of the gateway, which may outlive its socket: a silent reconnect continues it on a new one.
struct Session {
    std::int64_t firstId = 0;
    std::string key;                  // the key text of the last socket that established it
    std::uint32_t lastClientSeq = 0;  // last client seq of a group other than 0
    std::uint32_t serverSeq = 0;      // last own seq given
    std::deque<Bytes> sentBodies;     // plain bodies of own messages of groups other than 0, oldest first
};

// What a connection needs of its gateway.
class PeerServices {
  public:
    virtual ~PeerServices() = default;
    virtual const GatewayScript& Script() const = 0;
    virtual const GatewayKey& Key() const = 0;
    virtual std::shared_ptr<Session> FindSession(std::int64_t id) const = 0;
    virtual void AddSession(std::int64_t id, std::shared_ptr<Session> session) = 0;
    // Runs `change` under the record's lock and wakes the waiters.
    virtual void Record(const std::function<void(GatewayRecord&)>& change) = 0;
    virtual void Log(std::string_view line) = 0;
    // Called once per connection, when its socket is closed.
    virtual void ConnectionEnded(int index) = 0;
};

class GatewayConnection : public std::enable_shared_from_this<GatewayConnection> {
  public:
    GatewayConnection(PeerServices& peer, boost::asio::ip::tcp::socket socket, int index,
                      std::int64_t sessionId, ConnectionScript script);

    void Begin();
    // The socket under the WebSocket layer in WebSocket mode.
    boost::asio::ip::tcp::socket& Socket() { return ws_ ? ws_->next_layer() : socket_; }
    void Perform(const Action& action);
    // The gateway stops: close at once.
    void Close();

  private:
    enum class Phase { AwaitKeyExchange, Live, Ended };
    enum class End { None, Fin, Rst };
    struct Outgoing {
        Bytes bytes;
        End end = End::None;
    };

    void BeginSession();
    void Read();
    void OnRead(const boost::system::error_code& error, std::span<const std::uint8_t> bytes);
    // Each returns false when the socket has ended.
    bool HandleBody(const Bytes& body);
    bool HandleKeyExchange(const Bytes& body);
    bool HandleLive(const Bytes& body);
    bool CheckFrame(const FrameHeader& header, std::string_view where);
    bool HandleReconnectRequest(const Bytes& payload);
    bool HandleHeartbeat(const Bytes& payload);
    bool HandleClientPack(const Bytes& payload);
    void HandleVersionQuery();
    bool RunSteps(Step::On on, const FrameHeader* header);
    void SendHandshake();

    void SendFrame(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> payload,
                   bool compressed);
    void SendServerPack(std::uint32_t seqSc);
    void Queue(Bytes bytes, End end = End::None);
    void Pump();
    void RecordFrame(const FrameHeader& header, const Bytes& payload, bool fromPack);
    void Violate(const std::string& text);
    void Finish();
    std::string Name() const;

    PeerServices& peer_;
    boost::asio::ip::tcp::socket socket_;
    // WebSocket mode: owns the socket (socket_ is then empty).
    std::unique_ptr<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
    boost::beast::flat_buffer wsBuffer_;
    int index_;
    std::int64_t sessionId_;
    ConnectionScript script_;
    std::string v_;
    std::string key_;  // session key text, empty before the key exchange
    std::shared_ptr<Session> session_;
    FrameCutter cutter_;
    std::array<std::uint8_t, 16384> readBuffer_{};
    Phase phase_ = Phase::AwaitKeyExchange;
    std::deque<Outgoing> writes_;
    bool writing_ = false;
    bool endQueued_ = false;
    bool finished_ = false;
    bool handshakeSent_ = false;
    bool expectClientPack_ = false;
    std::vector<int> stepMatches_;
};

}  // namespace gateway::detail
