// The WebSocket service against the in-process gateway in WebSocket mode, over loopback. Frames are run
// with the engine's frame loop; the library clock is moved by hand, so heartbeats happen when chosen.

#include "net/websocket/WebSocketService.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/web/HttpSettings.h"
#include "frame/foundation/StageworkException.h"
#include "net/client/NetReportSink.h"
#include "net/client/WNetClient.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/websocket/WebSocketConnection.h"
#include "net/websocket/WebsocketServiceManager.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetTime.h"
#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/GatewayPeer.h"
#include "tools/netpeers/HttpsPeer.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace QV::WNet {
namespace {

using gateway::Action;
using gateway::GatewayRecord;
using Status = WNetConnectStatus;
using Type = WNetIncomingMessageType;

// Both ends get this same key: the gateway through its script in StartPeer, the client through
// config_ in SetUp. The session cannot be set up if they differ.
constexpr char kInitialKey[] = "WebSocket-test-init-key!";
constexpr char kId[] = "ws-test";
constexpr auto kTimeout = std::chrono::seconds(60);  // a safety net: loopback answers in milliseconds

// A view, not a copy: the text must outlive the use of the span. The callers pass string literals.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A flat copy of one message, needed because Frame hands the message back to the client straight
// after reading it. The group, cmd and data fields are filled for Data messages only and keep
// their defaults otherwise.
struct AppEvent {
    Type type = Type::Error;
    Status status = Status::InvalidConnect;
    int code = 0;
    std::string text;
    std::string address;
    int port = -1;
    std::uint8_t group = 0;
    std::uint8_t cmd = 0;
    std::string data;
};

// An empty payload means any payload, so this cannot count frames that carry no data. Heartbeats
// are counted that way, as group 0 and cmd 2.
int CountFrames(const GatewayRecord& record, int group, int cmd, std::string_view payload = {}) {
    int count = 0;
    for (const auto& frame : record.frames)
        if (frame.group == group && frame.cmd == cmd && (payload.empty() || frame.payload == payload))
            ++count;
    return count;
}

// Each test drives the client by hand: Frame runs one engine frame and stores what the application
// would read in events_, and the FramesUntil helpers repeat it until a condition holds. Nothing
// moves on the client's frame loop between those calls, which the batching test relies on.
class WebSocketServiceTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // One key is generated for the whole suite and shared by every gateway that StartPeer
        // creates.
        key_ = gateway::GatewayKey::Generate(1024, &error);
        ASSERT_TRUE(key_) << error;
    }
    static void TearDownTestSuite() { key_.reset(); }

    void SetUp() override {
        // Installed before the client starts, so that reports from its very first connect are
        // captured.
        NetReportSink::Install(sink_);
        WebsocketServiceManager::InstallServiceProvider(client_);
        client_.Init();
        WNetConfiguration configuration;
        configuration.SetServiceType(WNetServiceType::WebsocketService);
        client_.SetupService(configuration);
        config_.SetServiceType(WNetServiceType::WebsocketService);
        config_.SetUniqueIdentifier(kId);
        config_.SetInitializeExchangeRc4Key(kInitialKey);
    }
    void TearDown() override {
        // The client goes first, while the gateway is still up, so its connections end before the
        // manager and the peer go away. The sink is removed last, and reports made during the
        // shutdown still have somewhere to go.
        client_.Shutdown();
        // The instance may be null, hence the check. The node is destroyed immediately because no
        // further frame runs in this test, and the next test must not meet this one's manager.
        if (WebsocketServiceManager* manager = WebsocketServiceManager::Instance())
            engine::DestroyImmediate(manager->GetNode());
        peer_.reset();
        NetReportSink::Install(nullptr);
    }

    // Tests that need no gateway skip this and leave peer_ null, so Address and FramesUntilPeer
    // may only be used after it.
    void StartPeer() {
        gateway::GatewayScript script;
        script.initialKey = kInitialKey;
        script.key = key_;
        script.maxSeconds = 60;
        script.webSocket = true;
        peer_ = std::make_unique<gateway::GatewayPeer>(std::move(script));
        ASSERT_TRUE(peer_->Start()) << peer_->Error();
    }
    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(peer_->Port()) + "/gate"; }

    // One frame, and what the application reads after it.
    void Frame() {
        // One engine frame may produce several messages. They are drained until ReadMessage
        // returns null, which keeps events_ in the order the application would see. Only kId is
        // read; a connection under another identifier needs its own loop.
        player_.RunFrame(0.02);
        while (std::unique_ptr<IWNetIncomingMessage> message = client_.ReadMessage(kId)) {
            AppEvent event;
            event.type = message->MessageType();
            event.status = message->ConnectStatus();
            event.code = message->ErrorCode();
            event.text = message->ErrorMsg();
            event.address = message->ServerAddress();
            event.port = message->Port();
            if (event.type == Type::Data) {
                // The cast is to a reference, so a Data message of another class throws
                // std::bad_cast instead of being skipped.
                const auto& own = dynamic_cast<const Impl::WNetIncomingMessage&>(*message);
                event.group = own.Group();
                event.cmd = own.CMD();
                event.data.assign(own.Data().begin(), own.Data().end());
            }
            events_.push_back(std::move(event));
            client_.RecycleMessage(kId, std::move(message));
        }
    }
    // The condition is tested before the first frame, so nothing runs if it already holds. The
    // deadline uses the real steady clock, because the fake clocks stand still unless moved. The
    // short sleep gives the peer time to answer between frames.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    // A new snapshot is taken for each test of the condition, so the predicate sees frames the
    // gateway has received since the last one.
    bool FramesUntilPeer(const std::function<bool(const GatewayRecord&)>& done) {
        return FramesUntil([&] { return done(peer_->Snapshot()); });
    }
    // Returns the earliest match, or null. The pointer goes into events_, so it is valid only
    // until the next Frame, which may append and reallocate the vector.
    const AppEvent* Find(const std::function<bool(const AppEvent&)>& match) const {
        for (const AppEvent& event : events_)
            if (match(event)) return &event;
        return nullptr;
    }
    // Looks through the whole history, not the current state: once Connected has been seen, this
    // stays true for it even after a disconnect.
    bool HasStatus(Status status) const {
        return Find([&](const AppEvent& e) { return e.type == Type::StatusChange && e.status == status; });
    }
    const AppEvent* ErrorWith(int code) const {
        return Find([&](const AppEvent& e) { return e.type == Type::ErrorMessage && e.code == code; });
    }
    void Establish() {
        StartPeer();
        client_.Connect(config_, Address(), 1);  // the port is not used: the address carries its own
        ASSERT_TRUE(FramesUntil([&] { return HasStatus(Status::Connected); }));
        // The forced first heartbeat is answered: the session is live both ways.
        ASSERT_TRUE(FramesUntil(
            [&] { return Find([](const AppEvent& e) { return e.type == Type::HeartBeatMessage; }); }));
    }
    // In a report tuple, element 1 is the type compared here and element 3 is the JSON text the
    // tests search.
    std::vector<qvtest::CapturingReportSink::Report> ReportsOf(std::string_view type) const {
        std::vector<qvtest::CapturingReportSink::Report> found;
        for (const auto& report : sink_->Reports())
            if (std::get<1>(report) == type) found.push_back(report);
        return found;
    }

    static inline std::shared_ptr<const gateway::GatewayKey> key_;
    std::shared_ptr<qvtest::CapturingReportSink> sink_ = std::make_shared<qvtest::CapturingReportSink>();
    // The clocks are declared before the player and the client, so they are destroyed after them
    // and outlast anything that still reads the time.
    engine::FakeClock engineClock_;
    WNetFakeClock clock_{100.0, 1.7e9};
    engine::Player player_;
    WNetClient client_;
    WNetConnectConfiguration config_;
    std::unique_ptr<gateway::GatewayPeer> peer_;
    std::vector<AppEvent> events_;
};

