/*
 * Serves one accepted socket: it sends the handshake, checks the client's key exchange, then
 * answers enciphered frames as the connection's script directs. Begin leads to a read loop in
 * which OnRead cuts the byte stream into bodies and HandleBody passes them on by phase; a false
 * result stops the loop. Replies and scripted actions meet in Queue, and Pump writes them one at a
 * time. Sequence numbers and sent messages live in a Session shared through the peer, so a later
 * connection can resume them. Finish ends the connection, and pending callbacks hold a shared
 * pointer and test finished_.
 */
#include "tools/gateway/detail/GatewayConnection.h"

#include <ctime>
#include <limits>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/gateway/GatewayKey.h"

namespace gateway::detail {

namespace {

namespace asio = boost::asio;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Length of both halves of the session key: v_ from the gateway and r from the client, 24
// characters when joined.
constexpr std::size_t kRandomTextLength = 12;
// How many numbered messages a session keeps for resending. Once the 257th is stored the first is
// gone, and a server pack can no longer include it.
constexpr std::size_t kServerPackHistory = 256;
// The client's random alphabet: 1-9, a-z without o, A-Z without O.
constexpr std::string_view kRandomAlphabet = "123456789abcdefghijklmnpqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ";

// `fill` writes the members between the braces and must pair each key with one value for the
// result to be valid JSON.
template <typename Fill>
std::string Json(Fill fill) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    fill(writer);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

void Key(Writer& writer, std::string_view key) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void Text(Writer& writer, std::string_view text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Callers look up members right after this, which RapidJSON permits on objects only, so arrays and
// bare values are turned down here.
bool ParseObject(const Bytes& payload, rapidjson::Document* document) {
    document->Parse(reinterpret_cast<const char*>(payload.data()), payload.size());
    return !document->HasParseError() && document->IsObject();
}

// Comparing each character with those before it finds repeats; at 12 characters that is 66
// comparisons at most.
bool IsRandomText(std::span<const std::uint8_t> text) {
    if (text.size() != kRandomTextLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kRandomAlphabet.find(static_cast<char>(text[i])) == std::string_view::npos) return false;
        for (std::size_t k = 0; k < i; ++k)
            if (text[k] == text[i]) return false;
    }
    return true;
}

// Tests the header as it arrived, before any deciphering. HandleLive uses it too, to tell a plain
// frame from an enciphered one.
bool IsPlainKeyExchange(const FrameHeader& header) {
    return header.version == 1 && header.compressed == 0 && header.group == 0 && header.cmd == 0 &&
           header.seq == 0;
}

// Reads the big-endian sequence number from bytes 4 to 7 of a plain body, so 0, 0, 1, 2 gives 258.
// The body must hold at least 8 bytes. Widening before the shift keeps a top byte of 128 or more
// from overflowing a signed int.
std::uint32_t SeqOf(const Bytes& body) {
    return (std::uint32_t{body[4]} << 24) | (std::uint32_t{body[5]} << 16) | (std::uint32_t{body[6]} << 8) |
           std::uint32_t{body[7]};
}

}  // namespace

GatewayConnection::GatewayConnection(PeerServices& peer, asio::ip::tcp::socket socket, int index,
                                     std::int64_t sessionId, ConnectionScript script)
    : peer_(peer),
      socket_(std::move(socket)),
      index_(index),
      sessionId_(sessionId),
      script_(std::move(script)),
      cutter_(peer.Script().maxFrameBytes) {
    // From here the WebSocket stream owns the socket and socket_ is moved-from, so code shared by
    // both transports goes through Socket().
    if (peer.Script().webSocket)
        ws_ = std::make_unique<boost::beast::websocket::stream<asio::ip::tcp::socket>>(std::move(socket_));
}

// Kept apart from the constructor because shared_from_this works only once a shared pointer owns
// the object. The step counters are sized here, before RunSteps indexes them.
void GatewayConnection::Begin() {
    stepMatches_.assign(script_.steps.size(), 0);
    if (!ws_) {
        BeginSession();
        return;
    }
    ws_->binary(true);
    ws_->async_accept([self = shared_from_this()](const boost::system::error_code& error) {
        // The connection may have been closed while the WebSocket handshake was pending.
        if (self->finished_) return;
        if (error) {
            self->peer_.Log(self->Name() + ": WebSocket handshake failed: " + error.message());
            self->Finish();
            return;
        }
        self->BeginSession();
    });
}

void GatewayConnection::BeginSession() {
    // Each answer leaves at once: with Nagle on, an answer written right behind another one (a heartbeat
    // reply, then an echo) waits for the client's delayed acknowledgement, some 40 ms.
    boost::system::error_code ignored;
    Socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    // Leaves before v_ is made and before any read starts. The empty v_ is what later tells
    // Perform that a handshake is out of place here.
    if (script_.mode == ConnectionScript::Mode::AcceptThenRst) {
        Queue({}, End::Rst);
        return;
    }
    // Made even when no handshake is sent now, because a scripted Handshake action may send it
    // later.
    v_ = RandomKeyText(kRandomTextLength);
    if (v_.empty()) {
        peer_.Log(Name() + ": the random source failed; closing");
        Finish();
        return;
    }
    if (script_.mode == ConnectionScript::Mode::Normal) SendHandshake();
    // The handshake is already queued at this point, so what these steps send follows it on the
    // wire. A step may also reset the connection, in which case no read is started.
    RunSteps(Step::On::Accept, nullptr);
    if (!finished_) Read();
}

// Runs at most once per socket, so a scripted Handshake after the automatic one does nothing.
void GatewayConnection::SendHandshake() {
    if (handshakeSent_) return;
    handshakeSent_ = true;
    const std::string handshake = Json([&](Writer& w) {
        Key(w, "s");
        w.Int64(sessionId_);
        Key(w, "public_key");
        Text(w, peer_.Key().PublicPem());
        Key(w, "v");
        Text(w, v_);
    });
    // Queued directly and not through SendFrame: the handshake is enciphered JSON behind a length,
    // with no frame header.
    Queue(LengthPrefixed(Rc4(peer_.Script().initialKey, AsBytes(handshake))));
    peer_.Record([&](GatewayRecord& r) { r.connections[index_].handshakeSent = true; });
}

// Turns one scripted action into queued output. An earlier action of the same step may have ended
// the connection, hence the first check.
void GatewayConnection::Perform(const Action& action) {
    if (finished_) return;
    switch (action.kind) {
        case Action::Kind::Send:
            SendFrame(action.group, action.cmd, AsBytes(action.bytes), action.compressed);
            break;
        case Action::Kind::Kick: {
            const std::string json = Json([&](Writer& w) {
                Key(w, "reason");
                Text(w, action.bytes);
            });
            SendFrame(0, 9, AsBytes(json), false);
            break;
        }
        case Action::Kind::KickNotJson:
            SendFrame(0, 9, AsBytes(action.bytes), false);
            break;
        case Action::Kind::OtherDevice:
            SendFrame(0, 8, {}, false);
            break;
        case Action::Kind::Fin:
            // The end travels through the queue as an empty item, so bytes queued earlier leave
            // first and anything queued later is dropped.
            Queue({}, End::Fin);
            break;
        case Action::Kind::Rst:
            Queue({}, End::Rst);
            break;
        case Action::Kind::Length: {
            // Big-endian, so 258 goes out as 0, 0, 1, 2. Nothing is enciphered and no body
            // follows, which lets a script announce a length that it does not honour.
            const std::uint32_t v = action.length;
            Queue({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
            break;
        }
        case Action::Kind::Raw: {
            const auto bytes = AsBytes(action.bytes);
            Queue(Bytes(bytes.begin(), bytes.end()));
            break;
        }
        case Action::Kind::Handshake:
            if (!v_.empty()) SendHandshake();  // not on an accept-then-reset socket
            break;
    }
}

// Ends the connection at once; output still waiting in the queue is not sent.
void GatewayConnection::Close() {
    Finish();
}

// Starts one read. OnRead calls this again when it has dealt with the data, so no two reads
// overlap.
void GatewayConnection::Read() {
    if (ws_) {
        ws_->async_read(wsBuffer_,
                        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                            const auto data = self->wsBuffer_.cdata();
                            // The bytes are copied because consume invalidates the buffer's
                            // memory, and the buffer has to be empty before the next message is
                            // read into it.
                            const std::vector<std::uint8_t> bytes(
                                static_cast<const std::uint8_t*>(data.data()),
                                static_cast<const std::uint8_t*>(data.data()) + data.size());
                            self->wsBuffer_.consume(self->wsBuffer_.size());
                            self->OnRead(error, bytes);
                        });
        return;
    }
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
            self->OnRead(error, std::span<const std::uint8_t>(self->readBuffer_.data(), size));
        });
}

