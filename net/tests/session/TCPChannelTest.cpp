// TCPChannel against the in-process gateway over loopback sockets. The test plays the network thread: it
// runs the channel's passes itself and moves the library clock by hand, so every time-out, heartbeat and
// reconnect countdown happens at a chosen moment; waits for the sockets are bounded.

#include "net/session/TCPChannel.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "net/client/NetReportSink.h"
#include "net/client/WNetClient.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/WNetTime.h"
#include "net/wire/detail/Base64.h"
#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/GatewayPeer.h"

namespace QV::WNet::TCPService {
namespace {

using gateway::Action;
using gateway::ConnectionScript;
using gateway::GatewayRecord;
using gateway::ReceivedFrame;
using Impl::WNetIncomingMessage;
using Impl::WNetOutgoingMessage;
using Status = WNetConnectStatus;
using Type = WNetIncomingMessageType;

// Both ends must hold the same text: SetUp puts it into the channel's configuration and Script
// into the gateway's. A handshake frame built by a test is sealed with it too.
constexpr char kInitialKey[] = "Channel-test-initial-key";
constexpr auto kTimeout = std::chrono::seconds(60);     // a safety net: loopback answers in milliseconds
constexpr auto kQuiet = std::chrono::milliseconds(60);  // how long "nothing more happens" is watched

// The span does not own its bytes. Calls such as Send(1, 1, AsBytes("c" + std::to_string(i))) work
// because the temporary string lives until the end of the full expression; storing the span would
// leave it dangling.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the connection would give the channel: plain messages, no pools; counts the verify notices.
class TestOwner final : public ITCPChannelOwner {
  public:
    // The channel gets this by reference through Configuration(). Tests change it before
    // MakeChannel, so that the values are in place when the channel is built.
    WNetConnectConfiguration config;
    int verifySuccess = 0;
    int verifyFailed = 0;

    const WNetConnectConfiguration& Configuration() const override { return config; }
    const std::string& DomainName() const override { return domain_; }
    double ResolveDnsTime() const override { return 0.0; }
    std::unique_ptr<WNetOutgoingMessage> CreateOutgoingMessage(WNetOutgoingMessageType kind) override {
        auto message = std::make_unique<WNetOutgoingMessage>();
        message->SetMessageType(kind);
        return message;
    }
    std::unique_ptr<WNetIncomingMessage> CreateIncomingMessage(Type kind,
                                                               std::vector<std::uint8_t> data) override {
        auto message = std::make_unique<WNetIncomingMessage>(kind);
        message->SetBuffer(std::move(data));
        return message;
    }
    std::unique_ptr<WNetIncomingMessage> CreateLoggingMessage(Type kind, std::string text) override {
        auto message = CreateIncomingMessage(kind, {});
        // A logging message is an incoming message with no payload whose text sits in the error
        // message field. Pass copies that field to AppEvent::text, for errors and warnings alike.
        message->SetErrorMsg(std::move(text));
        return message;
    }
    // The parameter takes ownership, so the message is freed when the call returns. That is all
    // recycling means without a pool.
    void Recycle(std::unique_ptr<WNetOutgoingMessage>) override {}
    void Recycle(std::unique_ptr<WNetIncomingMessage>) override {}
    void ChannelConnectVerifySuccess(TCPChannel&) override { ++verifySuccess; }
    void ChannelConnectVerifyFailed(TCPChannel&) override { ++verifyFailed; }

  private:
    std::string domain_;
};

// One message the application read, copied, with the pass that produced it.
struct AppEvent {
    // Passes are numbered from 1, so 0 can stand for "not seen". The pass number lets a test tell
    // whether two messages were delivered together or one pass apart.
    int pass = 0;
    Type type = Type::Error;
    Status status = Status::InvalidConnect;
    int code = 0;
    std::string text;
    bool serverRefuse = false;
    std::uint8_t group = 0;
    std::uint8_t cmd = 0;
    std::string data;
    std::int64_t heartbeat = 0;
};

// The defaulted comparison lets whole vectors of expected and actual changes be compared at once,
// which checks order and number as well as content.
struct StatusChange {
    Status status;
    int code;
    bool operator==(const StatusChange&) const = default;
};
struct ErrorEvent {
    int code;
    std::string text;
    bool operator==(const ErrorEvent&) const = default;
};

// The test library finds this by argument-dependent lookup and uses it to print failed
// comparisons, instead of dumping the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StatusChange& s) {
    return out << "status " << static_cast<int>(s.status) << " (" << s.code << ")";
}
std::ostream& operator<<(std::ostream& out, const ErrorEvent& e) {
    return out << "error " << e.code << " \"" << e.text << "\"";
}

// A plain frame body: the 8-byte header, then the payload.
std::vector<std::uint8_t> PlainUnit(std::uint8_t group, std::uint8_t cmd, std::uint32_t seq,
                                    std::string_view payload, bool compressed = false) {
    // Sized once and filled: GCC 12's optimiser reports a false out-of-bounds copy for an insert after a
    // list.
    std::vector<std::uint8_t> unit(8 + payload.size());
    unit[0] = 1;
    // This sets just the flag; the payload is copied as it stands. A caller that passes true with
    // plain text gets a message that claims to be compressed and does not inflate, which one of
    // the resend pack cases relies on.
    unit[1] = compressed ? 1 : 0;
    unit[2] = group;
    unit[3] = cmd;
    // The sequence number is written highest byte first: i = 0 shifts by 24 and i = 3 by 0, so 258
    // becomes 0, 0, 1, 2 in bytes 4 to 7.
    for (int i = 0; i < 4; ++i) unit[4 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), unit.begin() + 8);
    return unit;
}

// The bytes under the key, after their big-endian length.
std::string SealedFrame(std::string_view key, std::span<const std::uint8_t> bytes) {
    // The length is taken from the encrypted bytes and written in the clear before them, so a
    // receiver can cut the frame before it decrypts anything.
    const std::vector<std::uint8_t> sealed = Encrypt::Impl::Rc4Encrypt::Encrypt(AsBytes(key), bytes);
    const std::uint32_t length = static_cast<std::uint32_t>(sealed.size());
    std::string frame = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                         static_cast<char>(length >> 8), static_cast<char>(length)};
    frame.append(sealed.begin(), sealed.end());
    return frame;
}

// A server frame built here, for bytes the gateway must send in one write.
std::string ServerFrame(std::string_view key, std::uint8_t group, std::uint8_t cmd, std::uint32_t seq,
                        std::string_view payload) {
    // The key has to be the session key of the connection the frame is sent on, read from the
    // gateway's record once the session exists. The initial key fits the handshake alone.
    return SealedFrame(key, PlainUnit(group, cmd, seq, payload));
}

// Keeps the order in which the gateway recorded the frames. The result holds copies, because
// callers pass temporary snapshots that are gone after the statement. Frames unpacked from a
// client resend pack are included and marked with fromPack.
std::vector<ReceivedFrame> FramesOf(const GatewayRecord& record, int connection) {
    std::vector<ReceivedFrame> frames;
    for (const ReceivedFrame& frame : record.frames) {
        if (frame.connection == connection) frames.push_back(frame);
    }
    return frames;
}

// The pairs asked for most often are (0, 1), the reconnect request, and (0, 2), the heartbeat.
// Connections are counted from 0 in the order the gateway took them, so a reconnect gets the next
// number.
int CountFrames(const GatewayRecord& record, int connection, int group, int cmd) {
    int count = 0;
    for (const ReceivedFrame& frame : FramesOf(record, connection)) {
        if (frame.group == group && frame.cmd == cmd) ++count;
    }
    return count;
}

// Brackets nested far deeper than any parse takes: a recursive reader would run out of stack on them.
std::string Nested(std::size_t bytes = 2'000'000) {
    return std::string(bytes, '[');
}

// One message of a server resend pack: its plain header and payload in Base64.
std::string PackEntry(std::uint8_t group, std::uint8_t cmd, std::uint32_t seq, std::string_view payload,
                      bool compressed = false) {
    return detail::Base64Encode(PlainUnit(group, cmd, seq, payload, compressed));
}

// The connection script of a reconnect that is accepted and answered with `pack` as the server's pack.
ConnectionScript WithServerPack(ConnectionScript connection, std::string pack) {
    // The gateway's own pack is switched off so that the step's is the one the channel gets. The
    // step fires on the reconnect request, frame (0, 1), and sends the given text as (0, 3),
    // readable or not.
    connection.serverPack = ConnectionScript::ServerPack::None;
    gateway::Step step;
    step.on = gateway::Step::On::Frame;
    step.group = 0;
    step.cmd = 1;  // right after the reconnect reply
    step.actions = {Action::Send(0, 3, std::move(pack))};
    connection.steps.push_back(step);
    return connection;
}

