/*
 * Runs real GatewayPeer objects on loopback, talks to them through TestClient, and compares what
 * the client read and what the gateway recorded with what the script asked for. Connection scripts
 * are handed out in the order of acceptance, so the order of connects matters. The gateway works
 * on its own thread, so tests use WaitFor where the record may lag behind the socket. Answers come
 * in the order of the requests, which lets a heartbeat sent last show that nothing else was
 * answered before it.
 */
#include "tools/gateway/GatewayPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/tests/TestClient.h"

namespace gateway {
namespace {

using test::TestClient;
using namespace std::chrono_literals;

constexpr auto kWait = 60s;  // a safety net: loopback answers in milliseconds

// One RSA key serves the whole suite, since making one is slow, and the scripts share it through
// key_. The peers are not shared: each test starts its own, so no session, connection index or
// record passes from one test to the next.
class GatewayPeerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        key_ = GatewayKey::Generate(1024, &error);
        ASSERT_TRUE(key_) << error;
    }
    static void TearDownTestSuite() { key_.reset(); }

    // A script with the suite's key; the time bound only keeps a broken test from hanging.
    static GatewayScript Script() {
        GatewayScript script;
        script.initialKey = std::string(test::kInitialKey);
        script.key = key_;
        script.maxSeconds = 30;
        return script;
    }

    // A failed start is reported with EXPECT and the peer is returned all the same, because the
    // ASSERT macros work only in functions that return void.
    static std::unique_ptr<GatewayPeer> Started(GatewayScript script) {
        auto peer = std::make_unique<GatewayPeer>(std::move(script));
        EXPECT_TRUE(peer->Start()) << peer->Error();
        return peer;
    }

    // Counts the frames of all connections together. The test is "at least", because more frames
    // may arrive before the waiter wakes.
    static bool WaitFrames(const GatewayPeer& peer, std::size_t count) {
        return peer.WaitFor([&](const GatewayRecord& r) { return r.frames.size() >= count; }, kWait);
    }

    // Only turns the payload into text without parsing it, so it also serves for payloads that are
    // not JSON, such as "hello".
    static std::string Json(const SplitFrame& frame) { return AsText(frame.payload); }

    static std::shared_ptr<const GatewayKey> key_;
};

std::shared_ptr<const GatewayKey> GatewayPeerTest::key_;

TEST_F(GatewayPeerTest, HandshakesThenAnswersHeartbeatsAndEchoesDataWithItsOwnSeq) {
    GatewayScript script = Script();
    // Larger than 4294967295, so an id cut to 32 bits on its way through handshake, client or
    // record would show.
    script.firstSessionId = 5000000000;
    script.defaultConnection.heartbeatTime = 77;
    auto peer = Started(std::move(script));

    TestClient client;
    ASSERT_EQ(0, client.Connect("127.0.0.1", peer->Port()));
    ASSERT_TRUE(client.ReadHandshake());
    EXPECT_EQ(5000000000, client.SessionId());
    EXPECT_EQ(key_->PublicPem(), client.PublicKey());
    EXPECT_EQ(12u, client.V().size());
    EXPECT_FALSE(client.Readable(100ms)) << "nothing may follow the handshake before the key exchange";

    // The gateway appends these 12 characters to the 12 of its v, and the 24 together are the
    // session key, as the last check of this test confirms. The heartbeat that follows already
    // goes under that key.
    client.SendKeyExchange("Zy8xW7vu6ts5");
    client.Send(0, 2, 0, R"({"timestamp":1700000000})");
    std::optional<SplitFrame> reply = client.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(0, reply->header.group);
    EXPECT_EQ(2, reply->header.cmd);
    EXPECT_EQ(0u, reply->header.seq);
    EXPECT_EQ(R"({"time":77})", Json(*reply));

    // Frames of group 0 carry seq 0, while the other groups share one counter in each direction.
    // So group 1 takes seq 1, the group 0 frame leaves the counter alone, and group 2 goes on with
    // 2 instead of starting at 1.
    client.Send(1, 5, 1, "hello");
    client.Send(0, 9, 0, "group 0 data");
    client.Send(2, 1, 2, "");
    const std::tuple<int, int, std::uint32_t, std::string> echoes[] = {
        {1, 5, 1, "hello"}, {0, 9, 0, "group 0 data"}, {2, 1, 2, ""}};
    for (const auto& [group, cmd, seq, payload] : echoes) {
        reply = client.ReadFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(1, reply->header.version);
        EXPECT_EQ(group, reply->header.group);
        EXPECT_EQ(cmd, reply->header.cmd);
        EXPECT_EQ(seq, reply->header.seq);
        EXPECT_EQ(payload, Json(*reply));
    }

    // Five frames: the key exchange, the heartbeat and the three data frames. The key exchange
    // counts as frame 0 of the record.
    ASSERT_TRUE(WaitFrames(*peer, 5));
    const GatewayRecord record = peer->Snapshot();
    ASSERT_EQ(5u, record.frames.size());
    EXPECT_EQ(0, record.frames[0].cmd);
    // The record keeps the key exchange payload as it arrived, in Base64. RSA cipher text has the
    // length of the key whatever was encrypted, here 128 bytes or 172 characters, so sealing "x"
    // gives the size to expect.
    EXPECT_EQ(test::EncryptForKeyExchange(key_->PublicPem(), "x").size(), record.frames[0].payload.size());
    EXPECT_EQ(R"({"timestamp":1700000000})", record.frames[1].payload);
    EXPECT_EQ(1, record.frames[2].group);
    EXPECT_EQ(1u, record.frames[2].seq);
    EXPECT_EQ("hello", record.frames[2].payload);
    EXPECT_EQ(5000000000, record.frames[4].session);
    EXPECT_TRUE(record.violations.empty());
    ASSERT_EQ(1u, record.connections.size());
    EXPECT_TRUE(record.connections[0].keyExchanged);
    EXPECT_EQ(client.V() + "Zy8xW7vu6ts5", record.connections[0].sessionKey);
}