void GatewayConnection::OnRead(const boost::system::error_code& error, std::span<const std::uint8_t> bytes) {
    if (finished_) return;
    if (error) {  // the client closed or reset, or the socket broke
        Finish();
        return;
    }
    // The cutter keeps an incomplete frame between calls, so frames may be split or joined across
    // reads and WebSocket messages in any way.
    cutter_.Append(bytes);
    Bytes body;
    std::int64_t badLength = 0;
    for (;;) {  // each body taken consumes bytes, so this ends with the data at hand
        const FrameCutter::Result result = cutter_.Next(&body, &badLength);
        if (result == FrameCutter::Result::NeedMore) break;
        if (result == FrameCutter::Result::BadLength) {
            Violate("frame length " + std::to_string(badLength) + " outside 8 to " +
                    std::to_string(peer_.Script().maxFrameBytes));
            return;
        }
        // False means that the connection is finished, so no further body is handled and no new
        // read is started.
        if (!HandleBody(body)) return;
    }
    Read();
}

bool GatewayConnection::HandleBody(const Bytes& body) {
    if (phase_ == Phase::AwaitKeyExchange) return HandleKeyExchange(body);
    return HandleLive(body);
}

// Recovers r, joins it to v_ as the session key and opens a session under this connection's id.
// Any failed check records a violation and closes.
bool GatewayConnection::HandleKeyExchange(const Bytes& body) {
    if (!handshakeSent_) {
        Violate("the client sent a frame though no handshake was sent");
        return false;
    }
    std::optional<SplitFrame> frame = SplitBody(body);
    if (!frame || !IsPlainKeyExchange(frame->header)) {
        Violate("the first frame is not the plain key exchange (group 0, cmd 0, seq 0)");
        return false;
    }
    // The payload is Base64 text around the bytes that the gateway's private key decrypts.
    const std::optional<Bytes> cipherText = Base64Decode(AsText(frame->payload));
    if (!cipherText) {
        Violate("the key exchange is not Base64");
        return false;
    }
    const std::optional<Bytes> r = peer_.Key().Decrypt(*cipherText);
    if (!r) {
        Violate("the key exchange does not decrypt with the gateway's key");
        return false;
    }
    if (!IsRandomText(*r)) {
        Violate("the key exchange text is not 12 distinct characters of the random alphabet");
        return false;
    }
    // The order matters: v_ first, then r. Once key_ is set, SendFrame enciphers with it and no
    // longer with the initial key.
    key_ = v_ + AsText(*r);
    session_ = std::make_shared<Session>();
    session_->firstId = sessionId_;
    session_->key = key_;
    // Registered with the peer so that a later connection can find the session by this id and
    // resume it.
    peer_.AddSession(sessionId_, session_);
    phase_ = Phase::Live;
    RecordFrame(frame->header, frame->payload, false);
    peer_.Record([&](GatewayRecord& record) {
        record.connections[index_].keyExchanged = true;
        record.connections[index_].sessionKey = key_;
    });
    peer_.Log(Name() + ": key exchange done");
    // Runs after the key, session and phase are set, so frames sent by these steps use the session
    // key and are numbered from 1.
    RunSteps(Step::On::KeyExchange, nullptr);
    return !finished_;
}

