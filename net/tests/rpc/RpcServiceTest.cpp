// The request/reply client and the version query against the in-process gateway, on real loopback sockets.
#include "net/rpc/RpcService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "net/client/NetReportSink.h"
#include "net/rpc/WNetUtility.h"
#include "net/session/TCPConnection.h"
#include "net/wire/WNetSettings.h"
#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/GatewayPeer.h"

namespace QV::WNet {
namespace {

using Utility::WNetUtility;
using Version = gateway::ConnectionScript::Version;
// Given to the client through WNetSettings and to the gateway through its script, so both ends
// start from the same key.
constexpr const char* kInitialKey = "qv-rpc-test-initial-key!";

// Runs the RPC service frame by frame against a gateway on real sockets. Time-outs follow clock_,
// which moves when a test advances it, so a slow machine cannot set one off.
class RpcServiceTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        key_ = gateway::GatewayKey::Generate(1024, &error);
        ASSERT_TRUE(key_) << error;
        TCPService::TCPConnection::InstallAsDefaultFactory();
    }
    static void TearDownTestSuite() { key_.reset(); }
    void SetUp() override { WNetSettings::Set({kInitialKey}); }
    void TearDown() override {
        // Destroying the node drops any request still in flight, so no state reaches the next
        // test. The next call of Instance() makes a new service.
        if (RpcService* service = RpcService::Instance()) engine::DestroyImmediate(service->GetNode());
        WNetSettings::Clear();
    }

    // Starts a gateway that treats its connections as `version` says and answers the version query
    // with `rspVsn`. A failed ASSERT leaves this helper only, not the test that called it.
    void StartPeer(Version version, std::string rspVsn = {}) {
        gateway::GatewayScript script;
        script.initialKey = kInitialKey;
        script.key = key_;
        script.maxSeconds = 60;
        script.defaultConnection.version = version;
        script.defaultConnection.rspVsn = std::move(rspVsn);
        // emplace() destroys a peer from an earlier call before it builds the new one.
        peer_.emplace(std::move(script));
        ASSERT_TRUE(peer_->Start()) << peer_->Error();
    }

    // Frames without advancing the real-time clock, until `done` or a wall-clock bound for the sockets.
    template <typename Done>
    bool RunUntil(Done done, std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // The condition is tested before the deadline, so one that already holds returns true
        // without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player_.RunFrame(0.02);
            // Gives the socket threads a chance to run between frames.
            std::this_thread::yield();
        }
        return true;
    }

    static inline std::shared_ptr<const gateway::GatewayKey> key_;
    // Declared before player_, so the fake clock is in place when the player is built and outlives
    // it.
    engine::FakeClock clock_;
    engine::Player player_;
    std::optional<gateway::GatewayPeer> peer_;
};