// Text that does not parse leaves the document null, not an object. Tests that look up fields
// therefore check IsObject first, or rely on the gateway having accepted the same text.
rapidjson::Document ParseJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    return document;
}

// Public: the case tables of a test drive it through lambdas.
class TCPChannelTest : public testing::Test {
  public:
    // Generating an RSA key is slow, so one key serves the whole suite. The shared pointer is to
    // const, which keeps one test from changing it for the next. A test that needs another size
    // makes its own.
    static void SetUpTestSuite() {
        std::string error;
        key_ = gateway::GatewayKey::Generate(1024, &error);
        ASSERT_TRUE(key_) << error;
    }
    static void TearDownTestSuite() { key_.reset(); }

    // The sink is installed before any channel exists, so reports from the very first connect are
    // caught.
    void SetUp() override {
        NetReportSink::Install(sink_);
        owner_.config.SetInitializeExchangeRc4Key(kInitialKey);
    }
    // The channel goes first: it refers to the owner and may still have operations on a socket to
    // the peer. The sink is removed after both. The zero-byte switch is a static setting, so it is
    // put back here or it would change the behaviour of later tests.
    void TearDown() override {
        channel_.reset();
        peer_.reset();
        NetReportSink::Install(nullptr);
        WNetClient::SetActiveZeroByteReconnect(false);
    }

    // Gives each caller a fresh script that matches the channel's key. Tests change the copy
    // before they hand it to StartPeer.
    gateway::GatewayScript Script() const {
        gateway::GatewayScript script;
        script.initialKey = kInitialKey;
        script.key = key_;
        script.maxSeconds = 60;
        return script;
    }
    void StartPeer(gateway::GatewayScript script) {
        peer_ = std::make_unique<gateway::GatewayPeer>(std::move(script));
        ASSERT_TRUE(peer_->Start()) << peer_->Error();
    }
    void StartPeer() { StartPeer(Script()); }

    // The peer must be running, because its port is read here. Connect is called at once, but its
    // outcome becomes visible through later passes, so a test can still move the clock or queue
    // sends before the first pass.
    void MakeChannel(std::string_view address = "127.0.0.1") {
        const std::optional<IPAddress> ip = IPAddress::Parse(address);
        ASSERT_TRUE(ip);
        channel_ = std::make_unique<TCPChannel>(owner_, IPEndPoint{*ip, peer_->Port()});
        channel_->Connect(*ip, peer_->Port());
    }

    // One network-thread pass, and what the application can read after it.
    void Pass() {
        ++pass_;
        channel_->Update();
        // Reads until the channel has nothing left, so one pass may yield several events. Each
        // message is freed at the end of its turn, which is why its fields and payload are copied.
        while (std::unique_ptr<IWNetIncomingMessage> message = channel_->ReadMessage()) {
            // A cast to a reference throws std::bad_cast if the message is of another type, so a
            // wrong type fails the test loudly instead of being skipped.
            const auto& own = dynamic_cast<const WNetIncomingMessage&>(*message);
            AppEvent event;
            event.pass = pass_;
            event.type = own.MessageType();
            event.status = own.ConnectStatus();
            event.code = own.ErrorCode();
            event.text = own.ErrorMsg();
            event.serverRefuse = own.ServerRefuse();
            event.group = own.Group();
            event.cmd = own.CMD();
            event.data.assign(own.Data().begin(), own.Data().end());
            event.heartbeat = own.HeartbeatSyncTimestamp();
            events_.push_back(std::move(event));
        }
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout) {
        // The deadline uses the real clock, while the channel lives on the fake one. Waiting here
        // can therefore never trigger a heartbeat, a time-out or a reconnect; that takes Advance.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The pass comes before the test of the condition, so at least one pass runs even if
            // the condition already holds, and the last pass before the deadline still counts.
            Pass();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    // Passes for a short while, for checks that nothing more happens.
    void PumpQuietly() {
        // The condition is never met, so the passes go on for the whole quiet time. The false
        // result is expected and ignored.
        PumpUntil([] { return false; }, kQuiet);
    }
    // Takes a new snapshot after every pass. It also keeps the channel reading, so a test that
    // must leave data unread on the socket has to wait on the peer directly instead.
    bool PumpUntilPeer(const std::function<bool(const GatewayRecord&)>& done) {
        return PumpUntil([&] { return done(peer_->Snapshot()); });
    }
    // Looks through all events kept so far, not just new ones. After a first Connected it returns
    // true at once for Connected, so tests that wait for a second one look at Statuses().back() or
    // count from a remembered position.
    bool PumpUntilStatus(Status status) {
        return PumpUntil([&] {
            for (const StatusChange& s : Statuses())
                if (s.status == status) return true;
            return false;
        });
    }
    bool PumpUntilData(std::size_t count, std::chrono::milliseconds timeout = kTimeout) {
        return PumpUntil([&] { return Data().size() >= count; }, timeout);
    }
    // Connected alone is not enough: the first heartbeat is sent around then and may still be on
    // its way. Waiting for it at the gateway gives later frame counts a fixed start. The wait
    // looks at connection 0, so it suits a freshly started peer.
    void Establish(std::string_view address = "127.0.0.1") {
        MakeChannel(address);
        ASSERT_TRUE(PumpUntilStatus(Status::Connected));
        ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 0, 0, 2) >= 1; }));
    }
    // Moves the library clock and nothing else. The channel notices the new time in its next pass,
    // so an Advance is followed by one of the pumping helpers.
    void Advance(double seconds) { clock_.Advance(seconds); }

    // The list is rebuilt from the events on each call. Callers that use back() must know that a
    // status has already arrived.
    std::vector<StatusChange> Statuses() const {
        std::vector<StatusChange> statuses;
        for (const AppEvent& e : events_)
            if (e.type == Type::StatusChange) statuses.push_back({e.status, e.code});
        return statuses;
    }
    std::vector<ErrorEvent> Errors() const {
        std::vector<ErrorEvent> errors;
        for (const AppEvent& e : events_)
            if (e.type == Type::ErrorMessage) errors.push_back({e.code, e.text});
        return errors;
    }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> warnings;
        for (const AppEvent& e : events_)
            if (e.type == Type::WarningMessage) warnings.push_back(e.text);
        return warnings;
    }
    std::vector<std::string> Data() const {
        std::vector<std::string> data;
        for (const AppEvent& e : events_)
            if (e.type == Type::Data) data.push_back(e.data);
        return data;
    }
    // Events from `from` on, kinds named: "S<status>(code)", "E<code>", "D<payload>".
    std::vector<std::string> Trace(std::size_t from = 0) const {
        // Events of other kinds, such as heartbeat replies and warnings, are left out. With the
        // status numbers used here, "S4(0)" is Reconnecting, "S5(0)" Connected and "S7(20003)"
        // Disconnected with its code. A `from` at the end of the list gives an empty trace.
        std::vector<std::string> trace;
        for (std::size_t i = from; i < events_.size(); ++i) {
            const AppEvent& e = events_[i];
            if (e.type == Type::StatusChange)
                trace.push_back("S" + std::to_string(static_cast<int>(e.status)) + "(" +
                                std::to_string(e.code) + ")");
            else if (e.type == Type::ErrorMessage)
                trace.push_back("E" + std::to_string(e.code));
            else if (e.type == Type::Data)
                trace.push_back("D" + e.data);
        }
        return trace;
    }
    std::vector<qvtest::CapturingReportSink::Report> ReportsOfType(std::string_view type) const {
        std::vector<qvtest::CapturingReportSink::Report> found;
        // In the captured tuple, element 1 is the report's type and element 3 its fields as JSON
        // text, which the tests compare or parse.
        for (const auto& report : sink_->Reports())
            if (std::get<1>(report) == type) found.push_back(report);
        return found;
    }
    int Connections() const { return static_cast<int>(peer_->Snapshot().connections.size()); }
    // For failure messages: what the application saw and what the gateway found wrong.
    std::string Describe() const {
        std::string text = "events:";
        for (const std::string& e : Trace()) text += " " + e;
        for (const ErrorEvent& e : Errors()) text += "\n  error " + std::to_string(e.code) + " " + e.text;
        // The peer may be missing when a failure is described between two cases, so its part is
        // optional.
        if (peer_) {
            const GatewayRecord record = peer_->Snapshot();
            text += "\nconnections: " + std::to_string(record.connections.size());
            for (const auto& v : record.violations)
                text += "\n  violation " + std::to_string(v.connection) + ": " + v.text;
            for (const ReceivedFrame& f : record.frames)
                text += "\n  frame c" + std::to_string(f.connection) + " (" + std::to_string(f.group) + "," +
                        std::to_string(f.cmd) + ") seq " + std::to_string(f.seq) +
                        (f.fromPack ? " pack" : "");
        }
        return text;
    }
    // Resets the peer's current socket and waits for the channel's silent reconnect to begin.
    void ResetAndWaitForReconnecting(int connection) {
        // Statuses up to here are remembered so that a Reconnecting from an earlier loss does not
        // end the wait. Only entries from this position on are looked at.
        const std::size_t before = Statuses().size();
        peer_->Perform(connection, Action::Rst());
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<StatusChange> statuses = Statuses();
            for (std::size_t i = before; i < statuses.size(); ++i)
                if (statuses[i].status == Status::Reconnecting) return true;
            return false;
        }));
    }

    static inline std::shared_ptr<const gateway::GatewayKey> key_;
    // The second value is the wall time, which the first heartbeat carries as 1700000000. The
    // clock is declared before the channel and so outlives it.
    WNetFakeClock clock_{1000.0, 1.7e9};
    std::shared_ptr<qvtest::CapturingReportSink> sink_ = std::make_shared<qvtest::CapturingReportSink>();
    // The channel keeps a reference to this owner, so the owner must be declared before it and
    // thereby destroyed after it.
    TestOwner owner_;
    std::unique_ptr<gateway::GatewayPeer> peer_;
    std::unique_ptr<TCPChannel> channel_;
    std::vector<AppEvent> events_;
    int pass_ = 0;
};

