/*
 * Tests that commands given from any thread run one after another on the service's own named
 * thread, and that each caller gets its own answer. Fake connections log what reaches them and can
 * hold or fail a send, so a test can build a known queue and check order, thread and result
 * without relying on timing. A test usually starts the service, connects an identifier and then
 * looks up its fake, which works because Connect returns only after the connection has been made.
 * Messages that count their live instances show when the service lets go of them.
 */
#include "net/client/TCPChannelService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "net/tests/client/FakeConnection.h"

namespace {

using namespace std::chrono_literals;
using QV::WNet::IPAddress;
using QV::WNet::IPEndPoint;
using QV::WNet::WNetConfiguration;
using QV::WNet::WNetConnectConfiguration;
using QV::WNet::WNetConnectStatus;
using QV::WNet::WNetSendResult;
using QV::WNet::WNetServiceType;
using QV::WNet::TCPService::TCPChannelService;
using qvtest::CurrentThreadName;
using qvtest::FakeConnection;
using qvtest::FakeConnectionFactory;

WNetConfiguration Named(const std::string& threadName) {
    WNetConfiguration configuration;
    configuration.SetThreadName(threadName);
    return configuration;
}

WNetConnectConfiguration ConfigFor(const std::string& id) {
    return WNetConnectConfiguration(WNetServiceType::TCPService, id);
}

// Threads of this process whose name is `name`, read from the kernel.
int ThreadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread may end between the listing and this open; the read then fails and the thread
        // is not counted.
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

// Counts the messages alive, so a test sees each one destroyed exactly when it should be.
class CountedMessage final : public QV::WNet::Impl::WNetIncomingMessage {
  public:
    // Shared by the tests of this process, so each test that makes such messages has to leave it
    // at 0 for the next.
    static inline std::atomic<int> live{0};
    CountedMessage() { ++live; }
    ~CountedMessage() override { --live; }
};

// Waits, bounded, for a condition another thread makes true.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // a safety net, never a deadline
    // The condition is checked before the clock, so one that comes true late still counts. It runs
    // while other threads work, so it may read only locked or atomic state.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class TCPChannelServiceTest : public testing::Test {
  protected:
    // Switches off console output only; LogCapture still sees the lines that the tests look for.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // The factory's lambda points to this member. A service local to a test body is destroyed
    // before the fixture, so the pointer stays valid for as long as the service runs.
    FakeConnectionFactory fakes_;
};

TEST_F(TCPChannelServiceTest, RunsEveryCommandOnTheThreadNamedAtStart) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    // Start has to return with the thread already named, or this count could still be 0.
    EXPECT_EQ(1, ThreadsNamed("TcpService"));

    service.Connect(ConfigFor("a"), "gate.example", 7001);
    service.GetConnectStatus("a");
    const std::vector<std::uint8_t> payload = {1, 2};
    service.Send("a", 3, 2, payload);
    service.Close("a");

    ASSERT_EQ(1u, fakes_.Made().size());
    const auto calls = fakes_.Made()[0]->Calls();
    // Connect, status, send and close make four entries. Update passes are not logged, so they do
    // not disturb the count.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("Connect gate.example:7001", calls[0].what);
    for (const auto& call : calls) {
        EXPECT_EQ("TcpService", call.thread) << call.what;
    }
    // Makes the loop above meaningful: if the test's own thread had this name too, a command run
    // on the wrong thread would go unnoticed.
    EXPECT_NE("TcpService", CurrentThreadName());
}

TEST_F(TCPChannelServiceTest, KeepsTheDefaultThreadNameAndCutsLongOnes) {
    TCPChannelService plain(fakes_.Factory());
    plain.Start(WNetConfiguration());
    // The default name has 14 characters, so it fits uncut.
    EXPECT_EQ(1, ThreadsNamed("Service Thread"));

    TCPChannelService longName(fakes_.Factory());
    longName.Start(Named("AVeryLongServiceThreadName"));
    // A Linux thread name holds 15 characters, and the first 15 of this 26-character name end
    // inside "Service".
    EXPECT_EQ(1, ThreadsNamed("AVeryLongServic"));
}