TEST_F(GatewayPeerTest, IgnoresHeartbeatsAndCompressesEchoesWhenScripted) {
    GatewayScript script = Script();
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    script.defaultConnection.compressEcho = true;
    auto peer = Started(std::move(script));

    TestClient client;
    ASSERT_TRUE(client.Open(peer->Port()));
    // The heartbeat has to go first. If it were answered, its reply would stand before the echo,
    // and the group check below would fail.
    client.Send(0, 2, 0, R"({"timestamp":1})");
    client.Send(4, 4, 1, std::string(300, 'z'));
    const std::optional<SplitFrame> echo = client.ReadFrame();  // the heartbeat got no reply
    ASSERT_TRUE(echo);
    EXPECT_EQ(4, echo->header.group);
    EXPECT_EQ(1, echo->header.compressed);
    // The limit of 1000 only has to exceed the 300 characters sent.
    const std::optional<Bytes> inflated = Inflate(echo->payload, 1000);
    ASSERT_TRUE(inflated);
    EXPECT_EQ(std::string(300, 'z'), AsText(*inflated));
}

TEST_F(GatewayPeerTest, RejectsFramesThatBreakTheSessionFormatAndClosesTheSocket) {
    struct Case {
        const char* name;
        bool exchangeKey;
        std::function<void(TestClient&)> send;
        std::string violation;
        // A frame refused for its length, version, flag or seq is not recorded, but one refused
        // for its payload is: "heartbeat not JSON" keeps the key exchange and the heartbeat, 2
        // frames. A refused key exchange leaves 0.
        std::size_t framesKept;  // recorded, key exchange included: every well-framed frame is
    };
    // Sets the header fields that TestClient::Send does not take, version and compressed flag, and
    // fixes cmd at 1.
    const auto header = [](std::uint8_t version, std::uint8_t compressed, std::uint8_t group,
                           std::uint32_t seq) {
        return FrameHeader{version, compressed, group, 1, seq};
    };
    // Each case breaks one rule. The length cases go out as raw bytes, because the length field
    // alone is at fault: 00 10 00 01 is 1048577, one above the limit. The 128 bytes of 7 are as
    // long as a cipher text of this 1024-bit key, so they fail in the decryption itself.
    // "1123456789ab" has the right length but repeats the 1, and "O23456789abc" has 12 distinct
    // characters and is refused for the O.
    const Case cases[] = {
        {"skipped seq", true,
         [](TestClient& c) {
             c.Send(1, 1, 1, "a");
             c.Send(1, 1, 3, "b");
         },
         "seq 3 in group 1, expected 2", 2},
        {"seq of another session", true, [](TestClient& c) { c.Send(7, 1, 2, "a"); },
         "seq 2 in group 7, expected 1", 1},
        {"seq in group 0", true, [](TestClient& c) { c.Send(0, 2, 5, R"({"timestamp":1})"); },
         "seq 5 in group 0, expected 0", 1},
        {"version 2", true, [&](TestClient& c) { c.SendFrame(header(2, 0, 1, 1), "a"); },
         "version 2, expected 1", 1},
        {"compressed", true, [&](TestClient& c) { c.SendFrame(header(1, 1, 1, 1), "a"); },
         "compressed flag 1, expected 0", 1},
        {"zero length", true,
         [](TestClient& c) {
             c.SendRaw({0, 0, 0, 0});
         },
         "frame length 0 outside 8 to 1048576", 1},
        {"negative length", true,
         [](TestClient& c) {
             c.SendRaw({0xff, 0xff, 0xff, 0xfe});
         },
         "frame length -2 outside", 1},
        {"oversized length", true,
         [](TestClient& c) {
             c.SendRaw({0x00, 0x10, 0x00, 0x01});
         },
         "frame length 1048577 outside", 1},
        {"heartbeat not JSON", true, [](TestClient& c) { c.Send(0, 2, 0, "tick"); }, "the heartbeat is not",
         2},
        {"pack without reconnect", true, [](TestClient& c) { c.Send(0, 3, 0, R"({"pack":[]})"); },
         "a resend pack without an accepted reconnect", 2},
        {"enciphered first frame", false, [](TestClient& c) { c.Send(0, 2, 0, R"({"timestamp":1})"); },
         "the first frame is not the plain key exchange", 0},
        {"key exchange not Base64", false,
         [](TestClient& c) { c.SendRaw(EncodeFrame({}, AsBytes("#!"), "")); },
         "the key exchange is not Base64", 0},
        {"key exchange under another key", false,
         [](TestClient& c) { c.SendRaw(EncodeFrame({}, AsBytes(Base64Encode(Bytes(128, 7))), "")); },
         "the key exchange does not decrypt", 0},
        {"repeated random characters", false, [](TestClient& c) { c.SendKeyExchange("1123456789ab"); },
         "not 12 distinct characters", 0},
        {"random text with an O", false, [](TestClient& c) { c.SendKeyExchange("O23456789abc"); },
         "not 12 distinct characters", 0},
    };
    GatewayScript script = Script();
    // With echoes on, "skipped seq" would get its first "a" back before the socket closes.
    // Ignoring data and heartbeats leaves the end of the stream as the only thing to read.
    script.defaultConnection.data = ConnectionScript::Data::Ignore;
    script.defaultConnection.heartbeat = ConnectionScript::Heartbeat::Ignore;
    auto peer = Started(std::move(script));

    // Each case uses one connection and causes exactly one violation, so this index serves both
    // lists. A case that caused none, or two, would shift all that follow.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        ASSERT_EQ(0, client.Connect("127.0.0.1", peer->Port()));
        ASSERT_TRUE(client.ReadHandshake());
        if (c.exchangeKey) client.SendKeyExchange();
        c.send(client);
        EXPECT_TRUE(client.ReadsEnd());
        // The client can see its socket end before this thread sees the violation in the record,
        // hence the wait before the snapshot.
        ASSERT_TRUE(peer->WaitFor(
            [&](const GatewayRecord& r) { return r.violations.size() > std::size_t(index); }, kWait));
        const GatewayRecord record = peer->Snapshot();
        EXPECT_EQ(index, record.violations[index].connection);
        // Searches for a part of the text, as several cases give only the start of the message.
        EXPECT_NE(std::string::npos, record.violations[index].text.find(c.violation))
            << record.violations[index].text;
        std::size_t kept = 0;
        for (const ReceivedFrame& frame : record.frames) kept += frame.connection == index;
        EXPECT_EQ(c.framesKept, kept);
        ++index;
    }
}