// ---- first connect ----

TEST_F(TCPChannelTest, FirstConnectShowsStatusesReportsSuccessAndSwitchesToTheSessionKey) {
    struct Case {
        int bits;
        const char* address;
        std::size_t replyLengthField;  // 8 + Base64 of the RSA block
    };
    // The length follows from the key size. 2048 bits give a block of 256 bytes, 344 characters in
    // Base64, plus the 8-byte header: 352. 512 bits give 64 bytes, 88 characters and 96 in all.
    // The two cases also cover IPv4 and IPv6.
    const Case cases[] = {{2048, "127.0.0.1", 352}, {512, "::1", 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        events_.clear();
        // A new sink for each case, or the second would find the success report of the first and
        // count two.
        sink_ = std::make_shared<qvtest::CapturingReportSink>();
        NetReportSink::Install(sink_);
        std::string error;
        gateway::GatewayScript script = Script();
        script.key = gateway::GatewayKey::Generate(c.bits, &error);
        ASSERT_TRUE(script.key) << error;
        script.listen = {{c.address, std::nullopt}};
        StartPeer(std::move(script));
        owner_.verifySuccess = 0;

        MakeChannel(c.address);
        // The step lies between Connect and the first pass, so exactly this time separates the
        // start of the connect from its success. The report shows it as 250 milliseconds.
        Advance(0.25);  // the connect takes 250 ms of library time
        ASSERT_TRUE(PumpUntilStatus(Status::Connected));
        const std::vector<StatusChange> expected = {
            {Status::Connecting, 0}, {Status::VerifyConnecting, 0}, {Status::Connected, 0}};
        EXPECT_EQ(expected, Statuses());
        // Checking every event here also shows that nothing but status changes has reached the
        // application by the time it is connected.
        for (const AppEvent& e : events_) EXPECT_EQ("ConnectStatusChange", e.text);
        EXPECT_EQ(1, owner_.verifySuccess);

        const auto success = ReportsOfType("gate_connect_success");
        ASSERT_EQ(1u, success.size());
        const rapidjson::Document fields = ParseJson(std::get<3>(success[0]));
        ASSERT_TRUE(fields.IsObject());
        EXPECT_EQ(250, fields["connect_time"].GetInt());
        EXPECT_EQ(c.address, std::string(fields["connect_ip"].GetString()));

        // The plain reply first, then the heartbeat under "v" + r: the gateway reads it with the session key.
        ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return FramesOf(r, 0).size() >= 2; }));
        const std::vector<ReceivedFrame> frames = FramesOf(peer_->Snapshot(), 0);
        EXPECT_EQ(0, frames[0].group);
        EXPECT_EQ(0, frames[0].cmd);
        // The recorded payload no longer has its header, so 8 is added to get back to the value
        // the length field carried.
        EXPECT_EQ(c.replyLengthField, frames[0].payload.size() + 8);
        EXPECT_EQ(0, frames[1].group);
        EXPECT_EQ(2, frames[1].cmd);
        EXPECT_EQ(R"({"timestamp":1700000000})", frames[1].payload);

        // The default script echoes data, so "ping" coming back shows that both directions work
        // under the session key.
        EXPECT_EQ(WNetSendResult::Queued, channel_->Send(4, 1, AsBytes("ping")));
        ASSERT_TRUE(PumpUntilData(1));
        EXPECT_EQ(std::vector<std::string>{"ping"}, Data());
        EXPECT_TRUE(peer_->Snapshot().violations.empty());
        channel_.reset();
        peer_.reset();
    }
}

TEST_F(TCPChannelTest, FirstConnectFailuresEndTheChannelWithoutReconnect) {
    // `script` changes the gateway before it starts and `provoke` drives the channel into the
    // failure. The last number is how often the owner is told that verification failed, which is
    // not the same for all three causes.
    struct Case {
        const char* name;
        std::function<void(gateway::GatewayScript&)> script;
        std::function<void(TCPChannelTest&)> provoke;
        StatusChange finalStatus;
        ErrorEvent error;
        int verifyFailed;
    };
    const Case cases[] = {
        {"never handshakes",
         [](gateway::GatewayScript& s) { s.defaultConnection.mode = ConnectionScript::Mode::NeverHandshake; },
         [](TCPChannelTest& t) {
             ASSERT_TRUE(t.PumpUntilStatus(Status::VerifyConnecting));
             // Stops just short of the limit and checks that the attempt is still alive, then adds
             // 0.2 to reach 30.1 seconds. Together the two steps place the connect time-out
             // between 29.9 and 30.1.
             t.Advance(29.9);
             t.PumpQuietly();
             EXPECT_EQ(Status::VerifyConnecting, t.channel_->ConnectStatus());
             t.Advance(0.2);
         },
         {Status::Disconnected, 20003},
         {20003, "Connect timeout, channel disconnect."},
         1},
        {"refuses",
         [](gateway::GatewayScript& s) { s.refuse = true; },
         [](TCPChannelTest&) {},
         {Status::Disconnected, 20010},
         {20010, "Socket connect complete, Error!! SocketError = ConnectionRefused"},
         1},
        {"resets while the channel waits for the handshake",
         [](gateway::GatewayScript& s) { s.defaultConnection.mode = ConnectionScript::Mode::NeverHandshake; },
         [](TCPChannelTest& t) {
             ASSERT_TRUE(t.PumpUntilStatus(Status::VerifyConnecting));
             // The client's connect may complete before the gateway has taken the socket in.
             ASSERT_TRUE(
                 t.peer_->WaitFor([](const GatewayRecord& r) { return !r.connections.empty(); }, kTimeout));
             t.peer_->Perform(0, Action::Rst());
         },
         {Status::Disconnected, 20003},
         {20003, "TryReconnect, channel never connected, disconnect !!!"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        owner_.verifyFailed = 0;
        gateway::GatewayScript script = Script();
        c.script(script);
        StartPeer(std::move(script));
        MakeChannel();
        c.provoke(*this);
        // Waits for the error rather than the status. The comparison below then requires exactly
        // one error, and the last status must carry the expected code.
        ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
        EXPECT_EQ(c.finalStatus, Statuses().back());
        EXPECT_EQ(std::vector<ErrorEvent>{c.error}, Errors());
        EXPECT_EQ(c.verifyFailed, owner_.verifyFailed);
        EXPECT_EQ(WNetConnectStatus::Disconnected, channel_->ConnectStatus());

        // Two minutes are far longer than the reconnect countdowns used in these tests, so a
        // wrongly scheduled attempt would show up. The bound is "at most one" because a refused
        // connect need not appear in the gateway's record.
        Advance(120);
        PumpQuietly();
        EXPECT_LE(Connections(), 1) << "no second connect";
        EXPECT_EQ(1u, Errors().size());
        channel_.reset();
        peer_.reset();
    }
}

// ---- send path ----

TEST_F(TCPChannelTest, NumbersMessagesAndSendsThoseOfTheConnectWaitAtTheFirstConnected) {
    gateway::GatewayScript script = Script();
    // Without echoes the channel receives no data, and the gateway's record shows just what the
    // channel sent.
    script.defaultConnection.data = ConnectionScript::Data::Ignore;
    StartPeer(std::move(script));
    MakeChannel();
    // Before Connected: group 0 is dropped, other groups wait with their numbers.
    EXPECT_EQ(WNetSendResult::Queued, channel_->Send(0, 5, AsBytes("dropped")));
    // Both messages are sent before any pass has run, so no socket can have taken them yet; Queued
    // says merely that the channel accepted them. The dropped group 0 message got the same answer.
    EXPECT_EQ(WNetSendResult::Queued, channel_->Send(3, 1, AsBytes("w1")));
    EXPECT_EQ(WNetSendResult::Queued, channel_->Send(3, 2, AsBytes("w2")));
    ASSERT_TRUE(PumpUntilStatus(Status::Connected));
    channel_->Send(1, 1, AsBytes("a"));
    channel_->Send(0, 7, AsBytes("z"));
    channel_->Send(1, 1, AsBytes("b"));
    ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return FramesOf(r, 0).size() >= 7; }));

    struct Expected {
        int group, cmd;
        std::uint32_t seq;
        const char* payload;  // null: not compared
    };
    // The waiting messages go out between the key-exchange reply and the first heartbeat. Group 0
    // carries sequence number 0 and uses none up: "a" is 3 and "b" is 4 although "z" lies between
    // them. The dropped message took no number either, since "w1" has 1.
    const Expected expected[] = {{0, 0, 0, nullptr}, {3, 1, 1, "w1"}, {3, 2, 2, "w2"}, {0, 2, 0, nullptr},
                                 {1, 1, 3, "a"},     {0, 7, 0, "z"},  {1, 1, 4, "b"}};
    const std::vector<ReceivedFrame> frames = FramesOf(peer_->Snapshot(), 0);
    // The wait above ends at seven frames or more. The exact count here makes an extra frame fail,
    // and it guards the indexing below.
    ASSERT_EQ(std::size(expected), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].group, frames[i].group);
        EXPECT_EQ(expected[i].cmd, frames[i].cmd);
        EXPECT_EQ(expected[i].seq, frames[i].seq);
        if (expected[i].payload) {
            EXPECT_EQ(expected[i].payload, frames[i].payload);
        }
    }
    EXPECT_TRUE(peer_->Snapshot().violations.empty());
}