TEST_F(TCPChannelServiceTest, ForwardsEachCommandToItsConnection) {
    fakes_.OnMake([](FakeConnection& connection) {
        connection.status = WNetConnectStatus::VerifyConnecting;
        connection.timestamp = 1700000000;
        // Only "a" gets an end point; the last check of the test needs "b" without one.
        if (connection.Configuration().UniqueIdentifier() == "a") {
            connection.endPoint = IPEndPoint{*IPAddress::Parse("::1"), 7001};
        }
    });
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), *IPAddress::Parse("127.0.0.1"), 7001);
    service.ConnectAsync(ConfigFor("b"), "gate.example", 7002);
    // Fakes are listed in the order made, so index 0 is "a" and index 1 is "b".
    auto fake = fakes_.Made()[0];
    EXPECT_EQ("Connect 127.0.0.1:7001", fake->Calls()[0].what);
    EXPECT_EQ("ConnectAsync gate.example:7002", fakes_.Made()[1]->Calls()[0].what);
    EXPECT_EQ("a", fake->Configuration().UniqueIdentifier());

    EXPECT_EQ(WNetConnectStatus::VerifyConnecting, service.GetConnectStatus("a"));
    EXPECT_EQ(1700000000, service.GetConnectServerTimestamp("a"));
    EXPECT_EQ("::1", service.GetConnectIP("a"));

    const std::vector<std::uint8_t> raw = {9, 8, 7};
    EXPECT_EQ(WNetSendResult::Queued, service.Send("a", 1, 4, raw));
    auto message = service.CreateMessage("a");
    ASSERT_NE(nullptr, message);
    const std::vector<std::uint8_t> encoded = {5};
    static_cast<QV::WNet::Impl::WNetOutgoingMessage&>(*message).Encode(1, 5, encoded);
    EXPECT_EQ(WNetSendResult::Queued, service.Send("a", std::move(message)));
    // Both kinds of Send end up in the same list, in call order: first the three raw bytes, then
    // the single byte given to Encode.
    EXPECT_EQ((std::vector<std::vector<std::uint8_t>>{raw, encoded}), fake->SentPayloads());

    fake->QueueIncoming(std::make_unique<QV::WNet::Impl::WNetIncomingMessage>());
    auto incoming = service.ReadMessage("a");
    ASSERT_NE(nullptr, incoming);
    // One message was queued and the first read took it, so the second finds none.
    EXPECT_EQ(nullptr, service.ReadMessage("a"));
    service.RecycleMessage("a", std::move(incoming));
    service.GetConnectStatus("a");  // runs after the recycle queued before it
    EXPECT_EQ(1u, fake->TakeRecycled().size());

    service.Reconnect("a");
    service.ForceProbeNetwork("a");
    EXPECT_TRUE(fake->Find("Reconnect"));
    EXPECT_TRUE(fake->Find("ForceProbeNetwork"));

    // The connection of "b" has no end point yet.
    EXPECT_EQ("", service.GetConnectIP("b"));
}

TEST_F(TCPChannelServiceTest, ReadMessageAsyncReadsOnTheCallersThread) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "gate.example", 1);
    fakes_.Made()[0]->QueueIncoming(std::make_unique<QV::WNet::Impl::WNetIncomingMessage>());

    EXPECT_NE(nullptr, service.ReadMessageAsync("a"));
    // Reading on the caller's thread skips the command queue. Find gives the first ReadMessage
    // entry, which is the only one here.
    EXPECT_EQ(CurrentThreadName(), fakes_.Made()[0]->Find("ReadMessage")->thread);
    EXPECT_EQ(nullptr, service.ReadMessageAsync("unknown"));
}

