// TCPConnection against the local gateway over loopback: channels per resolved address, the master
// choice, name-resolution failures, the message pools and many connect/close cycles. The test thread is
// the network thread: it calls Update itself.

#include "net/session/TCPConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/client/NetReportSink.h"
#include "net/client/TCPChannelService.h"
#include "net/client/WNetClient.h"
#include "net/session/HostResolver.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/wire/WNetTime.h"
#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/GatewayPeer.h"
#include "tools/testsupport/LocalHttpServer.h"

namespace QV::WNet::TCPService {
namespace {

using namespace std::chrono_literals;
using gateway::Action;
using gateway::ConnectionScript;
using gateway::GatewayPeer;
using gateway::GatewayRecord;
using gateway::GatewayScript;

// Script() and Configuration() both use this value, so the gateway and the client start from the
// same key. Change it in one place only and the sessions cannot be set up.
constexpr char kInitialKey[] = "Qv-connection-test-key24";
constexpr char kHost[] = "game.test";
// A safety net for loaded sanitizer runs: a correct pass meets each condition within milliseconds.
constexpr auto kWait = 60s;

// The parse result is dereferenced unchecked, so the text must be a well-formed address literal.
IPAddress Address(const char* text) {
    return *IPAddress::Parse(text);
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Hands out what the test scripts, on a thread of its own like the system's lookup.
class FakeResolver final : public IHostResolver {
  public:
    // Addresses, SocketError and OtherError answer from a new thread, Throw fails inside
    // ResolveAsync on the caller's thread, and Never keeps the completion for AnswerLate.
    enum class Answer { Addresses, SocketError, OtherError, Throw, Never };

    // With the defaults the lookup succeeds but brings no address, which is how a test gets the
    // "address list is empty" outcome.
    explicit FakeResolver(Answer answer = Answer::Addresses, std::vector<IPAddress> addresses = {})
        : answer_(answer), addresses_(std::move(addresses)) {}
    // A joinable std::thread must not be destroyed, and a completion may still be running. The
    // last owner of the resolver therefore waits here until every answer has been delivered.
    ~FakeResolver() override {
        for (std::thread& thread : threads_) thread.join();
    }

    void ResolveAsync(const std::string& hostName, Completion completion) override {
        // Recorded before the answer is chosen, so a lookup that throws or never answers is listed
        // too.
        hostNames.push_back(hostName);
        HostLookupResult result;
        switch (answer_) {
            case Answer::Throw:
                // Leaves on the caller's stack with the completion neither called nor kept, so the
                // connection has to turn the exception itself into a failure.
                throw std::runtime_error("no lookup today");
            case Answer::Never:
                // There is one slot: a second held lookup would replace the first, and AnswerLate
                // could then answer only the newer one.
                held_ = std::move(completion);
                return;
            case Answer::SocketError:
                result.failure = HostLookupResult::Failure::SocketError;
                result.errorText = "Host not found";
                break;
            case Answer::OtherError:
                result.failure = HostLookupResult::Failure::Other;
                result.errorText = "Bad entry";
                break;
            case Answer::Addresses:
                result.addresses = addresses_;
                break;
        }
        // The thread owns the completion and a copy of the result, because this frame may be gone
        // when it runs. The answer can also arrive before ResolveAsync has returned. The lambda is
        // mutable so that the completion it captured is not const when called.
        threads_.emplace_back([completion = std::move(completion), result]() mutable { completion(result); });
    }

    // Answers a lookup held by Answer::Never, now, on the calling thread.
    void AnswerLate(std::vector<IPAddress> addresses) {
        // Needs an earlier ResolveAsync with Answer::Never, since held_ is empty until then.
        HostLookupResult result;
        result.addresses = std::move(addresses);
        held_(result);
    }

    std::vector<std::string> hostNames;  // test thread

  private:
    Answer answer_;
    std::vector<IPAddress> addresses_;
    Completion held_;
    std::vector<std::thread> threads_;
};

// The application's thread: reads (and drops) messages beside the passes and the close, as
// ReadMessageAsync lets it, until destroyed.
class BackgroundReader {
  public:
    // The thread starts in the initializer and keeps a reference, so the connection must outlive
    // this object. Declare the reader after the connection: locals are destroyed in reverse order,
    // which stops the reading first.
    explicit BackgroundReader(TCPConnection& connection)
        : thread_([this, &connection] {
              while (!stop_.load()) {
                  // The message read is a temporary that dies at the end of the condition, so it
                  // is destroyed and not recycled. The thread yields only when the queue was
                  // empty.
                  if (!connection.ReadMessage()) std::this_thread::yield();
              }
          }) {}
    ~BackgroundReader() {
        // Must come before the join, or the loop would never end and the join would block for
        // good.
        stop_.store(true);
        thread_.join();
    }
    // The running thread has captured this object's address, so a copy could not stand in for it.
    BackgroundReader(const BackgroundReader&) = delete;
    BackgroundReader& operator=(const BackgroundReader&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it reads stop_
};

// A copy of what one message held, so that tests can look at it after the message has gone back to
// the pool. Drain fills it by position: a new field needs its value at the same place there.
struct Event {
    WNetIncomingMessageType kind;
    WNetConnectStatus status;
    int code;
    std::string text;
    std::uint8_t group;
    std::string data;
    std::string domain;
    std::string serverAddress;
    // In milliseconds: a lookup given up after 4.5 seconds shows 4500. It is -1 when an
    // asynchronous lookup throws at once.
    std::int64_t resolveTime;
};

class TCPConnectionTest : public testing::Test {
  protected:
    // One key serves the whole suite. Script() shares it with each gateway, so it has to exist
    // before the first test starts one.
    static void SetUpTestSuite() {
        std::string error;
        key_ = gateway::GatewayKey::Generate(1024, &error);
        ASSERT_TRUE(key_) << error;
    }
    static void TearDownTestSuite() { key_.reset(); }

    // Each test runs on a new fixture object, so the sink installed here starts without reports of
    // earlier tests.
    void SetUp() override { NetReportSink::Install(reports_); }
    void TearDown() override { NetReportSink::Install(nullptr); }

    // The base each test adapts before passing it to Started: listening addresses, port, steps or
    // limits are set on the returned copy.
    static GatewayScript Script() {
        GatewayScript script;
        script.initialKey = kInitialKey;
        script.key = key_;
        script.maxSeconds = 120;  // only keeps a broken test from hanging
        return script;
    }

    // EXPECT is used because ASSERT cannot be used in a function that returns a value. A failed
    // start is recorded with the gateway's error text and the peer is still returned.
    static std::unique_ptr<GatewayPeer> Started(GatewayScript script) {
        auto peer = std::make_unique<GatewayPeer>(std::move(script));
        EXPECT_TRUE(peer->Start()) << peer->Error();
        return peer;
    }

    // "Game" is the name under which the service test later reads, sends and closes. The initial
    // key has to be the one in Script().
    static WNetConnectConfiguration Configuration() {
        WNetConnectConfiguration configuration(WNetServiceType::TCPService, "Game");
        configuration.SetInitializeExchangeRc4Key(kInitialKey);
        return configuration;
    }

    // Passes until `done` holds, about as often as the network thread runs them.
    static bool PumpUntil(TCPConnection& connection, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = kWait) {
        // Measured on the steady clock, so the limit still works in tests that hold a
        // WNetFakeClock and move its time by hand.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The pass comes before the check, so at least one Update runs even if the condition
            // already holds. The deadline is looked at last, so a condition met by the final pass
            // still counts as success.
            connection.Update();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Reads until the queue gives null and returns the events in reading order. Each message is
    // used up, so a second call shows only what came since; where a BackgroundReader runs as well,
    // the two share the messages between them.
    static std::vector<Event> Drain(TCPConnection& connection) {
        std::vector<Event> events;
        while (std::unique_ptr<IWNetIncomingMessage> message = connection.ReadMessage()) {
            events.push_back({message->MessageType(), message->ConnectStatus(), message->ErrorCode(),
                              message->ErrorMsg(), message->Group(),
                              std::string(message->Data().begin(), message->Data().end()), message->Domain(),
                              message->ServerAddress(), message->ResolveTime()});
            // Only after the fields are copied: the message is given away here and may be reset
            // for its next use.
            connection.RecycleMessage(std::move(message));
        }
        return events;
    }

    // Filters by kind because Drain fills the status field for every message, including data and
    // errors, where it is no change of state.
    static std::vector<WNetConnectStatus> Statuses(const std::vector<Event>& events) {
        std::vector<WNetConnectStatus> statuses;
        for (const Event& event : events)
            if (event.kind == WNetIncomingMessageType::StatusChange) statuses.push_back(event.status);
        return statuses;
    }

    // The client frames of one gateway connection: group, cmd, seq and payload, key exchange included.
    static std::vector<std::string> FramesOf(const GatewayRecord& record, int connection) {
        // Frames of group 0 are left out, so a test compares just the messages it sent itself.
        // Sending "a" first on a connection with group 1 and cmd 4 gives "1/4#1:a".
        std::vector<std::string> frames;
        for (const auto& frame : record.frames) {
            if (frame.connection != connection || frame.group == 0) continue;
            frames.push_back(std::to_string(frame.group) + "/" + std::to_string(frame.cmd) + "#" +
                             std::to_string(frame.seq) + ":" + frame.payload);
        }
        return frames;
    }

    // Finds a connection by the gateway address it was made to, since two channels connecting at
    // once may be accepted in either order. Gives -1 while the gateway has not accepted one there.
    static int ConnectionAt(const GatewayRecord& record, const std::string& localAddress) {
        for (const auto& connection : record.connections)
            if (connection.localAddress == localAddress) return connection.index;
        return -1;
    }

    // The extra text of each dns_fail report, in the order reported; its size is the number of
    // failures reported so far.
    std::vector<std::string> DnsReports() const {
        std::vector<std::string> extras;
        for (const auto& [kind, type, name, extra] : reports_->Reports())
            if (type == "dns_fail") extras.push_back(extra);
        return extras;
    }

    static std::shared_ptr<const gateway::GatewayKey> key_;
    std::shared_ptr<qvtest::CapturingReportSink> reports_ = std::make_shared<qvtest::CapturingReportSink>();
};

std::shared_ptr<const gateway::GatewayKey> TCPConnectionTest::key_;

TEST_F(TCPConnectionTest, NameWithTwoAddressesKeepsTheFirstToVerifyAndMovesEarlyMessagesToIt) {
    // 127.0.0.1 never shakes hands; 127.0.0.2 only once told to, so that both channels are seen waiting
    // however soon the gateway's thread answers.
    GatewayScript script = Script();
    ConnectionScript silent;
    silent.mode = ConnectionScript::Mode::NeverHandshake;
    script.listen = {{"127.0.0.1", silent}, {"127.0.0.2", silent}};
    auto peer = Started(std::move(script));
    // The order matters: the channel for the first address is master until another one verifies.
    auto resolver = std::make_shared<FakeResolver>(FakeResolver::Answer::Addresses,
                                                   std::vector{Address("127.0.0.1"), Address("127.0.0.2")});
    TCPConnection connection(Configuration(), resolver);

    connection.ConnectAsync(kHost, peer->Port());
    // The answer comes from the resolver's thread, so passes are needed before the channels exist.
    // Two waiting channels mean that neither has verified yet.
    ASSERT_TRUE(PumpUntil(connection, [&] { return connection.WaitingChannelCount() == 2; }));
    EXPECT_EQ(std::vector<std::string>{kHost}, resolver->hostNames);
    // Sent while only the first channel made is master; it never verifies.
    EXPECT_EQ(Address("127.0.0.1"), connection.IpEndPoint()->address);
    for (const char* text : {"a", "b", "c"})
        EXPECT_EQ(WNetSendResult::Queued, connection.Send(1, 4, Bytes(text)));

    // An action for a connection the gateway has not accepted yet would be dropped.
    ASSERT_TRUE(
        peer->WaitFor([](const GatewayRecord& r) { return ConnectionAt(r, "127.0.0.2") >= 0; }, kWait));
    // Lets only the second address finish its handshake, which makes it the first channel to
    // verify. The index is looked up because the order of acceptance is not fixed.
    peer->Perform(ConnectionAt(peer->Snapshot(), "127.0.0.2"), Action::Handshake());
    ASSERT_TRUE(
        PumpUntil(connection, [&] { return connection.ConnectStatus() == WNetConnectStatus::Connected; }));
    // The switch of master and the end of waiting belong together: once the status reads
    // Connected, the silent channel no longer counts as waiting.
    EXPECT_EQ(Address("127.0.0.2"), connection.IpEndPoint()->address);
    EXPECT_EQ(0, connection.WaitingChannelCount());

    // The silent one is closed; the messages went out on the other, numbered from 1 there.
    ASSERT_TRUE(PumpUntil(connection, [&] {
        // One snapshot serves all the conditions, so they describe the same moment. Both indexes
        // are checked against -1 before they are used.
        const GatewayRecord r = peer->Snapshot();
        const int first = ConnectionAt(r, "127.0.0.1");
        const int second = ConnectionAt(r, "127.0.0.2");
        return first >= 0 && r.connections[first].ended && second >= 0 && FramesOf(r, second).size() >= 3;
    }));
    const GatewayRecord record = peer->Snapshot();
    EXPECT_TRUE(record.violations.empty());
    const int second = ConnectionAt(record, "127.0.0.2");
    ASSERT_GE(second, 0);
    EXPECT_EQ((std::vector<std::string>{"1/4#1:a", "1/4#2:b", "1/4#3:c"}), FramesOf(record, second));

    // Nothing was drained before this point, so the events start with the very first status
    // change. Echoes may arrive over several passes and are therefore added up until all three
    // bytes are there.
    std::vector<Event> events;
    std::string echoes;
    ASSERT_TRUE(PumpUntil(connection, [&] {
        for (Event& event : Drain(connection)) {
            if (event.kind == WNetIncomingMessageType::Data) echoes += event.data;
            events.push_back(std::move(event));
        }
        return echoes.size() >= 3;
    }));
    EXPECT_EQ("abc", echoes);
    // The application sees one plain progress to Connected, although the master changed on the way
    // and two channels were connecting.
    EXPECT_EQ((std::vector{WNetConnectStatus::Connecting, WNetConnectStatus::VerifyConnecting,
                           WNetConnectStatus::Connected}),
              Statuses(events));
    connection.Close();
}

TEST_F(TCPConnectionTest, RefusedFirstAddressIsDroppedAndTheStillConnectingSecondTakesItsMessages) {
    // Nothing listens on 127.0.0.1 at the gateway's port, and nothing can while the test runs (a free port
    // could be taken by a test running beside it); 127.0.0.2 answers only when told to.
    GatewayScript script = Script();
    ConnectionScript late;
    late.mode = ConnectionScript::Mode::NeverHandshake;
    script.listen = {{"127.0.0.2", late}};
    script.port = testsupport::ClosedLoopbackPort();
    auto peer = Started(std::move(script));
    auto resolver = std::make_shared<FakeResolver>(FakeResolver::Answer::Addresses,
                                                   std::vector{Address("127.0.0.1"), Address("127.0.0.2")});
    TCPConnection connection(Configuration(), resolver);

    // Returns with both channels already made, so the count of 2 holds without a single Update.
    // The refusal is acted on only by later passes, which leaves time to give "x" and "y" to the
    // first channel.
    connection.Connect(kHost, peer->Port());  // the blocking form
    EXPECT_EQ(2, connection.WaitingChannelCount());
    for (const char* text : {"x", "y"}) connection.Send(1, 7, Bytes(text));

    ASSERT_TRUE(
        PumpUntil(connection, [&] { return connection.IpEndPoint()->address == Address("127.0.0.2"); }));
    EXPECT_EQ(1, connection.WaitingChannelCount());
    // Its connect may still be under way on a loaded machine; it then waits for the handshake.
    ASSERT_TRUE(PumpUntil(connection,
                          [&] { return connection.ConnectStatus() == WNetConnectStatus::VerifyConnecting; }));
    // Sent after the change of master. The expected frames x, y, z numbered 1 to 3 show that the
    // messages taken over keep their place ahead of newer ones.
    connection.Send(1, 7, Bytes("z"));

    // The client's connect is complete once the kernel has it; the gateway may not have accepted it yet, and
    // an action for a connection it does not know is dropped.
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return !r.connections.empty(); }, kWait));
    // Index 0 is enough, as the gateway listens on one address and the client makes one connection
    // to it.
    peer->Perform(0, Action::Handshake());
    ASSERT_TRUE(
        PumpUntil(connection, [&] { return connection.ConnectStatus() == WNetConnectStatus::Connected; }));
    ASSERT_TRUE(PumpUntil(connection, [&] { return FramesOf(peer->Snapshot(), 0).size() >= 3; }));
    const GatewayRecord record = peer->Snapshot();
    EXPECT_TRUE(record.violations.empty());
    EXPECT_EQ((std::vector<std::string>{"1/7#1:x", "1/7#2:y", "1/7#3:z"}), FramesOf(record, 0));

    // The application follows the master it has now; the refused channel's failure is not shown.
    const std::vector<Event> events = Drain(connection);
    EXPECT_EQ((std::vector{WNetConnectStatus::Connecting, WNetConnectStatus::VerifyConnecting,
                           WNetConnectStatus::Connected}),
              Statuses(events));
    for (const Event& event : events) {
        EXPECT_NE(WNetIncomingMessageType::ErrorMessage, event.kind);
    }
    connection.Close();
}

TEST_F(TCPConnectionTest, SingleRefusedAddressStaysAndShowsItsFailure) {
    const std::uint16_t port = testsupport::ClosedLoopbackPort();  // the connect is refused
    // With one address there is no other channel to take over, so the refused one stays master and
    // the application gets to see its failure.
    auto resolver =
        std::make_shared<FakeResolver>(FakeResolver::Answer::Addresses, std::vector{Address("127.0.0.1")});
    TCPConnection connection(Configuration(), resolver);
    connection.ConnectAsync(kHost, port);

    ASSERT_TRUE(
        PumpUntil(connection, [&] { return connection.ConnectStatus() == WNetConnectStatus::Disconnected; }));
    // One more pass after the failure gives the connection the chance to drop the channel; the
    // count of 1 shows that it keeps it.
    connection.Update();
    EXPECT_EQ(1, connection.WaitingChannelCount());
    const std::vector<Event> events = Drain(connection);
    // Exactly three events, in order: Connecting, Disconnected carrying code 20010, then the error
    // message with the text.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(WNetConnectStatus::Connecting, events[0].status);
    EXPECT_EQ(WNetConnectStatus::Disconnected, events[1].status);
    EXPECT_EQ(20010, events[1].code);
    EXPECT_EQ(WNetIncomingMessageType::ErrorMessage, events[2].kind);
    EXPECT_EQ("Socket connect complete, Error!! SocketError = ConnectionRefused", events[2].text);
    connection.Close();
}

TEST_F(TCPConnectionTest, AsyncLookupTimeOutGivesOneDnsErrorAndALateAnswerDoesNothing) {
    // Stands still until advanced, so the time-out is tested to the exact value without real
    // waiting.
    WNetFakeClock clock(100.0);
    auto peer = Started(Script());
    auto resolver = std::make_shared<FakeResolver>(FakeResolver::Answer::Never);
    WNetConnectConfiguration configuration = Configuration();
    configuration.SetConnectTimeout(4.0f);
    TCPConnection connection(configuration, resolver);

    connection.ConnectAsync(kHost, peer->Port());
    connection.Update();
    // The wait is now exactly 4.0 seconds, equal to the limit, and that is not yet a time-out. The
    // further 0.5 makes it 4.5, which is above it.
    clock.Advance(4.0);
    connection.Update();
    EXPECT_EQ(nullptr, connection.ReadMessage());  // not above the limit yet
    clock.Advance(0.5);
    connection.Update();

    std::vector<Event> events = Drain(connection);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(WNetIncomingMessageType::ErrorMessage, events[0].kind);
    EXPECT_EQ(20005, events[0].code);
    EXPECT_EQ("DNS parse domainName error : address list is empty.", events[0].text);
    EXPECT_EQ(kHost, events[0].domain);
    EXPECT_EQ("", events[0].serverAddress);
    // The event carries the time really waited, 4.5 seconds, while the time-out report below
    // carries 4000.
    EXPECT_EQ(4500, events[0].resolveTime);
    const std::vector<std::string> dns = DnsReports();
    // One time-out makes two reports, first the time-out itself and then the empty address list it
    // ends in, but the application gets a single error event.
    ASSERT_EQ(2u, dns.size());
    EXPECT_NE(std::string::npos, dns[0].find("\"extra\":\"DNS parse domainName timeout\""));
    EXPECT_NE(std::string::npos, dns[0].find("\"resolve_time\":4000"));
    EXPECT_NE(std::string::npos, dns[1].find("address list is empty."));

    // The lookup was given up, so its completion must change nothing: no channel, no event, no
    // third report and no connection at the gateway. The five passes give a wrongly accepted
    // answer time to show.
    resolver->AnswerLate({Address("127.0.0.1")});
    for (int i = 0; i < 5; ++i) connection.Update();
    EXPECT_EQ(0, connection.WaitingChannelCount());
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, connection.ConnectStatus());
    EXPECT_TRUE(Drain(connection).empty());
    EXPECT_EQ(2u, DnsReports().size());
    EXPECT_TRUE(peer->Snapshot().connections.empty());
}

TEST_F(TCPConnectionTest, FailedLookupsGiveTheirOwnTexts) {
    using Answer = FakeResolver::Answer;
    // One row per way a lookup can fail: form of connect, resolver's answer, exact error text and
    // number of dns_fail reports.
    struct Case {
        bool async;
        Answer answer;
        std::string text;
        std::size_t reports;
        bool errorsDisabled = false;
    };
    // Texts are compared character by character, spacing included, and differ between the blocking
    // and the asynchronous form. Only the blocking lookup that never answers expects 2 reports:
    // the time-out and the empty list after it.
    const Case cases[] = {
        {false, Answer::Throw, "DNS parse domainName error : no lookup today", 1},
        {false, Answer::SocketError, "DNS parse domainName error : Host not found", 1},
        {false, Answer::OtherError, "DNS parse domainName error : Bad entry", 1},
        {false, Answer::Addresses, "DNS parse domainName error : address list is empty.", 1},
        {false, Answer::Never, "DNS parse domainName error : address list is empty.", 2},
        {true, Answer::Throw, "DNS async parse domainName error : no lookup today", 1},
        {true, Answer::SocketError, "DNS async parse domainName error : Host not found", 1},
        {true, Answer::OtherError, "DNS  async parse domainName error : Bad entry", 1},
        {true, Answer::Addresses, "DNS parse domainName error : address list is empty.", 1},
        // Not an error event of a channel: shown even with error events switched off.
        {true, Answer::SocketError, "DNS async parse domainName error : Host not found", 1, true},
    };
    WNetFakeClock clock(10.0);  // the blocking wait alone is real time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.async ? " (async)" : " (blocking)"));
        // A new sink for each row, so that the report count starts from zero and does not include
        // earlier rows.
        reports_ = std::make_shared<qvtest::CapturingReportSink>();
        NetReportSink::Install(reports_);
        auto resolver = std::make_shared<FakeResolver>(c.answer);
        WNetConnectConfiguration configuration = Configuration();
        // The blocking form waits its time-out in real seconds for the lookup's thread: short only where
        // the lookup never answers, so that a slow thread cannot pass for one that never answers.
        const bool waitsForever = !c.async && c.answer == Answer::Never;
        // The asynchronous rows can use 0.05 seconds without risk, because their limit runs on the
        // fake clock, which does not move before the failure has been seen.
        const float timeoutSeconds = c.async || waitsForever ? 0.05f : 60.0f;
        configuration.SetConnectTimeout(timeoutSeconds);
        if (c.errorsDisabled) configuration.SetDisabledMessageTypes(WNetIncomingMessageType::ErrorMessage);
        TCPConnection connection(configuration, resolver);

        if (c.async) {
            // No row yields an address, so nothing ever connects to this port.
            connection.ConnectAsync(kHost, 4000);
        } else {
            connection.Connect(kHost, 4000);
        }
        std::vector<Event> events;
        ASSERT_TRUE(PumpUntil(connection, [&] {
            // Kept at the first pass that brings something, so the size check below also proves
            // that the failure gave one event and not several.
            events = Drain(connection);
            return !events.empty();
        }));
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(20005, events[0].code);
        EXPECT_EQ(c.text, events[0].text);
        EXPECT_EQ(kHost, events[0].domain);
        if (c.async && c.answer == Answer::Throw) {
            EXPECT_EQ(-1, events[0].resolveTime);
        }
        // The time-out of the asynchronous form must not report a lookup that already failed.
        clock.Advance(timeoutSeconds + 1.0);
        for (int i = 0; i < 3; ++i) connection.Update();
        EXPECT_TRUE(Drain(connection).empty());
        EXPECT_EQ(c.reports, DnsReports().size());
        EXPECT_EQ(WNetConnectStatus::InvalidConnect, connection.ConnectStatus());
    }
}