TEST_F(WebSocketServiceTest, CreateServiceGivesTheManagersServiceWhichRefusesAddressForms) {
    WNetConfiguration configuration;
    configuration.SetServiceType(WNetServiceType::WebsocketService);
    const std::shared_ptr<IWNetChannelService> service = client_.CreateService(configuration);
    // Compares the shared pointers: the client must hand out the manager's own instance, not a
    // second service of the same type.
    EXPECT_EQ(service, WebsocketServiceManager::Instance()->GetWebSocketService());
    EXPECT_EQ(WNetServiceType::WebsocketService, service->ServiceType());

    const std::optional<IPAddress> ip = IPAddress::Parse("127.0.0.1");
    // The failure after the call catches a connect that returns normally. An exception of another
    // type passes this handler and fails the test as well.
    try {
        client_.Connect(config_, *ip, 80);
        ADD_FAILURE() << "a connect by address must fail";
    } catch (const QVFramework::NotImplementedError& e) {
        EXPECT_STREQ("WebSocket 不支持使用ipAddress方式，请使用域名方式", e.what());
    }
    WebSocketConnection connection(config_);
    try {
        (void)connection.IpEndPoint();
        ADD_FAILURE() << "IpEndPoint must fail";
    } catch (const QVFramework::NotImplementedError& e) {
        EXPECT_STREQ("WebSocket 不支持 IPEndPoint.", e.what());
    }
    // Unknown identifiers give the empty answers.
    EXPECT_EQ(Status::InvalidConnect, service->GetConnectStatus("nobody"));
    EXPECT_EQ(WNetSendResult::FailedNotConnected, service->Send("nobody", 1, 1, AsBytes("x")));
    EXPECT_EQ("", service->GetConnectIP("nobody"));
}