// Deciphers, checks and records one frame, lets the built-in handling answer it, then runs the
// script's steps.
bool GatewayConnection::HandleLive(const Bytes& body) {
    std::optional<SplitFrame> frame = SplitBody(body);
    // A plain (0, 0) is the one frame the client does not encipher; anything else is under the session key.
    if (!frame || !IsPlainKeyExchange(frame->header)) frame = SplitBody(Rc4(key_, body));
    // CheckFrame also advances the session's client sequence number, so it must run exactly once
    // per frame.
    if (!frame || !CheckFrame(frame->header, "")) return false;
    const FrameHeader header = frame->header;
    RecordFrame(header, frame->payload, false);

    bool data = false;
    if (header.group == 0 && header.cmd == 1) {
        if (!HandleReconnectRequest(frame->payload)) return false;
    } else if (header.group == 0 && header.cmd == 2) {
        if (!HandleHeartbeat(frame->payload)) return false;
    } else if (header.group == 0 && header.cmd == 3) {
        if (!HandleClientPack(frame->payload)) return false;
    } else if (header.group == 3 && header.cmd == 2 && script_.version != ConnectionScript::Version::AsData) {
        HandleVersionQuery();
    } else {
        // Group 0 commands without a branch above end up here as well.
        data = true;
    }
    // Steps come after the built-in reply: one that matches (0, 2) sends its frames behind the
    // heartbeat answer.
    const bool stepped = RunSteps(Step::On::Frame, &header);
    // The echo is withheld only if a step really ran. With `nth` 2, the first matching frame is
    // still echoed and the second is not.
    if (data && !stepped && script_.data == ConnectionScript::Data::Echo)
        SendFrame(header.group, header.cmd, frame->payload, script_.compressEcho);
    return !finished_;
}