TEST_F(TCPChannelServiceTest, UnknownIdentifiersGiveEmptyResults) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "gate.example", 1);

    const std::vector<std::uint8_t> payload = {1};
    // Each call answers with the empty value of its type: an invalid status, empty text, zero,
    // null or a failed send. None of them throws or creates a connection.
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, service.GetConnectStatus("x"));
    EXPECT_EQ("", service.GetConnectIP("x"));
    EXPECT_EQ(0, service.GetConnectServerTimestamp("x"));
    EXPECT_EQ(nullptr, service.CreateMessage("x"));
    EXPECT_EQ(nullptr, service.ReadMessage("x"));
    EXPECT_EQ(WNetSendResult::FailedNotConnected, service.Send("x", 1, 1, payload));
    EXPECT_EQ(WNetSendResult::FailedNotConnected,
              service.Send("x", std::make_unique<QV::WNet::Impl::WNetOutgoingMessage>()));
    service.RecycleMessage("x", std::make_unique<QV::WNet::Impl::WNetIncomingMessage>());
    service.Reconnect("x");
    service.ForceProbeNetwork("x");
    service.Close("x");

    // None of it reached the one known connection, which is still there.
    EXPECT_EQ(1u, fakes_.Made()[0]->Calls().size());
    // Asked only after the count above, because this query is itself logged by the connection.
    EXPECT_EQ(WNetConnectStatus::Connected, service.GetConnectStatus("a"));
}

TEST_F(TCPChannelServiceTest, ConnectsOnceAnIdentifierUntilItIsClosed) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "gate.example", 1);
    // This call and the next name other addresses, yet the factory is not asked again and the
    // first connection stays as it is.
    service.Connect(ConfigFor("a"), *IPAddress::Parse("10.0.0.1"), 2);
    service.ConnectAsync(ConfigFor("a"), "other.example", 3);
    ASSERT_EQ(1u, fakes_.Made().size());

    service.Close("a");
    EXPECT_TRUE(fakes_.Made()[0]->Find("Close"));
    // The fake itself would still answer Connected, so this status can only come from the service,
    // which no longer knows the identifier.
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, service.GetConnectStatus("a"));

    service.Connect(ConfigFor("a"), "gate.example", 1);
    // The closed fake stays in the list, so the new connection is the second entry.
    ASSERT_EQ(2u, fakes_.Made().size());
    EXPECT_EQ(WNetConnectStatus::Connected, service.GetConnectStatus("a"));
}

TEST_F(TCPChannelServiceTest, ThrowingCommandWakesItsCallerWithTheResetResultAndDefersTheRest) {
    engine::LogCapture log;
    fakes_.OnMake([](FakeConnection& connection) { connection.throwOnSend = true; });
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "gate.example", 1);
    auto fake = fakes_.Made()[0];
    // Shut only now, so that the next send is the first call to be held.
    fake->CloseGate();

    // Starts with a value other than the expected one, so the check below proves that the failed
    // command wrote its result. The status further down starts as InvalidConnect for the same
    // reason.
    WNetSendResult sendResult = WNetSendResult::Sent;
    std::thread sender([&] {
        const std::vector<std::uint8_t> payload = {1};
        sendResult = service.Send("a", 1, 1, payload);
    });
    // The second caller may start only when the network thread is already inside the send;
    // otherwise its command could run first.
    ASSERT_TRUE(Eventually([&] { return fake->Find("Send 1,1").has_value(); }));
    // A second command queued behind the one that is about to throw.
    WNetConnectStatus status = WNetConnectStatus::InvalidConnect;
    std::thread asker([&] { status = service.GetConnectStatus("a"); });
    // The send has left the queue and is no longer counted, so 1 means just the status query.
    ASSERT_TRUE(Eventually([&] { return service.PendingCommandCount() == 1; }));
    fake->Open();
    sender.join();
    asker.join();

    // The exception does not reach the caller; it is logged, and the caller gets the failed
    // result.
    EXPECT_EQ(WNetSendResult::FailedNotConnected, sendResult);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "[TCPChannelService] send failed"));
    EXPECT_EQ(WNetConnectStatus::Connected, status);
    // The queued command ran in a later pass, after the connections were updated.
    EXPECT_GT(fake->Find("ConnectStatus")->passes, fake->Find("Send 1,1")->passes);
}