TEST_F(WebSocketServiceTest, SessionRunsOverBinaryMessagesBothWaysUntilKicked) {
    Establish();
    EXPECT_EQ(Address(), client_.GetConnectIP(kId));
    // Status changes carry no code, address or port. Only errors name the address, as the kick
    // further down shows.
    for (const AppEvent& e : events_) {
        if (e.type != Type::StatusChange) continue;
        SCOPED_TRACE(static_cast<int>(e.status));
        EXPECT_EQ(0, e.code);
        EXPECT_EQ("", e.address);
        EXPECT_EQ(0, e.port);
    }
    const auto success = ReportsOf("gate_connect_success");
    ASSERT_EQ(1u, success.size());
    // The report has the full address in connect_ip and a port of 0, although Establish passed 1
    // to Connect.
    EXPECT_NE(std::string::npos, std::get<3>(success[0]).find("\"connect_ip\":\"" + Address() + "\""));
    EXPECT_NE(std::string::npos, std::get<3>(success[0]).find("\"port\":0"));

    // Data both ways: the gateway echoes it.
    EXPECT_EQ(WNetSendResult::Queued, client_.Send(kId, 1, 5, AsBytes("hello over ws")));
    ASSERT_TRUE(FramesUntil([&] {
        return Find([](const AppEvent& e) { return e.type == Type::Data && e.data == "hello over ws"; });
    }));
    EXPECT_EQ(1, CountFrames(peer_->Snapshot(), 1, 5, "hello over ws"));

    // The next heartbeat goes out once its interval has passed.
    const int heartbeats = CountFrames(peer_->Snapshot(), 0, 2);
    clock_.Advance(31);
    ASSERT_TRUE(FramesUntilPeer([&](const GatewayRecord& r) { return CountFrames(r, 0, 2) > heartbeats; }));

    peer_->Perform(0, Action::Kick("maintenance"));
    // The kick arrives as error 20008 with the gateway's text unchanged. That event is waited for
    // because the checks after it dereference the pointer.
    ASSERT_TRUE(FramesUntil([&] { return ErrorWith(20008) != nullptr; }));
    const AppEvent* kicked = ErrorWith(20008);
    EXPECT_EQ("maintenance", kicked->text);
    EXPECT_EQ(Address(), kicked->address);
    EXPECT_EQ(0, kicked->port);
    EXPECT_TRUE(HasStatus(Status::Disconnected));
}

TEST_F(WebSocketServiceTest, DroppedSocketRaisesTheCloseCodeWithItsReason) {
    Establish();
    peer_->Perform(0, Action::Rst());
    // 1006 is the WebSocket code for a connection that ended without a close frame. The reason
    // after the fixed prefix depends on the system, so only the start of the text is compared.
    ASSERT_TRUE(FramesUntil([&] { return ErrorWith(1006) != nullptr; }));
    EXPECT_EQ(0u, ErrorWith(1006)->text.rfind("Socket disconnect complete, Error! Reason : ", 0))
        << ErrorWith(1006)->text;
}