// Group 0 must carry seq 0; all other groups share one counter. After seq 4, a frame in group 3
// must have 5 and the next, in group 7, must have 6. The counter moves only when the frame passes.
// `where` is put before the message to name a frame inside a resend pack.
bool GatewayConnection::CheckFrame(const FrameHeader& header, std::string_view where) {
    const std::string prefix(where);
    if (header.version != 1) {
        Violate(prefix + "version " + std::to_string(header.version) + ", expected 1");
        return false;
    }
    if (header.compressed != 0) {
        Violate(prefix + "compressed flag " + std::to_string(header.compressed) + ", expected 0");
        return false;
    }
    const std::uint32_t expected = header.group == 0 ? 0 : session_->lastClientSeq + 1;
    if (header.seq != expected) {
        Violate(prefix + "seq " + std::to_string(header.seq) + " in group " + std::to_string(header.group) +
                ", expected " + std::to_string(expected));
        return false;
    }
    if (header.group != 0) session_->lastClientSeq = header.seq;
    return true;
}

// Answers a request to resume an earlier session. A malformed request closes the connection; a
// refused one is answered and the connection goes on with the session it opened at the key
// exchange.
bool GatewayConnection::HandleReconnectRequest(const Bytes& payload) {
    using Mode = ConnectionScript::Reconnect;
    rapidjson::Document request;
    // Each HasMember comes before its lookup because RapidJSON's operator[] requires the member to
    // exist.
    if (!ParseObject(payload, &request) || !request.HasMember("session") || !request["session"].IsInt64() ||
        !request.HasMember("seqSc") || !request["seqSc"].IsUint() || !request.HasMember("rc4") ||
        !request["rc4"].IsString()) {
        Violate("the reconnect request is not {\"session\", \"seqSc\", \"rc4\"}");
        return false;
    }
    const auto refuse = [&](const char* why) {
        peer_.Log(Name() + ": reconnect refused (" + why + ")");
        const std::string json = Json([&](Writer& w) {
            Key(w, "errno");
            w.Int(script_.refuseErrno);
        });
        SendFrame(0, 1, AsBytes(json), false);
    };
    switch (script_.reconnect) {
        case Mode::Ignore:
            peer_.Log(Name() + ": reconnect request left unanswered");
            return true;
        case Mode::Garble:
            peer_.Log(Name() + ": reconnect answered garbled");
            SendFrame(0, 1, AsBytes(script_.garbleText), false);
            return true;
        case Mode::Refuse:
            refuse("scripted");
            return true;
        case Mode::Accept:
            break;
    }
    const std::shared_ptr<Session> old = peer_.FindSession(request["session"].GetInt64());
    // Points into `request`, so it is valid only while that document lives.
    const std::string_view oldKey(request["rc4"].GetString(), request["rc4"].GetStringLength());
    // A request that names this connection's own new session is refused too. The key must be that
    // of the connection which last held the session, since each resume replaces it.
    if (!old || old == session_ || old->key != oldKey) {
        refuse("unknown session or key");
        return true;
    }
    // Normally the last number received. With 7 held and a scripted 3, the client is told 3, and
    // CheckFrame then expects 4 next.
    const std::uint32_t seqCs = script_.seqCs.value_or(old->lastClientSeq);
    old->lastClientSeq = seqCs;  // the client resends from seqCs + 1
    // The next reconnect has to present this connection's key, no longer the earlier one.
    old->key = key_;
    // From here frames are numbered and stored in the old session, and the one made at the key
    // exchange is left behind.
    session_ = old;
    // Files the resumed session under this connection's id too, so a later request can name it.
    // firstId stays the same throughout, which keeps the records of a chain of reconnects
    // together.
    peer_.AddSession(sessionId_, old);
    // Allows a single resend pack; HandleClientPack clears it.
    expectClientPack_ = true;
    peer_.Record([&](GatewayRecord& record) { record.connections[index_].resumedSession = old->firstId; });
    peer_.Log(Name() + ": reconnect accepted");
    const std::string json = Json([&](Writer& w) {
        Key(w, "errno");
        w.Int(0);
        Key(w, "seqCs");
        w.Uint(seqCs);
    });
    // Queued before the server pack, so the client learns that the reconnect was accepted before
    // the missed messages arrive.
    SendFrame(0, 1, AsBytes(json), false);
    switch (script_.serverPack) {
        case ConnectionScript::ServerPack::Send:
            SendServerPack(request["seqSc"].GetUint());
            break;
        case ConnectionScript::ServerPack::NotJson:
            SendFrame(0, 3, AsBytes(std::string_view("not json")), false);
            break;
        case ConnectionScript::ServerPack::None:
            break;
    }
    return true;
}