// Whether each end of the loopback connections to `port` in this process (the channel's socket and the
// in-process peer's) has Nagle off, by socket; listening sockets left out.
std::vector<bool> NoDelayOfConnectionsTo(std::uint16_t port) {
    std::vector<bool> noDelay;
    // Each entry is named after an open descriptor of this process. A name that is not a number
    // makes stoi throw and is skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        int type = 0, listening = 0, flag = 0;
        socklen_t length = sizeof type;
        // getsockopt fails for a descriptor that is not a socket, including the one that reads
        // this directory, so files and pipes drop out here.
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
        // getsockopt writes the length back, so it is set again before each call.
        length = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening != 0) continue;
        sockaddr_in local{}, remote{};
        socklen_t localLength = sizeof local, remoteLength = sizeof remote;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            local.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
            continue;
        // The gateway's end has the port as its local port and the channel's end as its remote
        // port. Accepting either finds both ends of one connection, which is why a single session
        // yields two entries. Other sockets of the process match neither.
        if (ntohs(local.sin_port) != port && ntohs(remote.sin_port) != port) continue;
        length = sizeof flag;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, &length) != 0) continue;
        noDelay.push_back(flag != 0);
    }
    return noDelay;
}

// A send made right at Connected (as an onConnected callback does) travels right behind the key-exchange
// reply and the first heartbeat, and its echo right behind the heartbeat's answer: with Nagle on at either
// end, such a second small write waits for the other end's delayed acknowledgement (some 40 ms). Both ends
// are checked by their sockets rather than by the echo's delay, which a loaded machine sets as well.
TEST_F(TCPChannelTest, SendMadeAtConnectedIsEchoedWithoutWaitingForAnAcknowledgement) {
    StartPeer();
    MakeChannel();
    ASSERT_TRUE(PumpUntilStatus(Status::Connected));
    channel_->Send(1, 1, AsBytes("hello gateway"));
    ASSERT_TRUE(PumpUntilData(1)) << "the echo never came";
    // Exactly two entries are expected, so an end that was not found fails the test just as one
    // with Nagle still on does.
    EXPECT_EQ((std::vector<bool>{true, true}), NoDelayOfConnectionsTo(peer_->Port()))
        << "the channel's socket and the peer's, each with Nagle off";
    EXPECT_TRUE(peer_->Snapshot().violations.empty());
}

TEST_F(TCPChannelTest, SendAnswersDroppedForAMessageNotMadeByAConnection) {
    StartPeer();
    MakeChannel();
    EXPECT_EQ(WNetSendResult::Dropped, channel_->Send(nullptr));
    EXPECT_EQ(WNetSendResult::Queued, channel_->Send(std::make_unique<WNetOutgoingMessage>()));
}

// ---- receive path ----

TEST_F(TCPChannelTest, HeartbeatReplyEndsItsPassAndTheDataOfTheSameWriteFollowInOrder) {
    gateway::GatewayScript script = Script();
    // The gateway must not answer heartbeats by itself, or its reply would be mistaken for the one
    // built below.
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    StartPeer(std::move(script));
    Establish();
    const std::string key = peer_->Snapshot().connections[0].sessionKey;
    // All three frames go out in one write so that they can be read together. Any gap between the
    // passes that deliver them then comes from the channel's own rule and not from the network.
    peer_->Perform(0, Action::Raw(ServerFrame(key, 0, 2, 0, R"({"time":7})") +
                                  ServerFrame(key, 1, 3, 1, "d1") + ServerFrame(key, 1, 3, 2, "d2")));
    ASSERT_TRUE(PumpUntilData(2));
    int replyPass = 0;
    std::vector<int> dataPasses;
    for (const AppEvent& e : events_) {
        if (e.type == Type::HeartBeatMessage) replyPass = e.pass;
        if (e.type == Type::Data) dataPasses.push_back(e.pass);
    }
    ASSERT_NE(0, replyPass);
    // The reply ends its pass although more frames are waiting. The next pass delivers both data
    // messages, so a heartbeat reply costs the data behind it one pass and no more.
    EXPECT_EQ(replyPass + 1, dataPasses[0]);
    EXPECT_EQ(dataPasses[0], dataPasses[1]);
    EXPECT_EQ((std::vector<std::string>{"d1", "d2"}), Data());
}

