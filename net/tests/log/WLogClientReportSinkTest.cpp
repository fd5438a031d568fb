// Network reports reach the running log client's store: a refused gateway connect and a connect for a
// service type nobody set up, with a real SQLite store and a real refused loopback connect.

#include "net/log/WLogClientReportSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Player.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"
#include "net/client/NetReportSink.h"
#include "net/client/WNetClient.h"
#include "net/log/LogSendStrategy.h"
#include "net/log/WLogClient.h"
#include "net/log/detail/PercentCoding.h"
#include "net/session/TCPConnection.h"
#include "net/tests/log/LogTestSupport.h"
#include "net/tests/log/RawStore.h"
#include "net/wire/WNetException.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using QV::Log::LogSendStrategy;
using QV::Log::WLogClient;
using QVFramework::JsonValue;
using qvtest::At;
using qvtest::Parse;
using qvtest::TextAt;

class WLogClientReportSinkTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = folder_.Path();
        ASSERT_TRUE(qvtest::ConfigureTestApplication(dir_));
        QV::WNet::TCPService::TCPConnection::InstallAsDefaultFactory();
        client_ = std::make_unique<WLogClient>(WLogClient::Options{dir_ / "QVLog.db", 50ms});
        client_->Initialization();
        QV::Log::InstallWLogClientReportSink();
    }
    void TearDown() override {
        // The sink is removed before the client is destroyed, so that a late network report cannot
        // reach a client that is gone.
        QV::WNet::NetReportSink::Install(nullptr);
        client_.reset();
    }

    // The decoded event_value of every row of a table, once the texts queued so far are stored.
    std::vector<JsonValue> Stored(LogSendStrategy table) {
        EXPECT_TRUE(client_->WaitForStored(60s));
        qvtest::RawStore raw(dir_ / "QVLog.db");
        std::vector<JsonValue> values;
        const std::string name(QV::Log::LogSendStrategyName(table));
        // A row holds a percent-coded JSON record whose own event_value is again JSON in a string,
        // hence one decoding and two parses. Ordering by ID gives the rows in the order they were
        // stored.
        for (const auto& column : raw.Column("SELECT event_value FROM " + name + " ORDER BY ID")) {
            const JsonValue record = Parse(QV::Log::detail::PercentDecode(column));
            values.push_back(Parse(TextAt(record, {"event_value"})));
        }
        return values;
    }
    // The result points into rows and is null when no row matches; it is valid only while that
    // vector lives unchanged.
    const JsonValue* Find(const std::vector<JsonValue>& rows, std::string_view type) {
        for (const JsonValue& row : rows)
            if (TextAt(row, {"event_info", "type"}) == type) return &row;
        return nullptr;
    }

    testsupport::TempFolder folder_;
    std::filesystem::path dir_;
    engine::Player player_;
    std::unique_ptr<WLogClient> client_;
};

TEST_F(WLogClientReportSinkTest, RefusedGatewayConnectAndUnsetServiceAreStored) {
    QV::WNet::WNetClient wnet;
    wnet.Init();
    wnet.SetupService(QV::WNet::WNetConfiguration());
    QV::WNet::WNetConnectConfiguration config;
    config.SetUniqueIdentifier("gate");
    // Nothing listens on this port, so the connect is refused by the local machine and needs no
    // outside network.
    const int port = testsupport::ClosedLoopbackPort();
    wnet.Connect(config, *QV::WNet::IPAddress::Parse("127.0.0.1"), port);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const JsonValue* failed = nullptr;
    std::vector<JsonValue> sent;
    // The connect fails in the background, so the store is polled until the report shows up or 60
    // s pass. Messages are read and handed back on each round. sent is declared outside the loop
    // because failed points into it; each round replaces sent and then looks failed up afresh.
    while (failed == nullptr && std::chrono::steady_clock::now() < deadline) {
        while (auto message = wnet.ReadMessage("gate")) wnet.RecycleMessage("gate", std::move(message));
        sent = Stored(LogSendStrategy::Send);
        failed = Find(sent, "gate_connect_fail");
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_NE(nullptr, failed);
    // The network details travel as JSON text inside extra, so they need a parse of their own.
    const JsonValue fields = Parse(TextAt(*failed, {"event_info", "extra"}));
    EXPECT_EQ("127.0.0.1", TextAt(fields, {"connect_ip"}));
    ASSERT_NE(nullptr, At(fields, {"port"}));
    EXPECT_EQ(JsonValue(port), *At(fields, {"port"}));
    // The connection was never made, and both times are stored as the number -1 rather than left
    // out.
    EXPECT_EQ(JsonValue(-1), *At(fields, {"resolve_time"}));
    EXPECT_EQ(JsonValue(-1), *At(fields, {"connect_time"}));
    EXPECT_NE("", TextAt(fields, {"extra"}));

    // Only the default configuration was set up, so the UDP connect throws to the caller straight
    // away. The same mistake is also reported, under Flexible and not under Send as the refused
    // connect was.
    EXPECT_THROW(
        wnet.Connect(QV::WNet::WNetConnectConfiguration(QV::WNet::WNetServiceType::UDPService), "h", 1),
        QV::WNet::WNetException);
    const std::vector<JsonValue> flexible = Stored(LogSendStrategy::Flexible);
    const JsonValue* invalid = Find(flexible, "WNet");
    ASSERT_NE(nullptr, invalid);
    EXPECT_EQ("GetChannelService", TextAt(*invalid, {"event_info", "name"}));
    EXPECT_EQ("Invalid service type", TextAt(*invalid, {"event_info", "extra"}));
    wnet.Shutdown();
}

}  // namespace