// The request is checked even when the script leaves heartbeats unanswered, so a malformed one
// still closes the connection.
bool GatewayConnection::HandleHeartbeat(const Bytes& payload) {
    rapidjson::Document heartbeat;
    if (!ParseObject(payload, &heartbeat) || !heartbeat.HasMember("timestamp") ||
        !heartbeat["timestamp"].IsUint64()) {
        Violate("the heartbeat is not {\"timestamp\": seconds}");
        return false;
    }
    if (script_.heartbeat == ConnectionScript::Heartbeat::Ignore) return true;
    const std::int64_t time = script_.heartbeatTime.value_or(static_cast<std::int64_t>(std::time(nullptr)));
    const std::string json = Json([&](Writer& w) {
        Key(w, "time");
        w.Int64(time);
    });
    SendFrame(0, 2, AsBytes(json), false);
    return true;
}

// Unpacks the messages that the client sends again after a reconnect. They are checked and
// recorded, but not echoed, and no steps run for the messages inside.
bool GatewayConnection::HandleClientPack(const Bytes& payload) {
    if (!expectClientPack_) {
        Violate("a resend pack without an accepted reconnect");
        return false;
    }
    expectClientPack_ = false;
    rapidjson::Document pack;
    const char* const kShape = "the resend pack is not {\"pack\": [[byte, ...], ...]} of whole messages";
    if (!ParseObject(payload, &pack) || !pack.HasMember("pack") || !pack["pack"].IsArray()) {
        Violate(kShape);
        return false;
    }
    const rapidjson::Value& messages = pack["pack"];
    for (rapidjson::SizeType i = 0; i < messages.Size(); ++i) {
        const rapidjson::Value& message = messages[i];
        // The size check guarantees a full header, which is why the result of SplitBody is used
        // below without a test.
        if (!message.IsArray() || message.Size() < kHeaderBytes) {
            Violate(kShape);
            return false;
        }
        Bytes body;
        body.reserve(message.Size());
        for (const rapidjson::Value& byte : message.GetArray()) {
            if (!byte.IsUint() || byte.GetUint() > 255) {
                Violate(kShape);
                return false;
            }
            body.push_back(static_cast<std::uint8_t>(byte.GetUint()));
        }
        const std::optional<SplitFrame> frame = SplitBody(body);
        const std::string where = "resend pack message " + std::to_string(i) + ": ";
        if (frame->header.group == 0) {
            Violate(where + "group 0 is never resent");
            return false;
        }
        // Messages must continue the sequence in array order: after a seqCs of 3 the first has 4
        // and the second 5. Those ahead of a bad one have already been recorded.
        if (!CheckFrame(frame->header, where)) return false;
        RecordFrame(frame->header, frame->payload, true);
    }
    return true;
}