TEST_F(WebSocketServiceTest, NoNewBatchWhileTheLastOneIsStillWithTheClient) {
    Establish();
    for (int i = 0; i < 5; ++i) Frame();  // whatever was in flight has left
    client_.Send(kId, 2, 1, AsBytes("first"));
    Frame();  // "first" goes to the client, which still holds it until a later poll
    client_.Send(kId, 2, 1, AsBytes("second"));
    Frame();  // the client's write completes here: this frame only empties the batch
    // WaitFor blocks without running frames. The gateway can therefore receive only what the
    // client already has in hand, which is "first".
    ASSERT_TRUE(
        peer_->WaitFor([](const GatewayRecord& r) { return CountFrames(r, 2, 1, "first") == 1; }, kTimeout));
    // Passes when the wait runs out: "second" was queued but not handed over, and no frame runs in
    // these 150 ms to do it. Once frames resume below, it arrives exactly once.
    EXPECT_FALSE(peer_->WaitFor([](const GatewayRecord& r) { return CountFrames(r, 2, 1, "second") > 0; },
                                std::chrono::milliseconds(150)));
    ASSERT_TRUE(FramesUntilPeer([](const GatewayRecord& r) { return CountFrames(r, 2, 1, "second") == 1; }));
}

TEST_F(WebSocketServiceTest, RefusedFirstConnectIsAnErrorNamingTheAddressWithPortZero) {
    // Held for the test: a port let go could be taken by a server of a test running beside this one.
    const std::string address =
        "ws://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/gate";
    // Port 443 is passed on purpose, to show that the failure event still reports 0 and the
    // address as given.
    client_.Connect(config_, address, 443);
    ASSERT_TRUE(FramesUntil([&] { return ErrorWith(20010) != nullptr; }));
    const AppEvent* failed = ErrorWith(20010);
    EXPECT_EQ(0u, failed->text.rfind("Socket connect complete, Error!! Message : ", 0)) << failed->text;
    EXPECT_EQ(address, failed->address);
    EXPECT_EQ(0, failed->port);
    EXPECT_TRUE(HasStatus(Status::Disconnected));
    ASSERT_EQ(1u, ReportsOf("gate_connect_fail").size());
}

TEST_F(WebSocketServiceTest, SecureAddressesAreVerifiedAgainstTheirHost) {
    // An HTTPS peer, not a WebSocket one: a verified TLS session gets as far as the upgrade, which it
    // declines.
    const testsupport::Authority ca = testsupport::MakeAuthority();
    const testsupport::TempFolder folder;
    // The client reads the authority from this file, so the folder has to live through both cases.
    // The setting is global and is cleared at the end for the tests that follow.
    engine::HttpSettings::Set({folder.Write("ca.pem", ca.certPem).string()});
    struct Case {
        std::vector<std::string> ipLiterals;
        std::string textPart;
    };
    const Case cases[] = {
        {{"127.0.0.1"}, "declined"},  // the certificate names the address: TLS passes
        {{}, "certificate verify failed"},
    };
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textPart);
        const testsupport::ServerCert cert = testsupport::IssueServerCert(ca, {"localhost"}, c.ipLiterals);
        netpeers::HttpsPeer https(cert.certPem, cert.keyPem);
        ASSERT_TRUE(https.Start()) << https.Error();
        events_.clear();
        // Each case has its own identifier, wss-0 and then wss-1, so a late message from the first
        // cannot be read as the second's result.
        config_.SetUniqueIdentifier("wss-" + std::to_string(connection++));
        const std::string id = config_.UniqueIdentifier();
        client_.Connect(config_, "wss://127.0.0.1:" + std::to_string(https.Port()) + "/gate", 0);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        // Frame reads only kId, hence this separate loop. If the deadline passes, text stays empty
        // and the search below fails.
        while (text.empty() && std::chrono::steady_clock::now() < deadline) {
            player_.RunFrame(0.02);
            while (std::unique_ptr<IWNetIncomingMessage> message = client_.ReadMessage(id)) {
                if (message->MessageType() == Type::ErrorMessage && message->ErrorCode() == 20010)
                    text = message->ErrorMsg();
                client_.RecycleMessage(id, std::move(message));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        EXPECT_NE(std::string::npos, text.find(c.textPart)) << text;
        // Closed inside the loop, before this round's HTTPS peer is destroyed at the end of its
        // scope.
        client_.Close(id);
    }
    engine::HttpSettings::Clear();
}

}  // namespace
}  // namespace QV::WNet
