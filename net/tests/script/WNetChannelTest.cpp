/*
 * Drives a channel through its manager against the scripted service and checks what reaches the
 * script callbacks, the service and the log. The fixture registers the service first, then makes
 * the manager and a channel "game" whose listeners turn each callback into a line of text. A test
 * connects the channel, which registers its identifier, queues messages and calls Update(), which
 * reads them and runs the callbacks before it returns. Comparing the collected lines as a list
 * checks content and order together.
 */
#include "net/script/WNetChannel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "frame/log/QVLog.h"
#include "net/script/WNetManager.h"
#include "net/tests/script/FakeChannelService.h"

namespace QV {
namespace {

using qvtest::FakeChannelService;
using WNet::WNetConnectStatus;
using WNet::WNetIncomingMessageType;
using S = WNetConnectStatus;

class WNetChannelTest : public testing::Test {
  protected:
    WNetChannelTest() {
        QVLog::SetLogType(3);
        // `fake` is already built here, since members are initialised before the constructor body,
        // so the manager finds the scripted service in the registry.
        manager = WNetManager::Create();
        manager->Init();
        channel = manager->CreateSocketChannel("game", true);
        channel->AddLuaOnConnectedListener([this] { calls.push_back("connected"); });
        channel->AddLuaOnDisconnectListener([this] { calls.push_back("disconnected"); });
        channel->AddLuaOnReconnectingListener([this] { calls.push_back("reconnecting"); });
        channel->AddLuaOnErrorListener([this](int code, const std::string& text) {
            calls.push_back("error " + std::to_string(code) + " " + text);
        });
        channel->AddLuaOnReceiveListener([this](int group, int cmd, std::span<const std::uint8_t> data) {
            calls.push_back("receive " + std::to_string(group) + "," + std::to_string(cmd) + " " +
                            std::string(data.begin(), data.end()));
        });
    }
    ~WNetChannelTest() override {
        // Some tests destroy the manager themselves, which leaves Instance() null; this avoids
        // destroying it a second time.
        if (WNetManager::Instance() != nullptr) manager->Destroy();
    }
    FakeChannelService& Service() { return *fake.service; }