// HandleLive sends AsData queries down the data path, so that case is here only to complete the
// switch.
void GatewayConnection::HandleVersionQuery() {
    switch (script_.version) {
        case ConnectionScript::Version::Reply:
            SendFrame(3, 2, AsBytes(script_.rspVsn), false);
            break;
        case ConnectionScript::Version::Wrong:
            SendFrame(3, 3, AsBytes(script_.rspVsn), false);
            break;
        case ConnectionScript::Version::None:
        case ConnectionScript::Version::AsData:
            break;
    }
}

// Runs the steps for one event in script order and tells whether any ran. `header` is null for
// Accept and KeyExchange, where group and cmd are not looked at.
bool GatewayConnection::RunSteps(Step::On on, const FrameHeader* header) {
    bool ran = false;
    for (std::size_t i = 0; i < script_.steps.size() && !finished_; ++i) {
        const Step& step = script_.steps[i];
        if (step.on != on) continue;
        if (header != nullptr &&
            ((step.group >= 0 && step.group != header->group) || (step.cmd >= 0 && step.cmd != header->cmd)))
            continue;
        // Counted before the `nth` test, so matches that do not run still count: with `nth` 2 the
        // first match is skipped, the second runs and the third is skipped.
        ++stepMatches_[i];
        if (step.nth != 0 && stepMatches_[i] != step.nth) continue;
        ran = true;
        for (const Action& action : step.actions) Perform(action);
    }
    return ran;
}

void GatewayConnection::SendFrame(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> payload,
                                  bool compressed) {
    // Checked before a number is taken, so a frame that will not be sent leaves no gap in the
    // sequence.
    if (endQueued_ || finished_) return;
    FrameHeader header;
    header.group = group;
    header.cmd = cmd;
    header.compressed = compressed ? 1 : 0;
    // Before the key exchange there is no session to count in, so such a frame keeps the header's
    // default seq.
    const bool numbered = session_ && group != 0;
    if (numbered) header.seq = ++session_->serverSeq;
    const Bytes body = compressed ? PlainBody(header, Deflate(payload)) : PlainBody(header, payload);
    if (numbered) {
        // Stored before enciphering, because after a reconnect the message is sent again under
        // another key.
        session_->sentBodies.push_back(body);
        if (session_->sentBodies.size() > kServerPackHistory) session_->sentBodies.pop_front();
    }
    Queue(LengthPrefixed(Rc4(key_.empty() ? std::string_view(peer_.Script().initialKey) : key_, body)));
}

// Collects the stored messages numbered above `seqSc`, oldest first: with 5 to 8 stored and
// `seqSc` 6, it sends 7 and 8. Each is a Base64 string, unlike the byte arrays in the client's
// pack. If nothing was missed, an empty array is sent.
void GatewayConnection::SendServerPack(std::uint32_t seqSc) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Key(w, "pack");
    w.StartArray();
    for (const Bytes& body : session_->sentBodies)
        if (SeqOf(body) > seqSc) Text(w, Base64Encode(body));
    w.EndArray();
    w.EndObject();
    SendFrame(0, 3, AsBytes(std::string_view(buffer.GetString(), buffer.GetSize())), false);
}