// One established session with three frames each way; returns the client to reconnect from.
void EstablishSession(GatewayPeer& peer, TestClient& first) {
    // Leaves a session whose last client seq and last server seq are both 3, with the echoes "a",
    // "b" and "c" available for a resend. Reading each echo before the next send makes sure that
    // all three were exchanged before the close. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_TRUE(first.Open(peer.Port()));
    for (std::uint32_t seq = 1; seq <= 3; ++seq) {
        first.Send(1, 1, seq, std::string(1, char('a' + seq - 1)));
        ASSERT_TRUE(first.ReadFrame());  // the echo, own seq = seq
    }
    first.Close();
}

// `seqSc` is the last server seq the client claims to have, so the gateway resends what comes
// after it. The key is put into the JSON unescaped and must not contain quotes or backslashes.
std::string ReconnectRequest(const TestClient& old, std::uint32_t seqSc, const std::string& key) {
    return R"({"session":)" + std::to_string(old.SessionId()) + R"(,"seqSc":)" + std::to_string(seqSc) +
           R"(,"rc4":")" + key + R"("})";
}

// Builds the client's form of a resend pack, in which each message is an array of byte values. The
// server's pack differs: it holds Base64 strings. A message (4, "d") ends in 0,0,0,4,100, the seq
// and then the letter. The bodies are plain, as only the frame around the pack is enciphered.
std::string PackOf(std::initializer_list<std::pair<std::uint32_t, std::string>> messages) {
    std::string json = R"({"pack":[)";
    const char* messageSeparator = "";
    for (const auto& [seq, payload] : messages) {
        FrameHeader header;
        header.group = 1;
        header.cmd = 1;
        header.seq = seq;
        json.append(messageSeparator).append("[");
        // Both separators start empty and become a comma after the first item, so an empty list
        // still gives valid JSON.
        const char* byteSeparator = "";
        for (std::uint8_t b : PlainBody(header, AsBytes(payload))) {
            json.append(byteSeparator).append(std::to_string(b));
            byteSeparator = ",";
        }
        json.append("]");
        messageSeparator = ",";
    }
    return json + "]}";
}

