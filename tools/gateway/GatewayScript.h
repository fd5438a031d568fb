#pragma once
// What the gateway does: per accepted socket, how it answers and what it sends unasked. Built in C++ by
// in-process tests, or read from a JSON script file by qvgateway (format in tools/gateway/README.md).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

class GatewayKey;

// One thing the gateway does on a socket. Frames after the key exchange are enciphered with the session
// key; before it, with the initial key.
struct Action {
    enum class Kind {
        Send,         // a frame: group, cmd, payload; own seq from 1 for groups other than 0, else 0
        Kick,         // (0, 9) {"reason": text}
        KickNotJson,  // (0, 9) with `bytes` as the payload
        OtherDevice,  // (0, 8), empty payload
        Fin,          // after what is queued: shut the sending side, read until the client closes
        Rst,          // after what is queued: reset the connection
        Length,       // a bare length field of value `length` (0 for a zero length)
        Raw,          // `bytes` as they are, no framing
        Handshake,    // the handshake, on a socket that has not sent one yet (NeverHandshake)
    };
    Kind kind = Kind::Send;
    std::uint8_t group = 0;
    std::uint8_t cmd = 0;
    std::string bytes;  // payload (Send, KickNotJson), reason (Kick), raw bytes (Raw)
    bool compressed = false;
    std::uint32_t length = 0;

    static Action Send(std::uint8_t group, std::uint8_t cmd, std::string payload, bool compressed = false);
    static Action Kick(std::string reason);
    static Action KickNotJson(std::string payload);
    static Action OtherDevice();
    static Action Fin();
    static Action Rst();
    static Action ZeroLength();
    static Action Length(std::uint32_t value);
    static Action Raw(std::string bytes);
    static Action Handshake();
};

// When a step's actions run.
struct Step {
    enum class On {
        Accept,       // right after the socket is accepted (after the handshake when one is sent)
        KeyExchange,  // once the client's plain (0, 0) has been read and r recovered
        Frame,        // a client frame after the key exchange matches group and cmd
    };
    On on = On::KeyExchange;
    int group = -1;  // -1: any
    int cmd = -1;    // -1: any
    int nth = 0;     // 0: every match; n: only the n-th match on this socket
    std::vector<Action> actions;
};

struct ConnectionScript {
    enum class Mode {
        Normal,          // handshake at once, then the session
        AcceptThenRst,   // reset right after the accept; nothing is sent
        NeverHandshake,  // keep the socket open and send nothing unless a step says so
    };
    enum class Heartbeat { Answer, Ignore };
    enum class Data { Echo, Ignore };
    enum class Reconnect {
        Accept,  // a known session with its key: {"errno": 0, "seqCs": ...}, then the server's pack
        Refuse,  // {"errno": refuseErrno}
        Garble,  // `garbleText` as the reply payload
        Ignore,  // no reply
    };
    enum class ServerPack {
        Send,     // {"pack": [server messages the client missed]}
        None,     // none is sent
        NotJson,  // a payload that is not JSON
    };
    enum class Version {
        AsData,  // (3, 2) is data like any other frame
        Reply,   // answered on (3, 2) with `rspVsn` as the payload
        Wrong,   // answered on (3, 3) with `rspVsn`
        None,    // not answered
    };

    Mode mode = Mode::Normal;
    Heartbeat heartbeat = Heartbeat::Answer;
    std::optional<std::int64_t> heartbeatTime;  // the reply's "time"; the gateway's clock when empty
    Data data = Data::Echo;
    bool compressEcho = false;
    Reconnect reconnect = Reconnect::Accept;
    int refuseErrno = 1;  // also the answer to an unknown session or key
    std::string garbleText = "garbled";
    std::optional<std::uint32_t> seqCs;  // the "seqCs" to claim; the last client seq held when empty
    ServerPack serverPack = ServerPack::Send;
    Version version = Version::AsData;
    std::string rspVsn;  // the version reply's payload text, sent as it is
    // Data frames matched by a Frame step are not echoed; control frames keep their own handling.
    std::vector<Step> steps;
};

struct ListenAddress {
    std::string address;                         // "127.0.0.1", "127.0.0.2" or "::1"
    std::optional<ConnectionScript> connection;  // sockets accepted here; else the script's choice by order
};

struct GatewayScript {
    std::vector<ListenAddress> listen = {{"127.0.0.1", std::nullopt}};
    std::uint16_t port = 0;  // 0: one free port, the same on every address
    std::string initialKey;  // 24 printable ASCII characters
    int rsaBits = 1024;
    std::shared_ptr<const GatewayKey> key;  // made at start with rsaBits when empty
    double maxSeconds = 60;                 // the gateway stops this long after its start
    int maxConnections = 100;               // ... or once this many accepted sockets have all ended
    bool refuse = false;                    // start refusing connections
    int refuseAfter = -1;                   // refuse once this many sockets were accepted; -1: never
    std::int64_t firstSessionId = 1;        // the i-th accepted socket gets firstSessionId + i
    std::size_t maxFrameBytes = 1 << 20;    // largest client frame body
    // Each socket first accepts a WebSocket handshake; frames then travel in binary messages (each
    // message any whole number of bytes of the same length-prefixed stream).
    bool webSocket = false;
    std::vector<ConnectionScript> connections;  // by accept order, from 0
    ConnectionScript defaultConnection;         // sockets past the list
};

bool IsValidInitialKey(std::string_view key);

// The key file holds the 24 characters, optionally followed by one line end. The error never holds the key.
std::optional<std::string> ReadInitialKeyFile(const std::filesystem::path& path, std::string* error);

// Every field of GatewayScript but the key and the initial key; unknown members are errors.
std::optional<GatewayScript> ParseScript(std::string_view json, std::string* error);

}  // namespace gateway