    // Declared first, so it is built before the manager and the channel and destroyed after them.
    qvtest::FakeServiceScope fake;
    std::shared_ptr<WNetManager> manager;
    std::shared_ptr<WNetChannel> channel;
    std::vector<std::string> calls;
};

// One scripted run: the statuses polled in turn, the callbacks they must cause, and the status the
// channel must remember at the end.
struct StatusCase {
    const char* name;
    std::vector<WNetConnectStatus> polled;
    std::vector<std::string> calls;
    WNetConnectStatus last;
};

// A callback depends on the previous status as well as the new one. Disconnected calls back after
// Connected or Connecting, but not after Unconnected, Disconnecting or the initial invalid status.
// A status that repeats calls back once.
TEST_F(WNetChannelTest, StatusStepsFollowThePolledStatus) {
    const StatusCase cases[] = {
        {"connect", {S::Connecting, S::VerifyConnecting, S::Connected}, {"connected"}, S::Connected},
        {"repeated reconnecting", {S::Reconnecting, S::Reconnecting}, {"reconnecting"}, S::Reconnecting},
        {"lost after connected",
         {S::Connected, S::Disconnected},
         {"connected", "disconnected"},
         S::Disconnected},
        {"lost while connecting", {S::Connecting, S::Disconnected}, {"disconnected"}, S::Disconnected},
        {"after unconnected", {S::Unconnected, S::Disconnected}, {}, S::Disconnected},
        {"after disconnecting", {S::Disconnecting, S::Disconnected}, {}, S::Disconnected},
        {"after invalid", {S::Disconnected}, {}, S::Disconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel for each case, named after it, starts from the invalid status with an
        // empty queue, so no case inherits the last status of another.
        auto fresh = manager->CreateSocketChannel(c.name, true);
        std::vector<std::string> seen;
        fresh->AddLuaOnConnectedListener([&] { seen.push_back("connected"); });
        fresh->AddLuaOnDisconnectListener([&] { seen.push_back("disconnected"); });
        fresh->AddLuaOnReconnectingListener([&] { seen.push_back("reconnecting"); });
        Service().connects.clear();
        fresh->ConnectWithDomainNameAsync("localhost", 1, 5, 10);  // registers the id
        // All steps are queued ahead of a single Update(), which has to work through the whole
        // queue; the empty queue is checked below.
        for (S s : c.polled) Service().QueueStatus(c.name, s);
        fresh->Update();
        EXPECT_EQ(c.calls, seen);
        EXPECT_EQ(c.last, fresh->LastConnectStatus());
        EXPECT_EQ(0u, Service().queues[c.name].size());
    }
}

TEST_F(WNetChannelTest, StatusLinesAreWrittenAlsoWithoutCallbacks) {
    engine::LogCapture log;
    // Gets no listeners, so the lines below must be logged even when there is nobody to call.
    auto bare = manager->CreateSocketChannel("bare", false);
    bare->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
    Service().QueueStatus("bare", S::Connected);
    Service().QueueStatus("bare", S::Disconnected);
    bare->Update();
    for (const char* line : {"[WNetChannel] HandleConnectStatusChange : ConnectStatusChange",
                             "[WNetChannel] LastConnectStatus: InvalidConnect, ConnectStatus: Connected",
                             "[WNetChannel] ConnectedEvent?.Invoke();",
                             "[WNetChannel] LastConnectStatus: Connected, ConnectStatus: Disconnected",
                             "[WNetChannel] DisconnectEvent?.Invoke();"})
        EXPECT_TRUE(log.Contains(line)) << line;
}

// `closes` says whether the channel must close its connection after reporting the code.
struct ErrorCase {
    int code;
    bool closes;
};

// The listener and the log get each code, but not each one ends the connection: 20001, 20002 and
// 10054 leave it open.
TEST_F(WNetChannelTest, ErrorStepsCallBackThenCloseForSessionEndingCodes) {
    const ErrorCase cases[] = {{20000, true}, {20001, false}, {20002, false}, {20003, true}, {20004, true},
                               {20005, true}, {20007, true},  {20008, true},  {20009, true}, {10054, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        calls.clear();
        Service().closed.clear();
        // Needed in each round, because the Close() at the end of the previous one gave up the
        // identifier.
        channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
        // A new capture per code, so a line written for an earlier code cannot satisfy the checks.
        engine::LogCapture log;
        Service().Queue("game", WNetIncomingMessageType::ErrorMessage, c.code, "why");
        channel->Update();
        EXPECT_EQ(std::vector<std::string>{"error " + std::to_string(c.code) + " why"}, calls);
        EXPECT_EQ(c.closes, !Service().closed.empty());
        EXPECT_TRUE(
            log.Contains(engine::LogType::Error, "Debug Info : " + std::to_string(c.code) + " : why"));
        // Compares two truth values: the line about being kicked off by the server must appear for
        // 20008 and must be absent for the other codes.
        EXPECT_EQ(c.code == 20008, log.Contains("[WNetChannel] 被服务器踢下线，reason: why"));
        // Also closes after codes that left the connection open; otherwise the next connect would
        // be ignored.
        channel->Close();
    }
}

TEST_F(WNetChannelTest, DebugAndHeartbeatReachNoCallback) {
    channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
    engine::LogCapture log;
    Service().Queue("game", WNetIncomingMessageType::WarningMessage, 7, "slow");
    Service().Queue("game", WNetIncomingMessageType::HeartBeatMessage);
    // The zero byte in the middle shows that the data is passed on by length and not as a C
    // string.
    Service().Queue("game", WNetIncomingMessageType::Data, 0, "", {'a', 0, 'b'}, 1, 2);
    channel->Update();
    // The explicit length of 15 keeps the literal from ending at its zero byte: 12 characters of
    // "receive 1,2 " and the three data bytes.
    EXPECT_EQ(std::vector<std::string>{std::string("receive 1,2 a\0b", 15)}, calls);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Debug Info : 7 : slow"));
    // Messages that reach no callback must be handed back to the service as well.
    EXPECT_EQ(3, Service().recycled);
}

TEST_F(WNetChannelTest, ThrowingCallbackStillRecyclesAndLaterMessagesComeNextUpdateInOrder) {
    channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
    int received = 0;
    // Replaces the fixture's listener instead of joining it: the expected calls below contain no
    // "receive" lines.
    channel->AddLuaOnReceiveListener([&](int, int cmd, std::span<const std::uint8_t>) {
        calls.push_back("cmd " + std::to_string(cmd));
        if (++received == 1) throw std::runtime_error("script failed");
    });
    for (int cmd = 1; cmd <= 3; ++cmd)
        Service().Queue("game", WNetIncomingMessageType::Data, 0, "", {}, 1, cmd);
    // The script's exception leaves Update() and stops it after the first message; the other two
    // stay queued.
    EXPECT_THROW(channel->Update(), std::runtime_error);
    EXPECT_EQ(1, Service().recycled);
    EXPECT_EQ(std::vector<std::string>{"cmd 1"}, calls);
    // Goes on with the second message: the first counts as handled although its callback threw, so
    // it is not delivered again.
    channel->Update();
    EXPECT_EQ((std::vector<std::string>{"cmd 1", "cmd 2", "cmd 3"}), calls);
    EXPECT_EQ(3, Service().recycled);
}

TEST_F(WNetChannelTest, ConnectsConfigureOnlyAddressTimesAndTheScriptKinds) {
    channel->ConnectWithDomainName("gate.example", 7001, 5, 12);
    // Frees the identifier, since a connect for one that is still registered would be ignored.
    channel->Close();
    channel->ConnectWithDomainNameAsync("gate.example", 7001, 6, 15);
    channel->Close();
    channel->Connect("127.0.0.1", 7002);
    ASSERT_EQ(3u, Service().connects.size());
    const WNet::WNetConnectConfiguration defaults;
    for (const auto& c : Service().connects) {
        EXPECT_EQ("game", c.configuration.UniqueIdentifier());
        EXPECT_TRUE(c.configuration.EnableSilenceReconnect());
        for (auto kind : {WNetIncomingMessageType::DebugMessage, WNetIncomingMessageType::WarningMessage,
                          WNetIncomingMessageType::ErrorMessage})
            EXPECT_TRUE(c.configuration.IsMessageTypeEnabled(kind));
    }
    EXPECT_FALSE(Service().connects[0].async);
    // Shows the argument order: of 5 and 12, the first is the connect time-out and the second the
    // heartbeat interval.
    EXPECT_EQ(12.0f, Service().connects[0].configuration.HeartBeatInterval());
    EXPECT_EQ(5.0f, Service().connects[0].configuration.ConnectTimeout());
    EXPECT_TRUE(Service().connects[1].async);
    EXPECT_EQ(6.0f, Service().connects[1].configuration.ConnectTimeout());
    EXPECT_EQ("127.0.0.1", Service().connects[2].address);
    // A connect by address takes no times: the heartbeat interval is set to 10, and the connect
    // time-out keeps the configuration's default.
    EXPECT_EQ(10.0f, Service().connects[2].configuration.HeartBeatInterval());
    EXPECT_EQ(defaults.ConnectTimeout(), Service().connects[2].configuration.ConnectTimeout());

    // This overload accepts an address literal only. The host name is refused before it reaches
    // the service, so the count of connects below stays at 3.
    EXPECT_THROW(channel->Connect("gate.example", 7002), std::invalid_argument);
    channel->ConnectWithDomainNameAsync("again", 1, 5, 10);  // the id is still registered: ignored
    EXPECT_EQ(3u, Service().connects.size());
}

// Two channels may share an identifier, and one call destroys just the first of them. An unknown
// identifier changes nothing, yet the answer is still true.
TEST_F(WNetChannelTest, ManagerDestroysTheFirstChannelOfAnIdAndAlwaysAnswersTrue) {
    auto second = manager->CreateSocketChannel("game", true);
    channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
    EXPECT_TRUE(manager->DestroySocketChannel("nope"));
    EXPECT_EQ(2u, manager->Channels().size());
    EXPECT_TRUE(manager->DestroySocketChannel("game"));
    ASSERT_EQ(1u, manager->Channels().size());
    EXPECT_EQ(second, manager->Channels()[0]);
    // The connected channel was closed on its way out, and it was closed once.
    EXPECT_EQ(std::vector<std::string>{"game"}, Service().closed);
}

TEST_F(WNetChannelTest, DestroyClosesChannelsAndStopsTheServiceWithTheLastReference) {
    // The name was recorded by Start(), so the service is already running once the fixture has
    // called Init().
    EXPECT_EQ("WNetTCPService", Service().threadName);
    channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);
    manager->CreateSocketChannel("chat", true)->ConnectWithDomainNameAsync("localhost", 2, 5, 10);
    manager->Destroy();
    // Channels are closed in the order they were created.
    EXPECT_EQ((std::vector<std::string>{"game", "chat"}), Service().closed);
    EXPECT_TRUE(Service().shutDown);
    EXPECT_EQ(nullptr, WNetManager::Instance());
}

// A second Create() is logged but not refused: Instance() moves to the new manager, while the
// first lives on through the fixture's pointer.
TEST_F(WNetChannelTest, SecondCreateLogsTheAssertionAndReplacesTheInstance) {
    engine::LogCapture log;
    auto replaced = WNetManager::Create();
    EXPECT_TRUE(log.Contains("[WNetManager] This method only allows QVMain to call once"));
    EXPECT_EQ(replaced.get(), WNetManager::Instance());
    replaced->Init();
    replaced->Destroy();
    // Destroyed by hand, because the fixture's destructor goes by Instance(), which no longer
    // refers to this manager.
    manager->Destroy();
}

}  // namespace
}  // namespace QV