TEST_F(TCPChannelTest, ReceivesFramesLargerThanTheRingAndInflatesCompressedOnes) {
    // The 50000-byte payload and its header are about twelve times this capacity, so the frame can
    // arrive only if the receive buffer grows. The value must be set before the channel is made.
    owner_.config.SetReceiveBufferCapacity(4096);
    StartPeer();
    Establish();
    std::string large(50000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
    const std::string text = "a compressed payload, a compressed payload, a compressed payload";
    peer_->Perform(0, Action::Send(1, 4, large));
    // The last argument asks the gateway to compress. The application must get the original text,
    // without having to know that it was compressed.
    peer_->Perform(0, Action::Send(1, 5, text, true));
    ASSERT_TRUE(PumpUntilData(2));
    EXPECT_EQ(large, Data()[0]);
    EXPECT_EQ(text, Data()[1]);
}

TEST_F(TCPChannelTest, BadLengthFieldStopsReceivingWithError20004) {
    // 0xfffffffe is -2 when read as a signed number. The last case is 16 MiB plus the 8-byte
    // header plus one, 16777225, which is one byte above the largest frame allowed.
    const std::pair<const char*, Action> cases[] = {
        {"zero", Action::ZeroLength()},
        {"negative", Action::Length(0xfffffffe)},
        {"above the frame cap", Action::Length(16 * 1024 * 1024 + 8 + 1)},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        events_.clear();
        StartPeer();
        Establish();
        peer_->Perform(0, action);
        // This frame is well formed. After a bad length the channel cannot know where the next
        // frame begins, so it must not be delivered.
        peer_->Perform(0, Action::Send(1, 1, "after"));
        ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
        PumpQuietly();
        // The error appears once, although the passes go on: receiving has stopped, and the same
        // bytes are not cut again.
        EXPECT_EQ((std::vector<ErrorEvent>{{20004, "Process receive buffer error."}}), Errors());
        EXPECT_TRUE(Data().empty());
        channel_.reset();
        peer_.reset();
    }
}

// ---- server close ----

TEST_F(TCPChannelTest, ServerFinEndsTheSessionWithoutReconnect) {
    StartPeer();
    Establish();
    // Remembers the position so that the trace leaves out the statuses of the first connect.
    const std::size_t from = events_.size();
    peer_->Perform(0, Action::Fin());
    ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
    // On a server close the status comes before the error. An orderly close is the server's
    // decision, so no Reconnecting appears and the context becomes invalid.
    EXPECT_EQ((std::vector<std::string>{"S7(20003)", "E20003"}), Trace(from));
    EXPECT_EQ("Server disconnect.", Errors()[0].text);
    EXPECT_EQ(WNetConnectContext::Invalid, channel_->ConnectContext());
    EXPECT_EQ(1u, ReportsOfType("net_fail").size());
    Advance(120);
    PumpQuietly();
    EXPECT_EQ(1, Connections());
}

TEST_F(TCPChannelTest, ServerFinCountsAsSocketErrorWhenZeroByteReconnectIsOn) {
    // The switch is static and applies to the channel made afterwards. TearDown turns it off
    // again.
    WNetClient::SetActiveZeroByteReconnect(true);
    StartPeer();
    Establish();
    const std::size_t from = events_.size();
    peer_->Perform(0, Action::Fin());
    ASSERT_TRUE(PumpUntilStatus(Status::Reconnecting));
    // The same close as in the test before now leads to Reconnecting and no error. The reason is
    // visible just in the report, where the zero-byte read has its own code, 20102.
    EXPECT_EQ((std::vector<std::string>{"S4(0)"}), Trace(from));
    const auto reports = ReportsOfType("gate_socket_error");
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(R"({"error_code":20102,"error_type":"20102","error_msg":"Socket receive with zero byte",)"
              R"("reconnect_time":0})",
              std::get<3>(reports[0]));
}

// ---- heartbeat ----

TEST_F(TCPChannelTest, UnansweredHeartbeatsStartTheSilentReconnectInsteadOfAFourth) {
    owner_.config.SetHeartBeatInterval(10);
    gateway::GatewayScript script = Script();
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    StartPeer(std::move(script));
    Establish();  // the first heartbeat at 0
    const auto heartbeats = [&] { return CountFrames(peer_->Snapshot(), 0, 0, 2); };
    // With the interval at 10, heartbeats are due at 10 and 20 after the first at 0. Each round
    // stops at 9.75 to show that none is sent early, then adds the last quarter second.
    for (int expected : {2, 3}) {
        Advance(9.75);
        PumpQuietly();
        EXPECT_EQ(expected - 1, heartbeats());
        Advance(0.25);
        ASSERT_TRUE(PumpUntil([&] { return heartbeats() == expected; }));
    }
    // At 30 three heartbeats are unanswered, so the channel treats the connection as lost in place
    // of sending another. The final count stays 3.
    Advance(10);
    ASSERT_TRUE(PumpUntilStatus(Status::Reconnecting));
    EXPECT_EQ(Status::Reconnecting, channel_->ConnectStatus());
    // The reconnect is silent: the channel's own status has changed, while the status meant for
    // display still says Connected.
    EXPECT_EQ(Status::Connected, channel_->VisibleStatus());
    PumpQuietly();
    EXPECT_EQ(3, heartbeats());
}

TEST_F(TCPChannelTest, HeartbeatReplySetsTheServerTimeAndRaisesAnEvent) {
    struct Case {
        const char* reply;
        std::optional<std::int64_t> time;  // none: the reply has no effect
    };
    // An array is no object and changes nothing, while an object without "time" counts as a reply
    // with time 0. The server time therefore goes 4242, 4242, 0 over the three cases.
    const Case cases[] = {{R"({"time":4242})", 4242}, {"[1,2]", std::nullopt}, {R"({"other":1})", 0}};
    gateway::GatewayScript script = Script();
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    StartPeer(std::move(script));
    Establish();
    std::int64_t last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const std::size_t from = events_.size();
        peer_->Perform(0, Action::Send(0, 2, c.reply));
        peer_->Perform(0, Action::Send(1, 1, "marker"));  // passes after the reply
        // The size check comes first, since the last event may still be the marker of the previous
        // case. Once the new marker is last, the effect of the reply, if any, is among the events
        // before it.
        ASSERT_TRUE(PumpUntil([&] { return events_.size() > from && events_.back().type == Type::Data; }));
        std::vector<std::int64_t> beats;
        for (std::size_t i = from; i < events_.size(); ++i)
            if (events_[i].type == Type::HeartBeatMessage) beats.push_back(events_[i].heartbeat);
        if (c.time) {
            last = *c.time;
            EXPECT_EQ(std::vector<std::int64_t>{*c.time}, beats);
        } else {
            EXPECT_TRUE(beats.empty());
        }
        EXPECT_EQ(last, channel_->ServerTimestamp());
    }
}

// ---- silent reconnect ----

TEST_F(TCPChannelTest, SilentReconnectAfterResetContinuesTheSessionAndResendsWhatTheServerMissed) {
    gateway::GatewayScript script = Script();
    script.defaultConnection.data = ConnectionScript::Data::Ignore;
    script.connections.resize(2, script.defaultConnection);
    // Makes the gateway claim at the reconnect that it has client messages up to 20, although it
    // recorded all 25. The channel must then resend everything from 21 on.
    script.connections[1].seqCs = 20;
    StartPeer(std::move(script));
    Establish();
    for (const char* text : {"s1", "s2", "s3"}) peer_->Perform(0, Action::Send(2, 1, text));
    // Reading three server messages before the loss is what makes the reconnect request say seqSc
    // 3 further down.
    ASSERT_TRUE(PumpUntilData(3));
    for (int i = 1; i <= 25; ++i) channel_->Send(1, 1, AsBytes("c" + std::to_string(i)));
    ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 0, 1, 1) == 25; }));
    const GatewayRecord before = peer_->Snapshot();

    const std::size_t from = events_.size();
    ResetAndWaitForReconnecting(0);
    EXPECT_EQ((std::vector<std::string>{"S4(0)"}), Trace(from));
    EXPECT_EQ(Status::Reconnecting, channel_->ConnectStatus());
    EXPECT_EQ(Status::Connected, channel_->VisibleStatus());
    const auto reports = ReportsOfType("gate_socket_error");
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(
        R"({"error_code":10054,"error_type":"ConnectionReset","error_msg":"Socket receive complete, Error!",)"
        R"("reconnect_time":0})",
        std::get<3>(reports[0]));
    // These get numbers 26 and 27 although there is no connection. They travel in the resend pack
    // behind the five old messages and not as frames of their own.
    channel_->Send(1, 1, AsBytes("c26"));  // waits for the reconnect
    channel_->Send(1, 1, AsBytes("c27"));

    // The countdown is 5 seconds: at 4.75 there is still one connection, and the last 0.25 starts
    // the second.
    Advance(4.75);
    PumpQuietly();
    EXPECT_EQ(1, Connections());
    Advance(0.25);
    // The Connected of the first connect is still in the list, so the newest status is checked. It
    // was Reconnecting until now.
    ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; }));
    ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 1, 0, 2) >= 1; }));

    const GatewayRecord after = peer_->Snapshot();
    EXPECT_TRUE(after.violations.empty());
    const std::vector<ReceivedFrame> frames = FramesOf(after, 1);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(0, frames[0].cmd);  // the plain key exchange
    EXPECT_EQ(1, frames[1].cmd);
    // Frame 0 is the new connection's own key exchange; frame 1 asks to continue the old session.
    // It names the first connection's session and key, which shows that the new handshake did not
    // replace them.
    const rapidjson::Document request = ParseJson(frames[1].payload);
    ASSERT_TRUE(request.IsObject());
    EXPECT_EQ(before.connections[0].sessionId, request["session"].GetInt64());
    EXPECT_EQ(3u, request["seqSc"].GetUint());
    EXPECT_EQ(before.connections[0].sessionKey, request["rc4"].GetString());
    EXPECT_EQ(before.connections[0].sessionId, after.connections[1].resumedSession);

    std::vector<std::uint32_t> packed;
    for (const ReceivedFrame& frame : frames) {
        if (!frame.fromPack) continue;
        packed.push_back(frame.seq);
        // The client's messages were numbered from 1 and named to match, so each resent payload
        // must fit its sequence number: message 21 is "c21".
        EXPECT_EQ("c" + std::to_string(frame.seq), frame.payload);
    }
    EXPECT_EQ((std::vector<std::uint32_t>{21, 22, 23, 24, 25, 26, 27}), packed);
    EXPECT_EQ(0, frames.back().group);  // a heartbeat follows the pack
    EXPECT_EQ(2, frames.back().cmd);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TCPChannelTest, ServerPackReachesTheApplicationBeforeConnectedAndCountsAsReceived) {
    gateway::GatewayScript script = Script();
    script.defaultConnection.data = ConnectionScript::Data::Ignore;
    // The step fires when the client's (7, 7) frame arrives, so the moment at which these two
    // messages are sent is under the test's control.
    gateway::Step missed;  // two messages the channel will not read before it reconnects
    missed.on = gateway::Step::On::Frame;
    missed.group = 7;
    missed.cmd = 7;
    missed.actions = {Action::Send(2, 1, "m2"), Action::Send(2, 1, "m3")};
    // Copied before the step is added, so the reconnected session does not contain it.
    script.connections.push_back(script.defaultConnection);
    script.connections[0].steps.push_back(missed);
    StartPeer(std::move(script));
    Establish();
    peer_->Perform(0, Action::Send(2, 1, "m1"));
    ASSERT_TRUE(PumpUntilData(1));

    channel_->Send(7, 7, AsBytes("go"));
    // Exactly one pass, because a further one could read the two messages and there would be
    // nothing left for the server to resend. For the same reason the next wait is on the peer,
    // without passes.
    Pass();  // sends it; no further pass reads what comes back
    ASSERT_TRUE(
        peer_->WaitFor([](const GatewayRecord& r) { return CountFrames(r, 0, 7, 7) == 1; }, kTimeout));
    const std::size_t from = events_.size();
    // Asking directly starts the attempt without a countdown, so no Advance is needed. The unread
    // messages are lost with the old socket.
    channel_->Reconnect();
    ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; })) << Describe();
    // The resent messages come before the Connected status, so the application has caught up by
    // the time it hears of the connection. The request says 1, since "m1" was the last one read.
    EXPECT_EQ((std::vector<std::string>{"S4(0)", "Dm2", "Dm3", "S5(0)"}), Trace(from));
    EXPECT_EQ(1u, ParseJson(FramesOf(peer_->Snapshot(), 1)[1].payload)["seqSc"].GetUint());

    // A second loss at once: the resent messages count as received.
    ResetAndWaitForReconnecting(1);
    Advance(5);
    ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; })) << Describe();
    const std::vector<ReceivedFrame> third = FramesOf(peer_->Snapshot(), 2);
    ASSERT_GE(third.size(), 2u);
    // The number has risen from 1 to 3 through the pack alone. Had the resent messages not
    // counted, the server would send them again and the final list would hold duplicates.
    EXPECT_EQ(3u, ParseJson(third[1].payload)["seqSc"].GetUint());
    EXPECT_EQ((std::vector<std::string>{"m1", "m2", "m3"}), Data());
}