TEST_F(TCPChannelServiceTest, ConcurrentCallersEachGetTheirOwnResult) {
    fakes_.OnMake([](FakeConnection& connection) {
        // The two identifiers have different answers, so a result handed to the wrong caller shows
        // up as a mismatch.
        const bool first = connection.Configuration().UniqueIdentifier() == "a";
        connection.status = first ? WNetConnectStatus::Connected : WNetConnectStatus::Reconnecting;
        connection.timestamp = first ? 11 : 22;
    });
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "a.example", 1);
    service.Connect(ConfigFor("b"), "b.example", 1);

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            const bool first = t % 2 == 0;
            const std::string id = first ? "a" : "b";
            // Four threads with 500 rounds of two queries each put 4000 commands through the
            // queue.
            for (int i = 0; i < 500; ++i) {
                const auto status = service.GetConnectStatus(id);
                const auto timestamp = service.GetConnectServerTimestamp(id);
                if (status != (first ? WNetConnectStatus::Connected : WNetConnectStatus::Reconnecting) ||
                    timestamp != (first ? 11 : 22)) {
                    // The caller threads only count mismatches; the single check after the joins
                    // reports them.
                    ++wrong;
                }
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(0, wrong.load());
}

TEST_F(TCPChannelServiceTest, ShutdownClosesEveryConnectionThenJoinsTheThread) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("ShutdownTest"));
    service.Connect(ConfigFor("a"), "a.example", 1);
    service.Connect(ConfigFor("b"), "b.example", 1);
    fakes_.Made()[0]->throwOnClose = true;  // one failing close stops neither the others nor the shutdown

    service.Shutdown();

    for (const auto& fake : fakes_.Made()) {
        ASSERT_TRUE(fake->Find("Close"));
        // The closes run on the network thread like any other command, not on the thread that
        // called Shutdown.
        EXPECT_EQ("ShutdownTest", fake->Find("Close")->thread);
    }
    // Zero shows that Shutdown waited for the thread to end instead of only asking it to.
    EXPECT_EQ(0, ThreadsNamed("ShutdownTest"));
    // Calls after the shutdown are answered at once, and nothing is connected any more.
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, service.GetConnectStatus("b"));
    service.Connect(ConfigFor("c"), "c.example", 1);
    // Still the two fakes from before: the late Connect never reached the factory.
    EXPECT_EQ(2u, fakes_.Made().size());
    // No thread is left to answer a second Shutdown, so it has to return by itself.
    service.Shutdown();
}

TEST_F(TCPChannelServiceTest, CallsBeforeStartReturnResetResults) {
    TCPChannelService service(fakes_.Factory());
    // Before Start no thread takes commands, so a call that waited for its result would never
    // return.
    service.Connect(ConfigFor("a"), "a.example", 1);
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, service.GetConnectStatus("a"));
    EXPECT_TRUE(fakes_.Made().empty());
    // Nothing will take a recycled message back: it is destroyed at once.
    service.RecycleMessage("a", std::make_unique<CountedMessage>());
    EXPECT_EQ(0, CountedMessage::live.load());
}

TEST_F(TCPChannelServiceTest, RecycleReturnsAtOnceAndRunsBeforeTheCommandsQueuedAfterIt) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "gate.example", 1);
    auto fake = fakes_.Made()[0];
    fake->CloseGate();  // the network thread stops inside the next send

    const std::vector<std::uint8_t> payload = {1};
    std::thread sender([&] { service.Send("a", 1, 1, payload); });
    // From here the network thread is held in the send, so whatever is queued next stays queued
    // until the gate opens.
    ASSERT_TRUE(Eventually([&] { return fake->Find("Send 1,1").has_value(); }));
    std::atomic<bool> recycled{false};
    std::thread recycler([&] {
        service.RecycleMessage("a", std::make_unique<CountedMessage>());
        recycled = true;
    });
    // With the gate shut, the flag can become true only if RecycleMessage does not wait for the
    // network thread.
    EXPECT_TRUE(Eventually([&] { return recycled.load(); }));
    std::thread asker([&] { service.GetConnectStatus("a"); });
    // The two are the recycle and the status query; the send is already running and does not
    // count.
    ASSERT_TRUE(Eventually([&] { return service.PendingCommandCount() == 2; }));
    // The call has returned, but the message is still in the queue and has not reached the
    // connection.
    EXPECT_FALSE(fake->Find("RecycleMessage"));
    fake->Open();
    for (std::thread* t : {&sender, &recycler, &asker}) t->join();

    std::vector<std::string> order;
    for (const auto& call : fake->Calls()) order.push_back(call.what);
    // The query was queued after the recycle and runs after it, so a caller that sees its own
    // answer knows that its earlier recycles are done.
    EXPECT_EQ(
        (std::vector<std::string>{"Connect gate.example:1", "Send 1,1", "RecycleMessage", "ConnectStatus"}),
        order);
    EXPECT_EQ("TcpService", fake->Find("RecycleMessage")->thread);
    EXPECT_EQ(1u, fake->TakeRecycled().size());  // the connection holds the message now
    // The line above took the message out into a temporary that was destroyed at the end of that
    // statement, so none is left.
    EXPECT_EQ(0, CountedMessage::live.load());
}