TEST_F(GatewayPeerTest, ContinuesASessionOnReconnectAndExchangesPacks) {
    auto peer = Started(Script());
    TestClient first;
    EstablishSession(*peer, first);

    TestClient second;
    ASSERT_TRUE(second.Open(peer->Port()));
    // The client claims to have seen server seq 1 of 3, so 2 and 3 are still owed to it. The
    // answer's seqCs of 3 tells it in turn the last client seq that arrived.
    second.Send(0, 1, 0, ReconnectRequest(first, 1, first.Key()));
    std::optional<SplitFrame> reply = second.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(1, reply->header.cmd);
    EXPECT_EQ(R"({"errno":0,"seqCs":3})", Json(*reply));

    // The server's pack holds its messages after seqSc 1, plain, in order.
    const std::optional<SplitFrame> serverPack = second.ReadFrame();
    ASSERT_TRUE(serverPack);
    EXPECT_EQ(3, serverPack->header.cmd);
    rapidjson::Document pack;
    pack.Parse(Json(*serverPack).c_str());
    // Checked before indexing, because rapidjson asserts on a missing member or a wrong type
    // instead of reporting an error.
    ASSERT_TRUE(pack.IsObject() && pack["pack"].IsArray());
    ASSERT_EQ(2u, pack["pack"].Size());
    // Item 0 must be seq 2 with "b" and item 1 seq 3 with "c".
    for (rapidjson::SizeType i = 0; i < 2; ++i) {
        const std::optional<Bytes> body = Base64Decode(pack["pack"][i].GetString());
        ASSERT_TRUE(body);
        const std::optional<SplitFrame> message = SplitBody(*body);
        EXPECT_EQ(2 + i, message->header.seq);
        EXPECT_EQ(std::string(1, char('b' + i)), Json(*message));
    }

    // The client's pack and its live frames continue the session's seq.
    second.Send(0, 3, 0, PackOf({{4, "d"}, {5, "e"}}));
    // Packed messages get no echo: the next frame read answers "f", and it carries server seq 4,
    // the one after the three echoes of the first socket. The seq of 6 is accepted only because
    // the pack brought 4 and 5.
    second.Send(1, 1, 6, "f");
    reply = second.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(4u, reply->header.seq);
    EXPECT_EQ("f", Json(*reply));

    GatewayRecord record = peer->Snapshot();
    EXPECT_TRUE(record.violations.empty());
    EXPECT_EQ(first.SessionId(), record.connections[1].resumedSession);
    // Frames sent on the second socket must be recorded under the first session's id, and those
    // out of the pack must be told apart from the live one. The filter on group 1 leaves out the
    // key exchange, the reconnect request and the pack frame itself.
    std::vector<std::pair<std::uint32_t, bool>> continued;
    for (const ReceivedFrame& frame : record.frames)
        if (frame.connection == 1 && frame.group == 1) {
            EXPECT_EQ(first.SessionId(), frame.session);
            continued.emplace_back(frame.seq, frame.fromPack);
        }
    const std::vector<std::pair<std::uint32_t, bool>> expected = {{4, true}, {5, true}, {6, false}};
    EXPECT_EQ(expected, continued);

    // The session's key is now the second socket's: the first key no longer opens it, the second does.
    second.Close();
    // The session itself is still there, so it is the key that gets this request refused. A
    // refusal is an answer and not a violation, and the socket stays open.
    TestClient stale;
    ASSERT_TRUE(stale.Open(peer->Port()));
    stale.Send(0, 1, 0, ReconnectRequest(first, 4, first.Key()));
    reply = stale.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(R"({"errno":1})", Json(*reply));
    TestClient third;
    ASSERT_TRUE(third.Open(peer->Port()));
    // Named by the second client's id and key, the session reports seqCs 6, so it is the same one
    // with the packed and live frames counted.
    third.Send(0, 1, 0, ReconnectRequest(second, 4, second.Key()));
    reply = third.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(R"({"errno":0,"seqCs":6})", Json(*reply));
}

TEST_F(GatewayPeerTest, RejectsAClientPackThatSkipsASeq) {
    auto peer = Started(Script());
    TestClient first;
    EstablishSession(*peer, first);
    TestClient second;
    ASSERT_TRUE(second.Open(peer->Port()));
    // With seqSc 3 nothing is owed, but an empty pack still follows the answer. Both frames are
    // read here so that only the end of the stream remains for ReadsEnd.
    second.Send(0, 1, 0, ReconnectRequest(first, 3, first.Key()));
    ASSERT_TRUE(second.ReadFrame());
    ASSERT_TRUE(second.ReadFrame());
    // The session stands at client seq 3, so 4 is due and 5 leaves a gap. The violation also names
    // the position within the pack, counted from 0.
    second.Send(0, 3, 0, PackOf({{5, "e"}}));
    EXPECT_TRUE(second.ReadsEnd());
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return !r.violations.empty(); }, kWait));
    EXPECT_EQ("resend pack message 0: seq 5 in group 1, expected 4", peer->Snapshot().violations[0].text);
}