TEST_F(TCPConnectionTest, WithoutMasterNothingIsSentOrRead) {
    // No connect is ever called, so there is no channel and no master throughout.
    TCPConnection connection(Configuration(), std::make_shared<FakeResolver>());
    EXPECT_EQ(WNetConnectStatus::InvalidConnect, connection.ConnectStatus());
    EXPECT_FALSE(connection.IpEndPoint().has_value());
    EXPECT_EQ(0, connection.ServerTimestamp());
    EXPECT_EQ(WNetSendResult::FailedNotConnected, connection.Send(1, 1, Bytes("x")));
    EXPECT_EQ(WNetSendResult::FailedNotConnected, connection.Send(connection.CreateMessage()));
    EXPECT_EQ(1, connection.OutgoingPoolCount());  // the refused message is kept for reuse
    EXPECT_EQ(nullptr, connection.ReadMessage());
    // These calls return nothing to check; the test only requires that they do no harm without a
    // master.
    connection.Reconnect();
    connection.ForceProbeNetwork();
    connection.Update();
}

TEST_F(TCPConnectionTest, PoolsKeepTheirCapacityInOrderAndDropTheRest) {
    WNetConnectConfiguration configuration = Configuration();
    // The loops below are written for a capacity of 20 and put in one message more. If the default
    // changes, this stops the test with a clear cause.
    ASSERT_EQ(20, configuration.MessagePoolCapacity());
    TCPConnection connection(configuration, std::make_shared<FakeResolver>());

    // Reset keeps a record's address (incoming) and buffer (outgoing): they tag the messages here.
    for (int i = 0; i < 21; ++i) {
        auto incoming = std::make_unique<Impl::WNetIncomingMessage>();
        incoming->SetServerAddress("in" + std::to_string(i));
        connection.Recycle(std::move(incoming));
        auto outgoing = std::make_unique<Impl::WNetOutgoingMessage>();
        outgoing->Encode(1, 1, Bytes("out" + std::to_string(i)));
        connection.Recycle(std::move(outgoing));
    }
    EXPECT_EQ(20, connection.IncomingPoolCount());
    EXPECT_EQ(20, connection.OutgoingPoolCount());

    // The first 20 come back in the order they were recycled; the 21st was dropped, so a new one follows.
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const std::string tag = i < 20 ? std::to_string(i) : "";
        // The address is the tag left from recycling, while type and data are those asked for now.
        // This shows both which record came back and that it was set up anew.
        auto in = connection.CreateIncomingMessage(WNetIncomingMessageType::HeartBeatMessage, Bytes("new"));
        EXPECT_EQ(i < 20 ? "in" + tag : "", in->ServerAddress());
        EXPECT_EQ(WNetIncomingMessageType::HeartBeatMessage, in->MessageType());
        EXPECT_EQ(Bytes("new"), in->Data());
        auto out = connection.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
        const std::string kept(out->Data().begin(), out->Data().end());
        EXPECT_EQ(i < 20 ? "out" + tag : "", kept);
        // The old bytes still in the buffer do not count as content: a message from the pool
        // starts with a packed length of 0.
        EXPECT_EQ(0, out->PackDataLength());
        EXPECT_EQ(WNetOutgoingMessageType::UserData, out->MessageType());
    }
    // Each message taken in the loop was destroyed at the end of its round and not handed back, so
    // the pool is empty again and the count below starts from zero.
    EXPECT_EQ(0, connection.IncomingPoolCount());

    // What the application hands back joins the pool; a message of another kind of connection does not.
    class ForeignMessage final : public IWNetIncomingMessage {
      public:
        WNetIncomingMessageType MessageType() const override { return WNetIncomingMessageType::Data; }
        std::uint8_t Group() const override { return 0; }
        std::uint8_t CMD() const override { return 0; }
        const std::vector<std::uint8_t>& Data() const override { return data_; }
        int ErrorCode() const override { return 0; }
        const std::string& ErrorMsg() const override { return text_; }
        const std::string& Domain() const override { return text_; }
        const std::string& ServerAddress() const override { return text_; }
        int Port() const override { return 0; }
        std::int64_t ResolveTime() const override { return 0; }
        WNetConnectStatus ConnectStatus() const override { return WNetConnectStatus::InvalidConnect; }

      private:
        std::vector<std::uint8_t> data_;
        std::string text_;
    };
    // Of the three calls only the last adds to the pool: the foreign type and the null pointer are
    // ignored, which leaves a count of 1.
    connection.RecycleMessage(std::make_unique<ForeignMessage>());
    connection.RecycleMessage(nullptr);
    connection.RecycleMessage(std::make_unique<Impl::WNetIncomingMessage>());
    EXPECT_EQ(1, connection.IncomingPoolCount());
}

