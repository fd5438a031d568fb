/*
 * Tests how the client keeps services by type and connections by identifier, from the first setup
 * to the last shutdown. Providers registered in the fixture build TCP services over fake
 * connections, so nothing here opens a socket. A test sets up a service, connects under an
 * identifier and then acts through that identifier, and the fakes record which calls arrived. A
 * type's service must exist before a connect of that type, and Init and Shutdown are counted in
 * pairs.
 */
#include "net/client/WNetClient.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "net/client/NetReportSink.h"
#include "net/client/TCPChannelService.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/tests/client/FakeConnection.h"
#include "net/wire/WNetException.h"

namespace {

using QV::WNet::IPAddress;
using QV::WNet::NetReportSink;
using QV::WNet::WNetClient;
using QV::WNet::WNetConfiguration;
using QV::WNet::WNetConnectConfiguration;
using QV::WNet::WNetConnectStatus;
using QV::WNet::WNetException;
using QV::WNet::WNetSendResult;
using QV::WNet::WNetServiceType;
using QV::WNet::TCPService::TCPChannelService;
using qvtest::CapturingReportSink;
using qvtest::FakeConnectionFactory;

// The type selects the provider that builds the service. The thread name comes back in the calls a
// fake connection records, which is how a test tells which setup took effect.
WNetConfiguration ServiceConfig(WNetServiceType type, const std::string& threadName) {
    WNetConfiguration configuration;
    configuration.SetServiceType(type);
    configuration.SetThreadName(threadName);
    return configuration;
}

// Members are destroyed in reverse order, so the client goes before the factory and the counter
// that its providers reach through the captured this.
class WNetClientTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // Services of every type are TCP services over fake connections, counted as they are made.
        for (WNetServiceType type : {WNetServiceType::TCPService, WNetServiceType::WebsocketService}) {
            // Registering a provider makes no service yet; the counter moves when SetupService
            // needs one. UDPService gets no provider here, and a test below depends on that.
            client_.SetServiceProvider(type, [this] {
                ++servicesMade_;
                return std::make_shared<TCPChannelService>(fakes_.Factory());
            });
        }
    }
    void TearDown() override {
        // The sink is installed for the whole process, so one left behind would also receive the
        // reports of later tests.
        NetReportSink::Install(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }

    FakeConnectionFactory fakes_;
    int servicesMade_ = 0;
    WNetClient client_;
    const WNetConnectConfiguration tcpA_{WNetServiceType::TCPService, "a"};
};

TEST_F(WNetClientTest, KeepsServicesUntilTheLastUserShutsDown) {
    // Two users are counted. The first Shutdown takes the count from 2 to 1 and keeps everything;
    // the second takes it to 0 and drops the services.
    client_.Init();
    client_.Init();
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    client_.Connect(tcpA_, "gate.example", 7001);

    client_.Shutdown();
    EXPECT_TRUE(client_.ContainChannelService(WNetServiceType::TCPService));
    EXPECT_EQ(WNetConnectStatus::Connected, client_.GetConnectStatus("a"));

    client_.Shutdown();
    EXPECT_FALSE(client_.ContainChannelService(WNetServiceType::TCPService));
    // The last Shutdown closes the live connection as well as forgetting its identifier.
    EXPECT_TRUE(fakes_.Made()[0]->Find("Close"));
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, client_.GetConnectStatus("a"));

    // Both maps are empty: a new service, and the identifier connects anew on it.
    client_.Init();
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    client_.Connect(tcpA_, "gate.example", 7001);
    // One service was made in each lifetime. Had the old identifier survived, the second Connect
    // would have been ignored and a single connection would be counted below.
    EXPECT_EQ(2, servicesMade_);
    EXPECT_EQ(2u, fakes_.Made().size());
    client_.Shutdown();
}

TEST_F(WNetClientTest, ExtraShutdownsDoNotCountBelowNone) {
    // A Shutdown without an Init leaves the count at 0. If it fell to -1, the two Inits would only
    // reach 1 and the next Shutdown would already remove the service.
    client_.Shutdown();
    client_.Init();
    client_.Init();
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    client_.Shutdown();
    EXPECT_TRUE(client_.ContainChannelService(WNetServiceType::TCPService));
    client_.Shutdown();
    EXPECT_FALSE(client_.ContainChannelService(WNetServiceType::TCPService));
}

TEST_F(WNetClientTest, FirstSetupOfATypeWinsWithItsThreadName) {
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    // The second setup is ignored as a whole: the provider is not called again and the new thread
    // name is dropped.
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "WNetTCPService"));
    EXPECT_EQ(1, servicesMade_);

    client_.Connect(tcpA_, "gate.example", 7001);
    EXPECT_EQ("TcpService", fakes_.Made()[0]->Calls()[0].thread);
}