TEST_F(GatewayPeerTest, AnswersReconnectsAsScripted) {
    using R = ConnectionScript::Reconnect;
    struct Case {
        const char* name;
        std::function<void(ConnectionScript&)> script;
        bool rightSession;
        std::vector<std::string> replies;  // payloads of (0, 1) and (0, 3), then the heartbeat's
    };
    // In "claimed seqCs" the script's value 1 replaces the true 3. "ignore" expects no reply at
    // all, so the heartbeat's answer must be the first frame read.
    const Case cases[] = {
        {"refuse",
         [](ConnectionScript& c) { c.reconnect = R::Refuse, c.refuseErrno = 5; },
         true,
         {R"({"errno":5})"}},
        {"garble", [](ConnectionScript& c) { c.reconnect = R::Garble; }, true, {"garbled"}},
        {"ignore", [](ConnectionScript& c) { c.reconnect = R::Ignore; }, true, {}},
        {"wrong key", [](ConnectionScript&) {}, false, {R"({"errno":1})"}},
        {"claimed seqCs, no server pack",
         [](ConnectionScript& c) { c.seqCs = 1, c.serverPack = ConnectionScript::ServerPack::None; },
         true,
         {R"({"errno":0,"seqCs":1})"}},
        {"server pack not JSON",
         [](ConnectionScript& c) { c.serverPack = ConnectionScript::ServerPack::NotJson; },
         true,
         {R"({"errno":0,"seqCs":3})", "not json"}},
        {"empty server pack", [](ConnectionScript&) {}, true, {R"({"errno":0,"seqCs":3})", R"({"pack":[]})"}},
    };
    GatewayScript script = Script();
    script.defaultConnection.heartbeatTime = 9;
    for (const Case& c : cases) {
        // Each case takes two entries, matched by order of acceptance: case 0 uses connections 0
        // and 1, case 1 uses 2 and 3, and so on. The first is plain and only establishes the
        // session. A new entry starts from the defaults of ConnectionScript and not from
        // defaultConnection, so the second sets its heartbeat time again.
        script.connections.emplace_back();  // the session to continue
        script.connections.emplace_back().heartbeatTime = 9;
        c.script(script.connections.back());
    }
    auto peer = Started(std::move(script));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient first;
        EstablishSession(*peer, first);
        TestClient second;
        ASSERT_TRUE(second.Open(peer->Port()));
        // "empty server pack": the client saw every server message already.
        const std::uint32_t seqSc = std::string_view(c.name) == "empty server pack" ? 3 : 1;
        second.Send(0, 1, 0, ReconnectRequest(first, seqSc, c.rightSession ? first.Key() : "another key"));
        // Marks the end of the replies: if the gateway sent one frame more than the case lists, it
        // would be read in place of the heartbeat's answer. It also shows that the socket survives
        // a refused or ignored reconnect.
        second.Send(0, 2, 0, R"({"timestamp":1})");  // answered after whatever the reconnect got
        for (const std::string& expected : c.replies) {
            const std::optional<SplitFrame> reply = second.ReadFrame();
            ASSERT_TRUE(reply);
            EXPECT_EQ(expected, Json(*reply));
        }
        const std::optional<SplitFrame> heartbeat = second.ReadFrame();
        ASSERT_TRUE(heartbeat);
        EXPECT_EQ(R"({"time":9})", Json(*heartbeat));
    }
    // Refused, garbled and ignored reconnects are all scripted behaviour, and a wrong key counts
    // as a refusal, so none may appear as a violation.
    EXPECT_TRUE(peer->Snapshot().violations.empty());
}