// The whole road: the registry's service makes a TCPConnection by default, which resolves the name with the
// system's lookup and runs the session on its channel.
TEST_F(TCPConnectionTest, CarriesAClientSessionByNameThroughTheService) {
    auto peer = Started(Script());
    // Has to come before the client connects, since the service makes its connection through the
    // default factory. The setting is shared, so it is reset once the client has been shut down.
    TCPConnection::InstallAsDefaultFactory();
    WNetClient client;
    client.Init();
    WNetConfiguration service;
    service.SetThreadName("WNetTCPService");
    client.SetupService(service);
    client.ConnectAsync(Configuration(), "localhost", peer->Port());

    std::vector<WNetConnectStatus> statuses;
    std::string echoes;
    // Unlike PumpUntil this never calls Update: the service runs the passes on its own thread, and
    // this loop only reads, recycles and waits. Statuses and echoes gather across calls, so the
    // second wait continues from the first.
    const auto readUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // Read as the application's thread does, beside the network thread's passes.
            std::unique_ptr<IWNetIncomingMessage> message = client.ReadMessageAsync("Game");
            if (!message) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (message->MessageType() == WNetIncomingMessageType::StatusChange)
                statuses.push_back(message->ConnectStatus());
            if (message->MessageType() == WNetIncomingMessageType::Data)
                echoes.append(message->Data().begin(), message->Data().end());
            client.RecycleMessage("Game", std::move(message));
        }
        // Asked once more after the loop, so a condition met by the last message counts even if
        // the deadline passed meanwhile.
        return done();
    };
    ASSERT_TRUE(
        readUntil([&] { return !statuses.empty() && statuses.back() == WNetConnectStatus::Connected; }));
    EXPECT_EQ((std::vector{WNetConnectStatus::Connecting, WNetConnectStatus::VerifyConnecting,
                           WNetConnectStatus::Connected}),
              statuses);
    EXPECT_EQ("127.0.0.1", client.GetConnectIP("Game"));
    for (const char* text : {"one ", "two ", "three"})
        EXPECT_EQ(WNetSendResult::Queued, client.Send("Game", 1, 2, Bytes(text)));
    // 13 is the length of all three texts together: 4 for "one ", 4 for "two " and 5 for "three".
    ASSERT_TRUE(readUntil([&] { return echoes.size() >= 13; }));
    EXPECT_EQ("one two three", echoes);
    EXPECT_EQ(WNetConnectStatus::Connected, client.GetConnectStatus("Game"));

    client.Close("Game");
    client.Shutdown();
    TCPChannelService::SetDefaultConnectionFactory({});
    const GatewayRecord record = peer->Snapshot();
    EXPECT_TRUE(record.violations.empty());
    EXPECT_EQ((std::vector<std::string>{"1/2#1:one ", "1/2#2:two ", "1/2#3:three"}), FramesOf(record, 0));
    // If there are several gate_connect_success reports, the last one decides. It must carry the
    // host name as given to ConnectAsync, not the address it resolved to.
    bool reported = false;
    for (const auto& [kind, type, name, extra] : reports_->Reports()) {
        if (type == "gate_connect_success")
            reported = extra.find(R"("domain":"localhost")") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

// Connects and closes over and over, closing while connecting, while frames arrive and leave, and while
// the gateway resets the socket; the sanitizers watch the sockets, completions and message ownership.
TEST_F(TCPConnectionTest, ManyConnectCloseCyclesWithTrafficAndResetsRunClean) {
    constexpr int kCycles = 500;
    GatewayScript script = Script();
    // Each cycle makes at most one connection, so this leaves 10 to spare.
    script.maxConnections = kCycles + 10;
    script.maxSeconds = 600;
    // A frame with cmd 1 is answered by six frames of 3000 bytes, 18000 in all, so that plenty is
    // arriving when the client closes.
    gateway::Step flood;
    flood.on = gateway::Step::On::Frame;
    flood.group = 1;
    flood.cmd = 1;
    for (int i = 0; i < 6; ++i) flood.actions.push_back(Action::Send(2, 1, std::string(3000, 'f')));
    // A frame with cmd 2 is answered by some data and then a reset, so the client can meet the
    // reset with bytes still unread.
    gateway::Step reset;
    reset.on = gateway::Step::On::Frame;
    reset.group = 1;
    reset.cmd = 2;
    reset.actions.push_back(Action::Send(2, 1, std::string(500, 'r')));
    reset.actions.push_back(Action::Rst());
    script.defaultConnection.steps = {flood, reset};
    auto peer = Started(std::move(script));
    const IPAddress loopback = Address("127.0.0.1");

    int connected = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // Made without a resolver, since this test connects to an address and needs no lookup. It
        // is declared before the reader, which must be destroyed first.
        TCPConnection connection(Configuration());
        BackgroundReader reader(connection);
        connection.Connect(loopback, peer->Port());
        // Variant 0 closes around the connect, 1 and 2 close during traffic, and 3 closes just
        // after the connect has left its first state.
        const int variant = cycle % 4;
        if (variant == 0) {
            // Closed with the connect in flight, or just done.
            for (int i = 0; i < cycle % 3; ++i) connection.Update();
        } else if (variant == 3) {
            // The result is ignored on purpose of the check: whichever state follows Connecting
            // will do, and a slow connect is simply closed after 2 seconds.
            PumpUntil(
                connection, [&] { return connection.ConnectStatus() != WNetConnectStatus::Connecting; }, 2s);
        } else {
            ASSERT_TRUE(PumpUntil(
                connection, [&] { return connection.ConnectStatus() == WNetConnectStatus::Connected; }));
            ++connected;
            // Picks the gateway's reply: cmd 1 starts the flood, cmd 2 the reset.
            const std::uint8_t cmd = variant == 1 ? 1 : 2;
            for (int i = 0; i < 3; ++i) connection.Send(1, cmd, Bytes("payload"));
            // Cmd 3 matches neither step. It adds 2000 bytes on their way out when the close
            // comes.
            connection.Send(1, 3, std::vector<std::uint8_t>(2000, 's'));
            // Close a few passes in: sends leaving, frames or the reset arriving.
            for (int i = 0; i < cycle % 7; ++i) {
                // Zero to six passes run before the close. As 4 and 7 share no factor, each
                // variant meets every number of passes within 28 cycles.
                connection.Update();
                Drain(connection);
                // A short pause after passes 0, 2 and 4 lets the sockets make progress, so that
                // closes fall at different points of the traffic.
                if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        Drain(connection);
        // The background reader is still running here, so each cycle also tests closing while
        // another thread reads.
        connection.Close();
    }
    // Variants 1 and 2 are half of all cycles: 250 of 500 must have reached Connected.
    EXPECT_EQ(kCycles / 2, connected);
    ASSERT_TRUE(peer->WaitFor(
        [&](const GatewayRecord& r) {
            // Compared with the connections the gateway accepted and not with kCycles, because a
            // close during the connect may come before the gateway has accepted it.
            int ended = 0;
            for (const auto& connection : r.connections) ended += connection.ended ? 1 : 0;
            return ended == static_cast<int>(r.connections.size());
        },
        kWait));
    EXPECT_TRUE(peer->Snapshot().violations.empty());
}

}  // namespace
}  // namespace QV::WNet::TCPService