TEST_F(TCPChannelTest, MessagesCrossResetsExactlyOnceAndInOrder) {
    constexpr int kMessages = 1000;
    constexpr int kBurst = 10;  // below the resend cache of 15
    gateway::GatewayScript script = Script();
    script.defaultConnection.data = ConnectionScript::Data::Ignore;
    script.maxConnections = 1000;
    StartPeer(std::move(script));
    Establish();
    int connection = 0;
    int reconnects = 0;
    // There are 100 bursts of 10 messages in each direction. Keeping a burst below the resend
    // cache matters, because everything lost in a reset must still be there to be sent again.
    for (int sent = 0; sent < kMessages; sent += kBurst) {
        for (int i = sent; i < sent + kBurst; ++i) {
            channel_->Send(1, 1, AsBytes("c" + std::to_string(i)));
            peer_->Perform(connection, Action::Send(2, 1, "s" + std::to_string(i)));
        }
        // True for bursts 4, 13, 22 and so on up to 94, which makes 11 resets and explains the
        // check for at least 10.
        if ((sent / kBurst) % 9 == 4) {
            // A reset at once, with both bursts still on their way.
            const std::size_t from = Statuses().size();
            peer_->Perform(connection, Action::Rst());
            ASSERT_TRUE(PumpUntil([&] { return Statuses().size() > from; }));
            Advance(5);
            ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; }));
            // The new connection is the last in the gateway's record. The following bursts must be
            // sent on it, since the old number belongs to a dead socket.
            connection = Connections() - 1;
            ++reconnects;
        }
        // Waits until all messages so far have arrived on both sides before the next burst. The
        // gateway's count covers all connections, because one burst may be split between the old
        // socket and the resend pack.
        const std::size_t expected = static_cast<std::size_t>(sent + kBurst);
        ASSERT_TRUE(PumpUntil([&] {
            if (Data().size() < expected) return false;
            std::size_t received = 0;
            for (const ReceivedFrame& frame : peer_->Snapshot().frames) received += frame.group == 1 ? 1 : 0;
            return received >= expected;
        })) << "burst from "
            << sent;
    }
    EXPECT_GE(reconnects, 10);
    std::vector<std::string> expectedServer;
    for (int i = 0; i < kMessages; ++i) expectedServer.push_back("s" + std::to_string(i));
    EXPECT_EQ(expectedServer, Data());
    const GatewayRecord record = peer_->Snapshot();
    EXPECT_TRUE(record.violations.empty());
    std::vector<std::string> client;
    for (const ReceivedFrame& frame : record.frames)
        if (frame.group == 1) client.push_back(frame.payload);
    // The wait was for at least this many, so the exact number is what rules out duplicates. The
    // comparison by index then proves the order across all resets.
    ASSERT_EQ(static_cast<std::size_t>(kMessages), client.size());
    for (int i = 0; i < kMessages; ++i) EXPECT_EQ("c" + std::to_string(i), client[i]);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TCPChannelTest, RefusedOrUnreadableReconnectReplyEndsTheSession) {
    struct Case {
        ConnectionScript::Reconnect mode;
        int refuseErrno;
        std::string garble;
        ErrorEvent error;
    };
    // The payload is quoted in the text, cut to 4 KiB with its full length.
    const std::string unreadable = "Try reconnect failed,deserialize data failed ";
    const std::string nested = Nested();
    // The 45-character text and 4051 brackets fill the 4096 bytes that are kept. The note after
    // them gives the full length, 2000045 for the default two million brackets.
    const std::string quoted = unreadable + std::string(4096 - unreadable.size(), '[') + " ... (" +
                               std::to_string(unreadable.size() + nested.size()) + " bytes in all)";
    // A refusal has its own code, 20007, while the three unreadable replies share 20003. The third
    // case shows that being a JSON object is not enough to be taken as a valid reply.
    const Case cases[] = {
        {ConnectionScript::Reconnect::Refuse,
         3,
         "",
         {20007, "Try reconnect failed,server refuse with code 3"}},
        {ConnectionScript::Reconnect::Garble,
         1,
         "garbled",
         {20003, "Try reconnect failed,deserialize data failed garbled"}},
        {ConnectionScript::Reconnect::Garble,
         1,
         R"({"errno":0})",
         {20003, R"(Try reconnect failed,deserialize data failed {"errno":0})"}},
        {ConnectionScript::Reconnect::Garble, 1, nested, {20003, quoted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.text.substr(0, 60));
        events_.clear();
        sink_ = std::make_shared<qvtest::CapturingReportSink>();
        NetReportSink::Install(sink_);
        gateway::GatewayScript script = Script();
        // The setting concerns reconnect requests, so the first connect still succeeds and
        // Establish works with the same script.
        script.defaultConnection.reconnect = c.mode;
        script.defaultConnection.refuseErrno = c.refuseErrno;
        script.defaultConnection.garbleText = c.garble;
        StartPeer(std::move(script));
        Establish();
        ResetAndWaitForReconnecting(0);
        const std::size_t from = events_.size();
        Advance(5);
        ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
        EXPECT_EQ((std::vector<std::string>{"S7(" + std::to_string(c.error.code) + ")",
                                            "E" + std::to_string(c.error.code)}),
                  Trace(from));
        EXPECT_EQ(std::vector<ErrorEvent>{c.error}, Errors());
        // The last two events are the error and the status before it. Both carry the flag, so a
        // listener of either kind can tell a refusal by the server from a lost network.
        EXPECT_TRUE(events_[events_.size() - 1].serverRefuse);
        EXPECT_TRUE(events_[events_.size() - 2].serverRefuse);
        EXPECT_EQ(WNetConnectContext::Invalid, channel_->ConnectContext());
        // The reply of two million bytes must not end up whole in a report either.
        for (const auto& report : sink_->Reports()) EXPECT_LT(std::get<3>(report).size(), 8192u);
        Advance(120);
        PumpQuietly();
        // The first connection and one attempt: after such a reply the remaining attempts are not
        // used.
        EXPECT_EQ(2, Connections());
        channel_.reset();
        peer_.reset();
    }
}

TEST_F(TCPChannelTest, GivesUpAfterTheConfiguredAttemptsWithGrowingIntervals) {
    owner_.config.SetReconnectBaseInterval(1);
    owner_.config.SetAutoReconnectCount(2);
    gateway::GatewayScript script = Script();
    // This applies to connections that have no script of their own. The one pushed next is for the
    // first connection and behaves normally, so the session is established and then every attempt
    // is reset.
    script.defaultConnection.mode = ConnectionScript::Mode::AcceptThenRst;
    script.connections.push_back(ConnectionScript{});
    StartPeer(std::move(script));
    Establish();
    ResetAndWaitForReconnecting(0);
    // Each loss is reported once the channel has taken it in; the next countdown starts then.
    const auto losses = [&] { return ReportsOfType("gate_socket_error").size(); };
    ASSERT_TRUE(PumpUntil([&] { return losses() == 1; }));
    // The interval grows with the attempt: base 1 gives 1 second before the first and 2 before the
    // second. Each round checks 0.25 seconds early that nothing has connected yet.
    for (const double interval : {1.0, 2.0}) {
        SCOPED_TRACE(interval);
        const int before = Connections();
        const std::size_t lost = losses();
        Advance(interval - 0.25);
        PumpQuietly();
        EXPECT_EQ(before, Connections());
        Advance(0.25);
        // A new connection is not enough, because its loss has to reach the channel before the
        // next countdown runs. The last attempt ends with the error, hence the alternative.
        ASSERT_TRUE(
            PumpUntil([&] { return Connections() == before + 1 && (losses() > lost || !Errors().empty()); }));
    }
    ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
    EXPECT_EQ((StatusChange{Status::Disconnected, 20003}), Statuses().back());
    EXPECT_EQ((std::vector<ErrorEvent>{{20003, "Try reconnect failed, channel disconnect."}}), Errors());
    Advance(60);
    PumpQuietly();
    // The first connection plus the two configured attempts; another minute brings no third
    // attempt.
    EXPECT_EQ(3, Connections());
}

TEST_F(TCPChannelTest, ReconnectRequestNamesTheLastEstablishedSession) {
    // Two handshakes in one silent reconnect: the first attempt's reply never comes.
    gateway::GatewayScript script = Script();
    script.connections.resize(3);
    // The second connection shakes hands but gets no answer to its reconnect request. It thus has
    // a session and key of its own, which the channel must not adopt.
    script.connections[1].reconnect = ConnectionScript::Reconnect::Ignore;
    StartPeer(std::move(script));
    Establish();
    ResetAndWaitForReconnecting(0);
    Advance(5);
    // Waits for the request to arrive, so the attempt is known to have passed its handshake before
    // the clock runs on.
    ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 1, 0, 1) == 1; }));
    Advance(10.25);  // the attempt's connect timer
    PumpQuietly();
    Advance(10);  // the second countdown: base × 2
    ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; })) << Describe();
    const GatewayRecord record = peer_->Snapshot();
    ASSERT_EQ(3u, record.connections.size());
    // The third connection must name the session of the first, not that of the second, which was
    // never confirmed. With the wrong one the server could not continue the application's session.
    const rapidjson::Document second = ParseJson(FramesOf(record, 2)[1].payload);
    EXPECT_EQ(record.connections[0].sessionId, second["session"].GetInt64());
    EXPECT_EQ(record.connections[0].sessionKey, second["rc4"].GetString());
    EXPECT_EQ(record.connections[0].sessionId, record.connections[2].resumedSession);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TCPChannelTest, ReconnectAskedAfterAKickContinuesTheKickedSession) {
    StartPeer();
    Establish();
    peer_->Perform(0, Action::Kick("bye"));
    ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
    const std::size_t from = events_.size();
    channel_->Reconnect();
    // The first condition already holds through the Connected of Establish. The second does the
    // real waiting, since the newest status is still Disconnected.
    ASSERT_TRUE(PumpUntilStatus(Status::Connected) &&
                PumpUntil([&] { return Statuses().back().status == Status::Connected; }));
    // No Reconnecting appears, unlike after a lost socket: the application asked for this itself
    // and sees nothing but the result.
    EXPECT_EQ((std::vector<std::string>{"S5(0)"}), Trace(from));
    const GatewayRecord record = peer_->Snapshot();
    const rapidjson::Document request = ParseJson(FramesOf(record, 1)[1].payload);
    // The kick ended the session for the application, yet its id and key must be kept, or this
    // request could not be built.
    EXPECT_EQ(record.connections[0].sessionId, request["session"].GetInt64());
    EXPECT_EQ(record.connections[0].sessionKey, request["rc4"].GetString());
    EXPECT_EQ(record.connections[0].sessionId, record.connections[1].resumedSession);
}