TEST_F(GatewayPeerTest, PerformsScriptedActionsAfterTheKeyExchange) {
    struct Case {
        const char* name;
        Action action;
        std::function<void(TestClient&)> check;
    };
    // Returns a check that runs after this call has ended, so it captures the expected values by
    // copy. It fits group 0 frames only, since it expects seq 0.
    const auto expectFrame = [](int group, int cmd, std::string payload) {
        return [=](TestClient& c) {
            const std::optional<SplitFrame> frame = c.ReadFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(group, frame->header.group);
            EXPECT_EQ(cmd, frame->header.cmd);
            EXPECT_EQ(0u, frame->header.seq);
            EXPECT_EQ(payload, AsText(frame->payload));
        };
    };
    // For bytes that form no complete frame. ReadFrame could not return them, so they are read by
    // count, outside the framing.
    const auto expectRaw = [](Bytes bytes) {
        return [=](TestClient& c) { EXPECT_EQ(bytes, c.ReadExactly(bytes.size())); };
    };
    // The kick's reason has quotes in it to show that the JSON text is escaped, while KickNotJson
    // sends its text as it is. The two length actions send only a length field with no body behind
    // it. Data in group 6 takes the first server seq, 1.
    const Case cases[] = {
        {"kick", Action::Kick("T \"quoted\""), expectFrame(0, 9, R"({"reason":"T \"quoted\""})")},
        {"kick not JSON", Action::KickNotJson("<kick>"), expectFrame(0, 9, "<kick>")},
        {"other device", Action::OtherDevice(), expectFrame(0, 8, "")},
        {"zero length", Action::ZeroLength(), expectRaw({0, 0, 0, 0})},
        {"oversized length", Action::Length(0x7fffffff), expectRaw({0x7f, 0xff, 0xff, 0xff})},
        {"raw", Action::Raw("\x01\x02"), expectRaw({1, 2})},
        {"compressed data", Action::Send(6, 1, std::string(20000, 'w'), true),
         [](TestClient& c) {
             const std::optional<SplitFrame> frame = c.ReadFrame();
             ASSERT_TRUE(frame);
             EXPECT_EQ(1u, frame->header.seq);
             EXPECT_EQ(1, frame->header.compressed);
             // A failed inflate turns into empty bytes here and fails the comparison, so no empty
             // optional is read.
             EXPECT_EQ(std::string(20000, 'w'), AsText(Inflate(frame->payload, 1 << 20).value_or(Bytes())));
         }},
        {"large data", Action::Send(6, 1, std::string(20000, 'w')),
         [](TestClient& c) {
             const std::optional<SplitFrame> frame = c.ReadFrame();
             ASSERT_TRUE(frame);
             EXPECT_EQ(20000u, frame->payload.size());
         }},
        {"fin", Action::Fin(),
         [](TestClient& c) {
             // Fin closes only the gateway's sending side. The client reads an orderly end, with
             // no error, but can still send, and the wait at the end of the test looks for that
             // late frame in the record.
             EXPECT_TRUE(c.ReadsEnd());
             EXPECT_EQ(0, c.LastError());
             c.Send(1, 1, 1, "after fin");  // still read and recorded
         }},
        {"rst", Action::Rst(),
         [](TestClient& c) {
             EXPECT_TRUE(c.ReadsEnd());
             // A reset must arrive as an error, which tells it apart from the orderly end of the
             // case before.
             EXPECT_EQ(ECONNRESET, c.LastError());
         }},
    };
    GatewayScript script = Script();
    for (const Case& c : cases) {
        Step step;
        // The actions run once the gateway has accepted the key exchange, without any further
        // frame from the client. Entry i of the script belongs to case i, so both loops must go
        // through the cases in the same order.
        step.on = Step::On::KeyExchange;
        step.actions = {c.action};
        script.connections.emplace_back().steps = {step};
    }
    auto peer = Started(std::move(script));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        ASSERT_TRUE(client.Open(peer->Port()));
        c.check(client);
    }
    EXPECT_TRUE(peer->WaitFor(
        [](const GatewayRecord& r) {
            return std::any_of(r.frames.begin(), r.frames.end(),
                               [](const ReceivedFrame& f) { return f.payload == "after fin"; });
        },
        kWait));
}

TEST_F(GatewayPeerTest, RunsFrameStepsOnTheirNthMatchInsteadOfTheEchoAndPerformsOnRequest) {
    GatewayScript script = Script();
    // Counts only frames that match the step: with group 1 and nth 2 it runs on "two", the third
    // data frame, because "other group" does not match. Its actions take the place of the echo,
    // and they run in the order given, so the kick goes out before the end of the stream.
    Step kickOnSecond;
    kickOnSecond.on = Step::On::Frame;
    kickOnSecond.group = 1;
    kickOnSecond.nth = 2;
    kickOnSecond.actions = {Action::Kick("second"), Action::Fin()};
    script.defaultConnection.steps = {kickOnSecond};
    auto peer = Started(std::move(script));

    TestClient client;
    ASSERT_TRUE(client.Open(peer->Port()));
    // Before the key exchange is read a frame would go under the initial key.
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return r.connections[0].keyExchanged; }, kWait));
    peer->Perform(0, Action::Send(2, 2, "pushed"));
    std::optional<SplitFrame> frame = client.ReadFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ("pushed", Json(*frame));
    // A pushed frame takes its seq from the same counter as the echoes, so the echo of "one" will
    // carry 2.
    EXPECT_EQ(1u, frame->header.seq);

    client.Send(1, 1, 1, "one");
    client.Send(2, 1, 2, "other group");
    client.Send(1, 1, 3, "two");
    // "two" is missing from the list because the kick was sent in its place.
    for (const char* expected : {"one", "other group", R"({"reason":"second"})"}) {
        frame = client.ReadFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(expected, Json(*frame));
    }
    EXPECT_TRUE(client.ReadsEnd());
}

