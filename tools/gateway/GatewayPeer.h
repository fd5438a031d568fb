#pragma once
// The local test gateway: the game server's side of the session, on loopback only, driven by a script.
// One thread of its own runs every socket; tests read what it received through the locked record.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gateway/GatewayScript.h"

namespace gateway {

// One client frame, plain, as it arrived (the key exchange, heartbeats, data, and each message of a
// client resend pack with fromPack set).
struct ReceivedFrame {
    int connection = 0;        // accept order, from 0
    std::int64_t session = 0;  // the first id of the session the frame belongs to (stays across reconnects)
    std::uint8_t version = 0;
    std::uint8_t compressed = 0;
    std::uint8_t group = 0;
    std::uint8_t cmd = 0;
    std::uint32_t seq = 0;
    std::string payload;
    bool fromPack = false;
};

struct ConnectionRecord {
    int index = 0;
    std::string localAddress;
    bool handshakeSent = false;
    bool keyExchanged = false;
    std::int64_t sessionId = 0;       // "s" of this socket's handshake
    std::string sessionKey;           // "v" followed by the recovered r, once exchanged
    std::int64_t resumedSession = 0;  // first id of the session a reconnect continued, else 0
    bool ended = false;
};

// A client frame that broke the session format; the socket was closed after it.
struct Violation {
    int connection = 0;
    std::string text;
};

enum class StopReason { None, Requested, TimeBound, ConnectionBound };

struct GatewayRecord {
    std::vector<ReceivedFrame> frames;
    std::vector<ConnectionRecord> connections;
    std::vector<Violation> violations;
    bool refusing = false;  // connections are refused at the moment
    StopReason stopReason = StopReason::None;
    bool stopped = false;  // the gateway's thread has finished
};

class GatewayPeer {
  public:
    // Lines about sockets and violations, never keys, r, session ids or payloads. Called on the
    // gateway's thread.
    using LogHook = std::function<void(std::string_view)>;

    explicit GatewayPeer(GatewayScript script, LogHook log = {});
    ~GatewayPeer();  // stops and joins
    GatewayPeer(const GatewayPeer&) = delete;
    GatewayPeer& operator=(const GatewayPeer&) = delete;

    // Checks the script, makes the RSA key when none is given, binds every address and starts the thread.
    // False with Error() on any failure; the gateway then holds no socket.
    bool Start();
    const std::string& Error() const;
    std::uint16_t Port() const;

    // Run on the gateway's thread, in call order. A connection that has ended ignores them.
    void Perform(int connection, Action action);
    void SetRefusing(bool refusing);
    // Idempotent; returns once the thread has ended. Not from a LogHook.
    void Stop();

    GatewayRecord Snapshot() const;
    // Waits until `done` holds for the record (called under the record's lock: do not call the peer from
    // it) or the timeout passes; returns whether it held.
    bool WaitFor(const std::function<bool(const GatewayRecord&)>& done,
                 std::chrono::milliseconds timeout) const;
    bool WaitForStop(std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gateway