// ---- kicks and switches ----

TEST_F(TCPChannelTest, KickAndOtherDeviceNoticesEndTheSessionWithoutReconnect) {
    // A kick that is JSON shows the server's reason, one that is not falls back to a fixed text,
    // and both use 20008. A login elsewhere has its own code.
    const std::pair<Action, ErrorEvent> cases[] = {
        {Action::Kick("maintenance"), {20008, "maintenance"}},
        {Action::KickNotJson("not json"), {20008, "KickNtf"}},
        {Action::OtherDevice(), {20009, "Other Device login.."}},
    };
    for (const auto& [action, error] : cases) {
        SCOPED_TRACE(error.text);
        events_.clear();
        StartPeer();
        Establish();
        const std::size_t from = events_.size();
        peer_->Perform(0, action);
        ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
        const std::string code = std::to_string(error.code);
        // Here the error comes before the status, the reverse of a plain server close. A listener
        // may rely on having the reason when it sees Disconnected.
        EXPECT_EQ((std::vector<std::string>{"E" + code, "S7(" + code + ")"}), Trace(from));
        EXPECT_EQ(std::vector<ErrorEvent>{error}, Errors());
        EXPECT_EQ(WNetConnectContext::Invalid, channel_->ConnectContext());
        Advance(120);
        PumpQuietly();
        EXPECT_EQ(1, Connections());
        channel_.reset();
        peer_.reset();
    }
}

TEST_F(TCPChannelTest, ResetWithSilentReconnectOffEndsTheSessionWithThreeEvents) {
    owner_.config.SetEnableSilenceReconnect(false);
    StartPeer();
    Establish();
    const std::size_t from = events_.size();
    peer_->Perform(0, Action::Rst());
    // Waits for the second error, because stopping at the first could leave the third event
    // unread.
    ASSERT_TRUE(PumpUntil([&] { return Errors().size() >= 2; }));
    // The socket's own error, 10054, comes last. With silent reconnect on, the same loss gives the
    // application a Reconnecting and puts this code into a report; here it is the other way round
    // and no report is made.
    EXPECT_EQ((std::vector<std::string>{"S7(20003)", "E20003", "E10054"}), Trace(from));
    EXPECT_EQ((std::vector<ErrorEvent>{{20003, "Disable silence reconnect, connect disconnect !!!"},
                                       {10054, "socketError = 10054, Socket receive complete, Error!"}}),
              Errors());
    EXPECT_TRUE(ReportsOfType("gate_socket_error").empty());
}

TEST_F(TCPChannelTest, DisabledErrorMessagesReachNeitherTheApplicationNorTheReports) {
    // The types are flags and can be combined. The test then waits for the status, since the error
    // it would otherwise wait for must not come.
    owner_.config.SetDisabledMessageTypes(Type::ErrorMessage | Type::DebugMessage);
    gateway::GatewayScript script = Script();
    script.refuse = true;
    StartPeer(std::move(script));
    MakeChannel();
    ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
    PumpQuietly();
    EXPECT_EQ((StatusChange{Status::Disconnected, 20010}), Statuses().back());
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(ReportsOfType("gate_connect_fail").empty());

    // The server-disconnect event is not an error event of the switch.
    events_.clear();
    channel_.reset();
    peer_.reset();
    StartPeer();
    Establish();
    peer_->Perform(0, Action::Fin());
    ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
    EXPECT_EQ((std::vector<ErrorEvent>{{20003, "Server disconnect."}}), Errors());
    EXPECT_EQ(1u, ReportsOfType("net_fail").size());
}

TEST_F(TCPChannelTest, CloseShowsDisconnectedThenUnconnectedAndEndsThePasses) {
    StartPeer();
    Establish();
    const std::size_t from = events_.size();
    // Close sends no event by itself; the pass after it delivers both. Their code is 0, because
    // the application asked for the end.
    channel_->Close();
    Pass();
    EXPECT_EQ((std::vector<std::string>{"S7(0)", "S1(0)"}), Trace(from));
    // A message that arrives after the close must not be read, even though passes continue. The
    // last check makes sure that the gateway saw its side of the connection end.
    peer_->Perform(0, Action::Send(1, 1, "late"));
    PumpQuietly();
    EXPECT_TRUE(Data().empty());
    ASSERT_TRUE(peer_->WaitFor([](const GatewayRecord& r) { return r.connections[0].ended; }, kTimeout));
}