TEST_F(GatewayPeerTest, AnswersTheVersionQueryAsScripted) {
    using V = ConnectionScript::Version;
    const std::string rspVsn = R"({"vsn":"1.0.2","md5":"ab"})";
    struct Case {
        V mode;
        int cmd;  // of the answer; -1: none
        std::string payload;
    };
    // The query is cmd 2 of group 3. Wrong sends the proper answer under cmd 3, None leaves the
    // query unanswered, and AsData treats it like other data and echoes the client's own text.
    const Case cases[] = {{V::Reply, 2, rspVsn},
                          {V::Wrong, 3, rspVsn},
                          {V::None, -1, ""},
                          {V::AsData, 2, R"({"vsn":"1.0.0"})"}};
    GatewayScript script = Script();
    for (const Case& c : cases) {
        ConnectionScript& connection = script.connections.emplace_back();
        connection.version = c.mode;
        connection.rspVsn = rspVsn;
        connection.heartbeatTime = 3;
    }
    auto peer = Started(std::move(script));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        TestClient client;
        ASSERT_TRUE(client.Open(peer->Port()));
        client.Send(3, 2, 1, R"({"vsn":"1.0.0"})");
        // Gives every mode a frame to read, and shows for None that nothing came before it.
        client.Send(0, 2, 0, R"({"timestamp":1})");
        std::optional<SplitFrame> frame = client.ReadFrame();
        ASSERT_TRUE(frame);
        // When no answer is due, the frame already read is the heartbeat's. Otherwise it is the
        // version answer, and the heartbeat's follows.
        if (c.cmd >= 0) {
            EXPECT_EQ(3, frame->header.group);
            EXPECT_EQ(c.cmd, frame->header.cmd);
            EXPECT_EQ(c.payload, Json(*frame));
            frame = client.ReadFrame();
            ASSERT_TRUE(frame);
        }
        EXPECT_EQ(R"({"time":3})", Json(*frame));
    }
}

TEST_F(GatewayPeerTest, ResetsNeverHandshakesAndRefusesAsScripted) {
    GatewayScript script = Script();
    // Only the first two connections have entries of their own, so the third and later ones use
    // defaultConnection.
    script.connections.resize(2);
    script.connections[0].mode = ConnectionScript::Mode::AcceptThenRst;
    script.connections[1].mode = ConnectionScript::Mode::NeverHandshake;
    // The two scripted connections count as well, so `normal` is the third and refusing starts
    // after it. The flag changes on the gateway's thread, which is why the test waits for it
    // before the next connect.
    script.refuseAfter = 3;
    auto peer = Started(std::move(script));

    TestClient reset;
    ASSERT_EQ(0, reset.Connect("127.0.0.1", peer->Port()));
    // The connect itself succeeds, because the reset comes only after the socket was accepted.
    EXPECT_TRUE(reset.ReadsEnd());
    EXPECT_EQ(ECONNRESET, reset.LastError());

    TestClient silent;
    ASSERT_EQ(0, silent.Connect("127.0.0.1", peer->Port()));
    // Silence can only be shown by waiting, so this costs the full 200 ms when the test passes.
    EXPECT_FALSE(silent.Readable(200ms));

    TestClient normal;
    ASSERT_TRUE(normal.Open(peer->Port()));
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return r.refusing; }, kWait));
    TestClient refused;
    EXPECT_EQ(ECONNREFUSED, refused.Connect("127.0.0.1", peer->Port()));

    // The gateway listens again on the same port, and the count reached earlier does not make it
    // refuse once more: `again` is the fourth connection and opens.
    peer->SetRefusing(false);
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return !r.refusing; }, kWait));
    TestClient again;
    EXPECT_TRUE(again.Open(peer->Port()));
    normal.Send(0, 2, 0, R"({"timestamp":1})");
    EXPECT_TRUE(normal.ReadFrame()) << "the session accepted before refusing goes on";

    const GatewayRecord record = peer->Snapshot();
    // Four accepted sockets: reset, silent, normal and again. The refused attempt leaves no entry,
    // so the indices below stay in order.
    ASSERT_EQ(4u, record.connections.size());
    EXPECT_FALSE(record.connections[0].handshakeSent);
    EXPECT_FALSE(record.connections[1].handshakeSent);
    EXPECT_TRUE(record.connections[2].keyExchanged);

    GatewayScript refusing = Script();
    // Refusing from the beginning is no failed start: Start succeeds and there is a port to try,
    // but no connect gets through.
    refusing.refuse = true;
    auto closed = Started(std::move(refusing));
    TestClient turnedAway;
    EXPECT_EQ(ECONNREFUSED, turnedAway.Connect("127.0.0.1", closed->Port()));
}