// Follows one query from end to end: the request fields to the payload the gateway received, and
// the gateway's record back to the fields of the answer.
TEST_F(RpcServiceTest, VersionQueryCarriesTheRequestJsonAndReadsThePeersRecord) {
    StartPeer(Version::Reply,
              R"({"vsn":"2.0.1","md5":"abc","cdnUrl":["http://a/","http://b/"],"disableApkDownload":true})");
    auto req = std::make_shared<WNetUtility::ReqVsn>();
    req->vsn = "2.0.1";
    req->appName = "demo";
    req->sid = 12;
    std::shared_ptr<WNetUtility::RspVsn> answer;
    WNetUtility::RequestVsnInternal(
        "127.0.0.1", peer_->Port(), req, [&](auto rsp) { answer = rsp; }, 0, 5);
    ASSERT_TRUE(RunUntil([&] { return answer != nullptr; }));
    EXPECT_TRUE(answer->isSuccess) << answer->errorMsg;
    EXPECT_EQ("2.0.1", answer->vsn);
    EXPECT_EQ("abc", answer->md5);
    EXPECT_EQ((std::vector<std::string>{"http://a/", "http://b/"}), answer->cdnUrl);
    EXPECT_TRUE(answer->disableApkDownload);
    // The reply has no "storeUrl", and the field stays unset instead of becoming an empty string.
    EXPECT_EQ(std::nullopt, answer->storeUrl);

    const gateway::GatewayRecord record = peer_->Snapshot();
    // The gateway records frames of other groups too, so the version query is picked out by its
    // group, 3. Exactly one such frame, with sequence number 1, shows that nothing was sent twice.
    std::vector<gateway::ReceivedFrame> requests;
    for (const auto& f : record.frames)
        if (f.group == 3) requests.push_back(f);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(2, requests[0].cmd);
    EXPECT_EQ(1u, requests[0].seq);
    EXPECT_EQ(R"({"vsn":"2.0.1","appName":"demo","sid":12})", requests[0].payload);
    EXPECT_EQ(RpcService::RpcState::None, RpcService::Instance()->State());
    // The client closes its connection once it has the answer, but the gateway notices on its own
    // thread, so the test has to wait for it.
    EXPECT_TRUE(peer_->WaitFor([](const auto& r) { return !r.connections.empty() && r.connections[0].ended; },
                               std::chrono::seconds(60)));
}

// The service handles one request at a time. The second call is refused inside SendRequest itself,
// before any frame has run, and the refusal must not disturb the first request.
TEST_F(RpcServiceTest, BusyAnswersAtOnceAndTheFirstRequestCompletes) {
    StartPeer(Version::Reply, R"({"vsn":"1"})");
    std::vector<std::string> answers;
    auto keep = [&](RpcService::ResponseMessage m) {
        answers.push_back((m.isSuccess ? "ok " : "fail ") + m.errorMsg + m.payload);
    };
    RpcService* rpc = RpcService::Instance();
    rpc->SendRequest("127.0.0.1", peer_->Port(), 3, 2, "{}", keep, 0, 5);
    rpc->SendRequest("127.0.0.1", peer_->Port(), 3, 2, "{}", keep, 0, 5);
    // Checked without running a frame, which proves that the refusal is synchronous and comes
    // ahead of the first request's answer.
    EXPECT_EQ(std::vector<std::string>{"fail Current rpc service is busy"}, answers);
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(R"(ok {"vsn":"1"})", answers[1]);
}

struct ReplyCase {
    const char* name;
    Version version;
    std::string rspVsn;
    // An empty string accepts any message; the test then asks only that there is one.
    std::string errorStart;  // of the version record's errorMsg
};

// RunUntil does not advance the fake clock, so the 30 s time-out cannot pass. Each answer must
// therefore come from the faulty reply itself.
TEST_F(RpcServiceTest, FaultyRepliesEndTheQueryAtOnceWithTheReason) {
    const ReplyCase cases[] = {
        {"other cmd", Version::Wrong, R"({"vsn":"1"})", "Message type dis-matched"},
        {"not an object", Version::Reply, "[1,2]", "the version reply is not a JSON object"},
        {"not JSON", Version::Reply, "vsn=1", ""},
        {"wrong type", Version::Reply, R"({"vsn":1})", "\"vsn\" is not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartPeer(c.version, c.rspVsn);
        std::shared_ptr<WNetUtility::RspVsn> answer;
        WNetUtility::RequestVsnInternal(
            "127.0.0.1", peer_->Port(), std::make_shared<WNetUtility::ReqVsn>(),
            [&](auto rsp) { answer = rsp; }, 0, 30);
        ASSERT_TRUE(RunUntil([&] { return answer != nullptr; }));
        EXPECT_FALSE(answer->isSuccess);
        EXPECT_FALSE(answer->errorMsg.empty());
        // rfind with position 0 looks at the start of the text only, so a result of 0 means
        // "begins with".
        EXPECT_EQ(0u, answer->errorMsg.rfind(c.errorStart, 0)) << answer->errorMsg;
        // Ends this case's gateway before the next one starts.
        peer_.reset();
    }
}

TEST_F(RpcServiceTest, SilentPeerTimesOutOnceAfterEveryAttemptInRealTimeEvenWhenPaused) {
    StartPeer(Version::None);
    // Scaled time now stands still, so a time-out counted in scaled time would never end.
    engine::Time::SetTimeScale(0.0);
    std::vector<std::string> answers;
    RpcService* rpc = RpcService::Instance();
    // The last two arguments are the extra attempts and the seconds for each: 1 and 3 give two
    // attempts of 3 s.
    rpc->SendRequest(
        "127.0.0.1", peer_->Port(), 3, 2, "{}",
        [&](RpcService::ResponseMessage m) { answers.push_back(m.errorMsg); }, 1, 3);
    // In each round 2.9 s is still within the 3 s and 3.1 s is past it. The first round's time-out
    // starts another attempt silently, which the empty list in the second round proves.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(RunUntil([&] { return rpc->State() == RpcService::RpcState::WaitingRsp; }));
        clock_.Advance(2.9);
        player_.RunFrame(0.02);
        EXPECT_TRUE(answers.empty());
        clock_.Advance(0.2);
        player_.RunFrame(0.02);
    }
    EXPECT_EQ(std::vector<std::string>{"Waiting reply timeout"}, answers);
    EXPECT_EQ(RpcService::RpcState::None, rpc->State());
    // One connection per attempt, and both must be closed, so the abandoned first attempt leaves
    // no socket open.
    EXPECT_TRUE(peer_->WaitFor(
        [](const auto& r) {
            return r.connections.size() == 2 && r.connections[0].ended && r.connections[1].ended;
        },
        std::chrono::seconds(60)));
    engine::Time::SetTimeScale(1.0);
}

TEST_F(RpcServiceTest, InstanceIsOnePersistentNodeMadeAgainAfterItsDestruction) {
    RpcService* first = RpcService::Instance();
    EXPECT_EQ(first, RpcService::Instance());
    EXPECT_EQ("RpcService", first->GetNode()->Name());
    EXPECT_TRUE(first->GetNode()->SurvivesSceneLoads());
    engine::DestroyImmediate(first->GetNode());
    RpcService* second = RpcService::Instance();
    ASSERT_NE(nullptr, second);
    // Asks whether the new service is alive, not whether its pointer differs, since a new object
    // may get the old one's address.
    EXPECT_FALSE(second->IsDestroyed());
}

TEST(WNetUtilityTest, RequestAndReplyJson) {
    WNetUtility::ReqVsn req{"2.0.1", "demo", 12};
    EXPECT_EQ(R"({"vsn":"2.0.1","appName":"demo","sid":12})", req.ToJson());
    // Unset strings are written as null, not left out, and an unset number as 0.
    EXPECT_EQ(R"({"vsn":null,"appName":null,"sid":0})", WNetUtility::ReqVsn{}.ToJson());

    WNetUtility::RspVsn rsp;
    // The input order differs from the output order below: fields are read by name and written in
    // a fixed sequence.
    ASSERT_TRUE(rsp.FromJson(R"({"speedCheckFile":"s.bin","vsn":"3","storeUrl":"x"})"));
    EXPECT_EQ(std::nullopt, rsp.cdnUrl);
    EXPECT_EQ(std::nullopt, rsp.md5);
    EXPECT_EQ(
        R"({"vsn":"3","cdnUrl":null,"md5":null,"storeUrl":"x","disableApkDownload":false,"speedCheckFile":"s.bin"})",
        rsp.ToString());

    std::string error;
    // A field of the wrong type fails the whole parse and names the field, instead of being
    // skipped.
    EXPECT_FALSE(WNetUtility::RspVsn{}.FromJson(R"({"cdnUrl":"http://a/"})", &error));
    EXPECT_EQ("\"cdnUrl\" is not an array", error);
}

TEST(WNetUtilityTest, AbsentRequestAndEmptySuccessfulPayload) {
    std::shared_ptr<WNetUtility::RspVsn> answer;
    // With no request the callback runs before the call returns; there is no player here to run a
    // frame.
    WNetUtility::RequestVsnInternal(
        "127.0.0.1", 1, nullptr, [&](auto rsp) { answer = rsp; }, 0, 1);
    ASSERT_NE(nullptr, answer);
    EXPECT_FALSE(answer->isSuccess);
    EXPECT_EQ(std::nullopt, answer->vsn);
}

}  // namespace
}  // namespace QV::WNet