TEST_F(WNetClientTest, ConnectWithoutItsServiceReportsThrowsAndRegistersNothing) {
    auto sink = std::make_shared<CapturingReportSink>();
    NetReportSink::Install(sink);
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    // This type has a provider but has not been set up. Connect does not create the service on
    // demand.
    const WNetConnectConfiguration websocket(WNetServiceType::WebsocketService, "ws");

    try {
        client_.Connect(websocket, "gate.example", 7001);
        FAIL() << "no exception";
    } catch (const WNetException& e) {
        EXPECT_STREQ("WebsocketService not support.", e.what());
    }
    // The whole list is compared, so a second report would fail the test too.
    EXPECT_EQ((std::vector<CapturingReportSink::Report>{
                  {"info", "WNet", "GetChannelService", "Invalid service type"}}),
              sink->Reports());

    // The identifier was left free: once the service exists, the same connect goes through.
    client_.SetupService(ServiceConfig(WNetServiceType::WebsocketService, "WebsocketService"));
    client_.Connect(websocket, "gate.example", 7001);
    // A count of one also shows that the refused attempt made no connection.
    EXPECT_EQ(1u, fakes_.Made().size());
    EXPECT_EQ(WNetConnectStatus::Connected, client_.GetConnectStatus("ws"));
}

TEST_F(WNetClientTest, CreateServiceRefusesATypeWithoutProvider) {
    try {
        client_.SetupService(ServiceConfig(WNetServiceType::UDPService, "Udp"));
        FAIL() << "no exception";
    } catch (const WNetException& e) {
        EXPECT_STREQ("UDPService not support.", e.what());
    }
    // The refused setup leaves no half-made entry behind for the type.
    EXPECT_FALSE(client_.ContainChannelService(WNetServiceType::UDPService));
}

TEST_F(WNetClientTest, UnregisteredIdentifiersGiveEmptyResults) {
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    client_.Connect(tcpA_, "gate.example", 7001);
    // Closing removes the identifier, so from here on "a" must behave exactly like one that was
    // never connected. Closing an unknown identifier does nothing.
    client_.Close("a");
    client_.Close("never");

    for (const std::string id : {"a", "never"}) {
        SCOPED_TRACE(id);
        const std::vector<std::uint8_t> payload = {1};
        EXPECT_EQ(WNetConnectStatus::InvalidConnect, client_.GetConnectStatus(id));
        EXPECT_EQ("", client_.GetConnectIP(id));
        EXPECT_EQ(0, client_.GetServerTimestamp(id));
        EXPECT_EQ(nullptr, client_.CreateMessage(id));
        EXPECT_EQ(nullptr, client_.ReadMessage(id));
        EXPECT_EQ(nullptr, client_.ReadMessageAsync(id));
        EXPECT_EQ(WNetSendResult::FailedNotConnected, client_.Send(id, 1, 1, payload));
        // The overload that takes ownership of a ready message gives the same result as the one
        // that takes a payload.
        EXPECT_EQ(WNetSendResult::FailedNotConnected,
                  client_.Send(id, std::make_unique<QV::WNet::Impl::WNetOutgoingMessage>()));
        // These calls return nothing to check. They must not throw, and the count of recorded
        // calls below shows that they did not reach the closed connection.
        client_.Reconnect(id);
        client_.ForceProbeNetwork(id);
        client_.RecycleMessage(id, std::make_unique<QV::WNet::Impl::WNetIncomingMessage>());
    }
    // Only the connect and the close reached the connection.
    ASSERT_EQ(2u, fakes_.Made()[0]->Calls().size());
    EXPECT_EQ("Close", fakes_.Made()[0]->Calls()[1].what);
}

TEST_F(WNetClientTest, ForwardsToTheServiceThatHoldsTheIdentifier) {
    // The hook must be set before Connect, because it fills in each fake connection as it is made.
    fakes_.OnMake([](qvtest::FakeConnection& connection) {
        connection.timestamp = 42;
        connection.endPoint = QV::WNet::IPEndPoint{*IPAddress::Parse("127.0.0.2"), 7001};
    });
    client_.SetupService(ServiceConfig(WNetServiceType::TCPService, "TcpService"));
    client_.Connect(tcpA_, *IPAddress::Parse("127.0.0.2"), 7001);
    // A registered identifier is left alone whatever address comes with it, and the asynchronous
    // connect follows the same rule.
    client_.ConnectAsync(tcpA_, "ignored.example", 1);  // registered already
    ASSERT_EQ(1u, fakes_.Made().size());

    EXPECT_EQ(42, client_.GetServerTimestamp("a"));
    EXPECT_EQ("127.0.0.2", client_.GetConnectIP("a"));
    const std::vector<std::uint8_t> payload = {4, 2};
    EXPECT_EQ(WNetSendResult::Queued, client_.Send("a", 3, 2, payload));
    // The comparison covers all sent payloads, so it shows that the bytes arrived unchanged and
    // were sent once.
    EXPECT_EQ(std::vector<std::vector<std::uint8_t>>{payload}, fakes_.Made()[0]->SentPayloads());
}

}  // namespace