TEST_F(GatewayPeerTest, BindsOnlyLoopbackAddresses) {
    for (const char* address :
         {"0.0.0.0", "::", "192.0.2.2", "127.0.0.3", "localhost", "::ffff:127.0.0.1", ""}) {
        SCOPED_TRACE(address);
        GatewayScript script = Script();
        script.listen = {{"127.0.0.1", std::nullopt}, {address, std::nullopt}};
        GatewayPeer peer(std::move(script));
        EXPECT_FALSE(peer.Start());
        EXPECT_EQ("address \"" + std::string(address) + "\" is not one of 127.0.0.1, 127.0.0.2, ::1",
                  peer.Error());
    }

    GatewayScript script = Script();
    ConnectionScript resetting;
    resetting.mode = ConnectionScript::Mode::AcceptThenRst;
    script.listen = {{"127.0.0.1", std::nullopt}, {"127.0.0.2", std::nullopt}, {"::1", resetting}};
    auto peer = Started(std::move(script));
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(address);
        TestClient client;
        EXPECT_TRUE(client.Open(peer->Port(), address));
    }
    TestClient v6;
    ASSERT_EQ(0, v6.Connect("::1", peer->Port()));
    EXPECT_TRUE(v6.ReadsEnd());
    // Connections are numbered across all listeners in the order of acceptance, so the order of
    // the connects above gives the local addresses expected here.
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return r.connections.size() == 3; }, kWait));
    const GatewayRecord record = peer->Snapshot();
    EXPECT_EQ("127.0.0.1", record.connections[0].localAddress);
    EXPECT_EQ("127.0.0.2", record.connections[1].localAddress);
    EXPECT_EQ("::1", record.connections[2].localAddress);

    GatewayScript twice = Script();
    // A repeated address is found before anything is served and reported by name, so the error is
    // the gateway's own text and not that of a failed bind.
    twice.listen = {{"::1", std::nullopt}, {"::1", std::nullopt}};
    GatewayPeer duplicate(std::move(twice));
    EXPECT_FALSE(duplicate.Start());
    EXPECT_EQ("address ::1 is given twice", duplicate.Error());
}

TEST_F(GatewayPeerTest, RefusesToStartWithoutAProperInitialKey) {
    GatewayScript script = Script();
    // Five characters where 24 are needed. Start refuses, so the mistake shows before a client
    // connects.
    script.initialKey = "short";
    GatewayPeer peer(std::move(script));
    EXPECT_FALSE(peer.Start());
    EXPECT_EQ("the initial key must be 24 printable ASCII characters", peer.Error());
}

TEST_F(GatewayPeerTest, StopsAtItsTimeBound) {
    GatewayScript script = Script();
    // Overrides the fixture's 30 seconds. The client has to finish its handshake within these 200
    // ms, so that the stop meets an open connection.
    script.maxSeconds = 0.2;
    auto peer = Started(std::move(script));
    TestClient client;
    ASSERT_TRUE(client.Open(peer->Port()));
    ASSERT_TRUE(peer->WaitForStop(kWait));
    EXPECT_EQ(StopReason::TimeBound, peer->Snapshot().stopReason);
    // The stop ends live connections as well as the listener: this client sees its stream end, and
    // the late one finds nobody listening.
    EXPECT_TRUE(client.ReadsEnd());
    TestClient late;
    EXPECT_EQ(ECONNREFUSED, late.Connect("127.0.0.1", peer->Port()));
}

TEST_F(GatewayPeerTest, StopsOnceItsConnectionBoundHasEnded) {
    GatewayScript script = Script();
    script.maxConnections = 2;
    auto peer = Started(std::move(script));
    TestClient first, second, third;
    ASSERT_TRUE(first.Open(peer->Port()));
    ASSERT_TRUE(second.Open(peer->Port()));
    // The bound counts accepted sockets, so with two accepted the gateway takes no more, even
    // though both are still open.
    EXPECT_EQ(ECONNREFUSED, third.Connect("127.0.0.1", peer->Port()));
    first.Close();
    ASSERT_TRUE(peer->WaitFor([](const GatewayRecord& r) { return r.connections[0].ended; }, kWait));
    // Reaching the bound does not stop the gateway by itself. It stops only when both connections
    // have ended, so after the first one it must still be running.
    EXPECT_FALSE(peer->Snapshot().stopped);
    second.Close();
    ASSERT_TRUE(peer->WaitForStop(kWait));
    EXPECT_EQ(StopReason::ConnectionBound, peer->Snapshot().stopReason);
}

}  // namespace
}  // namespace gateway