TEST_F(TCPChannelTest, ClosesCleanlyWithOperationsInFlight) {
    gateway::GatewayScript script = Script();
    script.maxConnections = 1000;
    StartPeer(std::move(script));
    // One gateway serves all 500 cycles. The stage changes with a period of 3 and Close with a
    // period of 2, so within six cycles every stage ends once through Close and once through
    // destruction alone.
    for (int cycle = 0; cycle < 500; ++cycle) {
        SCOPED_TRACE(cycle);
        MakeChannel();
        switch (cycle % 3) {
            case 0:  // the connect still under way
                break;
            case 1:  // a receive outstanding, the handshake perhaps arriving
                // Any status other than Connecting will do, so the channel may be caught before or
                // after the handshake has arrived.
                ASSERT_TRUE(PumpUntil([&] { return channel_->ActualStatus() != Status::Connecting; }));
                break;
            case 2:  // sends on their way while the gateway resets
                ASSERT_TRUE(PumpUntil([&] { return channel_->ActualStatus() == Status::Connected; }));
                for (int i = 0; i < 5; ++i) channel_->Send(1, 1, AsBytes("in flight"));
                Pass();
                // The newest connection belongs to this cycle. The reset is not waited for, so the
                // channel is torn down with its sends and the reset crossing each other.
                peer_->Perform(Connections() - 1, Action::Rst());
                break;
        }
        if (cycle % 2 == 0) channel_->Close();
        // Everything still under way has to be cancelled or finished here, since the next cycle
        // builds a new channel on the same owner.
        channel_.reset();
    }
    EXPECT_TRUE(peer_->Snapshot().violations.empty());
}

// ---- server input that does not read ----

TEST_F(TCPChannelTest, DeeplyNestedHeartbeatReplyAndKickReadAsNoJsonObject) {
    gateway::GatewayScript script = Script();
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    StartPeer(std::move(script));
    Establish();

    // A heartbeat reply that is no object is taken and has no effect.
    std::size_t from = events_.size();
    peer_->Perform(0, Action::Send(0, 2, Nested()));
    // The marker is sent after the nested reply, so its arrival proves that the reply was handled
    // and that receiving went on.
    peer_->Perform(0, Action::Send(1, 1, "marker"));
    ASSERT_TRUE(PumpUntilData(1));
    EXPECT_EQ(std::vector<std::string>{"Dmarker"}, Trace(from));
    for (std::size_t i = from; i < events_.size(); ++i) EXPECT_NE(Type::HeartBeatMessage, events_[i].type);

    // A kick notice that is no object ends the session with the Part's text.
    from = events_.size();
    // The nested text is not quoted: the application gets the same short fallback as for any other
    // notice that is not JSON.
    peer_->Perform(0, Action::KickNotJson(Nested()));
    ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
    EXPECT_EQ((std::vector<std::string>{"E20008", "S7(20008)"}), Trace(from));
    EXPECT_EQ((ErrorEvent{20008, "KickNtf"}), Errors().back());
}

TEST_F(TCPChannelTest, DeeplyNestedHandshakeFailsThePassAndTheConnectTimerEndsTheAttempt) {
    gateway::GatewayScript script = Script();
    // The gateway sends no handshake of its own, so the one built below is the first the channel
    // sees.
    script.defaultConnection.mode = ConnectionScript::Mode::NeverHandshake;
    StartPeer(std::move(script));
    MakeChannel();
    ASSERT_TRUE(PumpUntilStatus(Status::VerifyConnecting));
    ASSERT_TRUE(peer_->WaitFor([](const GatewayRecord& r) { return !r.connections.empty(); }, kTimeout));
    // The handshake frame: the bytes under the initial key, with no header.
    peer_->Perform(0, Action::Raw(SealedFrame(kInitialKey, AsBytes(Nested()))));
    // The failure is caught inside Update and becomes an error event with code 20000 instead of
    // leaving the pass as an exception.
    ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); }));
    EXPECT_EQ((ErrorEvent{20000, "Channel update throw exception : Handshake frame is not a JSON object"}),
              Errors()[0]);
    // The bad frame does not end the attempt by itself. The channel stays in this state until its
    // connect timer of about 30 seconds runs out, which the next step brings about.
    EXPECT_EQ(Status::VerifyConnecting, channel_->ConnectStatus());
    Advance(30.1);
    ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
    EXPECT_EQ((ErrorEvent{20003, "Connect timeout, channel disconnect."}), Errors().back());
}

TEST_F(TCPChannelTest, KickReasonIsCutToFourKibibytesWithItsLength) {
    StartPeer();
    Establish();
    // 1 << 20 is 1048576, the length quoted in the expected text. Just the first 4096 characters
    // reach the application.
    peer_->Perform(0, Action::Kick(std::string(1 << 20, 'r')));
    ASSERT_TRUE(PumpUntilStatus(Status::Disconnected));
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ(std::string(4096, 'r') + " ... (1048576 bytes in all)", Errors()[0].text);
}

// A pack that does not read delivers nothing, says why in a warning and fails like an undecodable frame;
// the reconnect stays under way for its connect timer.
TEST_F(TCPChannelTest, MalformedServerPackIsAFramingErrorWithAWarning) {
    struct Case {
        const char* what;
        std::string pack;
        std::string fault;
    };
    // The fault names the entry by its place, counted from 1. In the Base64 case the first entry
    // is good and still must not be delivered, so a pack is taken as a whole or not at all. The
    // last case marks plain text as compressed.
    const Case cases[] = {
        {"not JSON", "not json", "the payload is not a JSON object"},
        {"nested too deep", Nested(), "the payload is not a JSON object"},
        {"pack not an array", R"({"pack":"AQAB"})", R"("pack" is not an array)"},
        {"entry not a text", R"({"pack":[7]})", "entry 1 is not a text"},
        {"bad Base64", R"({"pack":[")" + PackEntry(2, 1, 1, "ok") + R"(","@@@@"]})", "entry 2 is not Base64"},
        {"short entry", R"({"pack":["AQACAQ=="]})", "entry 1 is shorter than a message header"},
        {"not zlib", R"({"pack":[")" + PackEntry(2, 1, 1, "plain", true) + R"("]})",
         "entry 1 does not inflate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        gateway::GatewayScript script = Script();
        // The first connection is an ordinary one; the second answers the reconnect with the bad
        // pack.
        script.connections = {script.defaultConnection, WithServerPack(script.defaultConnection, c.pack)};
        StartPeer(std::move(script));
        Establish();
        ResetAndWaitForReconnecting(0);
        const std::size_t from = events_.size();
        Advance(5);
        ASSERT_TRUE(PumpUntil([&] { return !Errors().empty(); })) << Describe();
        PumpQuietly();
        // The error stands alone: there is no Disconnected, since the attempt is still running,
        // and no data. The reason is in the warning, which the trace does not show.
        EXPECT_EQ(std::vector<std::string>{"E20004"}, Trace(from));
        EXPECT_EQ((ErrorEvent{20004, "Deserialize data error."}), Errors()[0]);
        EXPECT_EQ(std::vector<std::string>{"Server resend pack dropped: " + c.fault}, Warnings());
        EXPECT_TRUE(Data().empty());
        EXPECT_EQ(Status::Reconnecting, channel_->ConnectStatus());
        channel_.reset();
        peer_.reset();
    }
}

// A resent message older than what was received never lowers the acknowledged seq: the next reconnect
// asks only for what came after the newest.
TEST_F(TCPChannelTest, ServerPackRaisesTheAcknowledgedSeqAndNeverLowersIt) {
    struct Case {
        std::uint32_t packSeq;
        std::uint32_t seqScAfter;
    };
    // Three messages are received before the loss. A resent 2 must leave the number at 3, while a
    // resent 9 raises it to 9.
    for (const Case& c : {Case{2, 3}, Case{9, 9}}) {
        SCOPED_TRACE(c.packSeq);
        events_.clear();
        gateway::GatewayScript script = Script();
        const std::string pack = R"({"pack":[")" + PackEntry(2, 1, c.packSeq, "resent") + R"("]})";
        script.connections = {script.defaultConnection, WithServerPack(script.defaultConnection, pack),
                              script.defaultConnection};
        StartPeer(std::move(script));
        Establish();
        for (const char* text : {"m1", "m2", "m3"}) peer_->Perform(0, Action::Send(2, 1, text));
        ASSERT_TRUE(PumpUntilData(3));
        ResetAndWaitForReconnecting(0);
        Advance(5);
        ASSERT_TRUE(PumpUntil([&] { return Statuses().back().status == Status::Connected; })) << Describe();
        // The message is delivered in both cases, even with the older number 2. The number decides
        // what is acknowledged, not whether a resent message is shown.
        EXPECT_EQ((std::vector<std::string>{"m1", "m2", "m3", "resent"}), Data());

        ResetAndWaitForReconnecting(1);
        Advance(5);
        // Waits just for the request of the third connection, because its seqSc is all that is
        // checked; whether that reconnect completes does not matter here.
        ASSERT_TRUE(PumpUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 2, 0, 1) == 1; }));
        const std::vector<ReceivedFrame> third = FramesOf(peer_->Snapshot(), 2);
        ASSERT_GE(third.size(), 2u);
        EXPECT_EQ(c.seqScAfter, ParseJson(third[1].payload)["seqSc"].GetUint());
        channel_.reset();
        peer_.reset();
    }
}

}  // namespace
}  // namespace QV::WNet::TCPService