TEST_F(TCPChannelServiceTest, ShutdownTakesBackRecyclesQueuedBeforeItAndDestroysLaterOnes) {
    // Held by pointer so that the service can be destroyed before the last count.
    auto service = std::make_unique<TCPChannelService>(fakes_.Factory());
    service->Start(Named("TcpService"));
    service->Connect(ConfigFor("a"), "gate.example", 1);
    auto fake = fakes_.Made()[0];
    fake->CloseGate();
    const std::vector<std::uint8_t> payload = {1};
    std::thread sender([&] { service->Send("a", 1, 1, payload); });
    ASSERT_TRUE(Eventually([&] { return fake->Find("Send 1,1").has_value(); }));

    service->RecycleMessage("a", std::make_unique<CountedMessage>());
    service->RecycleMessage("unknown", std::make_unique<CountedMessage>());
    std::thread stopper([&] { service->Shutdown(); });
    // Two recycles and the shutdown command. Waiting for all three makes sure that the next
    // recycle lands behind the shutdown.
    ASSERT_TRUE(Eventually([&] { return service->PendingCommandCount() == 3; }));
    service->RecycleMessage("a", std::make_unique<CountedMessage>());  // behind the shutdown command
    // The service still accepts the late recycle into its queue, since the shutdown command has
    // not run yet.
    ASSERT_EQ(4, service->PendingCommandCount());
    fake->Open();
    sender.join();
    stopper.join();
    service->RecycleMessage("a", std::make_unique<CountedMessage>());  // after the shutdown

    // The first reached the connection before it closed; the unknown identifier's and the later ones are
    // gone.
    std::vector<std::string> order;
    for (const auto& call : fake->Calls()) order.push_back(call.what);
    // The recycle queued before the shutdown comes ahead of Close, and the two later ones for "a"
    // are missing.
    EXPECT_EQ((std::vector<std::string>{"Connect gate.example:1", "Send 1,1", "RecycleMessage", "Close"}),
              order);
    // Four messages were made, and only the one held by the fake is still alive.
    EXPECT_EQ(1, CountedMessage::live.load());
    EXPECT_EQ(1u, fake->TakeRecycled().size());
    service.reset();
    // The service held no message of its own, so its destruction leaves the count at 0.
    EXPECT_EQ(0, CountedMessage::live.load());
}

TEST_F(TCPChannelServiceTest, RecyclesFromManyThreadsAllReachTheirConnection) {
    TCPChannelService service(fakes_.Factory());
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "a.example", 1);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                service.RecycleMessage("a", std::make_unique<CountedMessage>());
                // Mixes in a call that waits on every fiftieth round, ten per thread, so queued
                // and waiting commands meet in the same queue.
                if (i % 50 == 0) service.GetConnectStatus("a");
            }
        });
    }
    for (auto& caller : callers) caller.join();
    // Queued behind the recycles of the joined threads, so when it returns they have run and the
    // count below is final.
    service.GetConnectStatus("a");
    // Four threads with 500 messages each: none is lost, and none is destroyed on the way.
    EXPECT_EQ(2000u, fakes_.Made()[0]->TakeRecycled().size());
    EXPECT_EQ(0, CountedMessage::live.load());
}

TEST_F(TCPChannelServiceTest, ConnectWithoutAFactoryIsRefusedAndLogged) {
    engine::LogCapture log;
    // The factory is there but gives no connection, which the service has to treat as a refused
    // connect.
    TCPChannelService service([](const WNetConnectConfiguration&) { return nullptr; });
    service.Start(Named("TcpService"));
    service.Connect(ConfigFor("a"), "a.example", 1);
    // The identifier was not kept, so it is answered like an unknown one.
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, service.GetConnectStatus("a"));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[TCPChannelService] No connection could be made for \"a\"."));
}

}  // namespace