// Nothing is accepted after an end item, so that item is the last in the queue.
void GatewayConnection::Queue(Bytes bytes, End end) {
    if (endQueued_ || finished_) return;
    if (end != End::None) endQueued_ = true;
    writes_.push_back({std::move(bytes), end});
    Pump();
}

// Writes queued items in order with at most one asynchronous write pending, since overlapping
// writes could mix their bytes. The completion callback calls it again for the next item.
void GatewayConnection::Pump() {
    while (!writing_ && !finished_ && !writes_.empty()) {
        Outgoing& next = writes_.front();
        if (next.end == End::Fin) {
            writes_.pop_front();
            if (ws_) {  // a normal close; reading goes on until the client answers it
                // Stays set until the close completes, so no write can start in the meantime.
                writing_ = true;
                ws_->async_close(boost::beast::websocket::close_code::normal,
                                 [self = shared_from_this()](const boost::system::error_code&) {
                                     self->writing_ = false;
                                 });
                return;
            }
            boost::system::error_code ignored;
            socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            continue;  // reading goes on until the client closes
        }
        if (next.end == End::Rst) {
            // Earlier items have been written by now. Clearing the queue destroys the item `next`
            // refers to, so `next` must not be used below this line.
            writes_.clear();
            boost::system::error_code ignored;
            Socket().set_option(asio::socket_base::linger(true, 0), ignored);  // close now sends a reset
            Finish();
            return;
        }
        writing_ = true;
        // The write reads straight from the front item's memory, so the item is removed only once
        // the write is done. Items added at the back meanwhile do not move it.
        auto written = [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            self->writing_ = false;
            if (self->finished_) return;
            if (error) {
                self->Finish();
                return;
            }
            self->writes_.pop_front();
            self->Pump();
        };
        if (ws_) {
            // Each queued item becomes one WebSocket message.
            ws_->async_write(asio::buffer(next.bytes), std::move(written));
        } else {
            asio::async_write(socket_, asio::buffer(next.bytes), std::move(written));
        }
    }
}

void GatewayConnection::RecordFrame(const FrameHeader& header, const Bytes& payload, bool fromPack) {
    ReceivedFrame frame;
    frame.connection = index_;
    // The first id of a resumed session is recorded, so its frames can be gathered across
    // connections.
    frame.session = session_ ? session_->firstId : sessionId_;
    frame.version = header.version;
    frame.compressed = header.compressed;
    frame.group = header.group;
    frame.cmd = header.cmd;
    frame.seq = header.seq;
    frame.payload = AsText(payload);
    frame.fromPack = fromPack;
    peer_.Record([&](GatewayRecord& record) { record.frames.push_back(std::move(frame)); });
}

// Records and logs a breach of the protocol, then ends the connection. Callers must return at once
// and start no further read.
void GatewayConnection::Violate(const std::string& text) {
    peer_.Record([&](GatewayRecord& record) { record.violations.push_back({index_, text}); });
    peer_.Log(Name() + ": " + text + "; closing");
    Finish();
}

// Ends the connection from any state; repeated calls do nothing. Closing the socket makes pending
// operations complete, and their callbacks return early or do no further work.
void GatewayConnection::Finish() {
    if (finished_) return;
    const auto self = shared_from_this();  // the gateway may drop its own hold in ConnectionEnded
    // Set before the calls below, so that a nested call to Finish or Queue has no effect.
    finished_ = true;
    phase_ = Phase::Ended;
    boost::system::error_code ignored;
    Socket().close(ignored);
    peer_.Record([&](GatewayRecord& record) { record.connections[index_].ended = true; });
    peer_.Log(Name() + ": ended");
    // Comes last, when the socket is closed and the record shows the connection as ended.
    peer_.ConnectionEnded(index_);
}

std::string GatewayConnection::Name() const {
    return "connection " + std::to_string(index_);
}

}  // namespace gateway::detail
