// The race of the content servers against the content peer on three ports, frames driven with chosen deltas:
// the first to deliver the probe wins and the others are removed; no winner after every failure or after
// 8 s; exactly one completion when a success meets the time limit; probe names from the server kept inside
// the read-write root.

#include "download/resource/UpdateSpeedChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "download/tests/http/PeerFixtures.h"
#include "download/tests/resource/PeerModuleFixture.h"
#include "engine/core/Log.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the module's speed check against a local content peer and watches what comes out: the
// completion event, the chosen prefix, the probe files and the report rows. A test serves its
// files, starts the peer and the module, calls Listen and then StartSpeedCheck, and drives frames
// until an entry lands in completions. Listen has to come before the start, because a race without
// rivals completes inside the start call. Race time is the sum of the frame deltas, so a test can
// spend eight seconds at once while the peer's latencies pass in real time.
struct Completion {
    std::string url;
    int timeInMs = 0;
};

class UpdateSpeedCheckerTest : public test::PeerModuleFixture {
  protected:
    // The handler hangs on the current module_, so a test that starts a new module has to call
    // this again.
    void Listen() {
        module_->AddSpeedCheckCompleted([this](const std::string& url, int ms) {
            completions.push_back({url, ms});
        });
    }
    // The index is the server's place in the list given to StartModule: with p, q, r, the file
    // from q is probe10k_temp1.
    std::string Probe(int index) const { return readWrite + "/probe10k_temp" + std::to_string(index); }
    size_t SpeedTasks() const {
        return manager_->GetDownloadInfos(std::string(UpdateSpeedChecker::kTag)).size();
    }

    std::vector<Completion> completions;
};

TEST_F(UpdateSpeedCheckerTest, NoRaceForOneServerOrNone) {
    StartPeer();
    struct Case {
        std::vector<std::string> servers;
        bool expectFirst;
    };
    // Both passes share one peer but build their own module and manager. The module is released
    // before the manager is shut down.
    for (const Case& c : {Case{{"q"}, true}, Case{{}, false}}) {
        SCOPED_TRACE(c.servers.size());
        completions.clear();
        StartModule(c.servers);
        Listen();
        module_->StartSpeedCheck("probe10k");
        // No frame has run yet, so the completion must have come from within StartSpeedCheck
        // itself.
        ASSERT_EQ(1u, completions.size()) << "at once";
        EXPECT_EQ(c.expectFirst ? Url("q") : "", completions[0].url);
        EXPECT_EQ(0, completions[0].timeInMs);
        EXPECT_EQ(c.expectFirst ? Url("q") : "", module_->UpdatePrefixUri());
        // Ten more frames give a second completion or a stray probe the chance to show.
        for (int i = 0; i < 10; ++i) Frame(1.0f / 30);
        EXPECT_EQ(1u, completions.size());
        EXPECT_FALSE(fs::exists(Probe(0)));
        module_.reset();
        manager_->Shutdown();
        manager_.reset();
    }
    EXPECT_TRUE(peer_->Log().empty()) << "no probe requested";
}

TEST_F(UpdateSpeedCheckerTest, TheFirstToDeliverWinsAndTheOthersAreRemoved) {
    // The pattern is seeded with the server's letter, so the bytes on disk tell which server they
    // came from.
    for (const char* s : {"p", "q", "r"}) Serve(s, "probe10k", test::Pattern(10240, s[0]));
    StartPeer(R"([{"prefix": "p", "latencyMs": 4000}, {"prefix": "r", "latencyMs": 4000}])");
    StartModule({"p", "q", "r"});
    Listen();
    module_->StartSpeedCheck("probe10k");
    // The only delta before the win: 0.25 s gives the 250 ms expected below, and the FramesUntil
    // that follows, called without a delta, adds nothing.
    Frame(0.25f);
    ASSERT_TRUE(FramesUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(Url("q"), completions[0].url);
    EXPECT_EQ(250, completions[0].timeInMs);
    EXPECT_EQ(Url("q"), module_->UpdatePrefixUri());
    EXPECT_EQ(Url("q"), module_->SelectCdnUrl());
    EXPECT_EQ(0u, SpeedTasks()) << "the other probes are removed";
    EXPECT_EQ(test::Pattern(10240, 'q'), test::ReadAll(Probe(1)));
    for (int i = 0; i < 20; ++i) Frame(1.0f / 30);
    EXPECT_EQ(1u, completions.size());

    std::vector<std::string> infos;
    for (const auto& row : reports->OfType("WDownload"))
        if (row.name == "UpdateSpeedChecker") infos.push_back(row.extra);
    // The whole sequence is compared, so a row for a removed loser would fail here as well.
    EXPECT_EQ((std::vector<std::string>{"StartSpeedCheck", "Select best url " + Url("q")}), infos);
    const auto success = reports->OfType("cdn_success");
    ASSERT_EQ(1u, success.size());
    EXPECT_EQ("info", success[0].eventType);
    // Compared as one text, so field order and spelling count too. The host stands without the
    // peer's port, and times that were not measured are -1.
    EXPECT_EQ(R"({"url_protocal":"http","url_host":"127.0.0.1","url_path":"/","connect_ip":"",)"
              R"("resolve_time":-1,"connect_time":-1,"download_time":-1,"res_type":"res","realpath":"",)"
              R"("new_version":"","extra":""})",
              success[0].extra);
}

TEST_F(UpdateSpeedCheckerTest, EveryProbeFailingEndsWithoutAWinnerOnTheFirstServer) {
    // Files of an earlier race go first.
    Write(Probe(0), "earlier");
    // Index 2 leaves a partial file rather than a finished one, so both kinds of leftover are
    // covered.
    Write(Probe(2) + ".download", "earlier");
    StartPeer(R"([{"status": 404}])");
    StartModule({"p", "q", "r"});
    Listen();
    module_->StartSpeedCheck("probe10k");
    ASSERT_TRUE(FramesUntil([&] { return !completions.empty(); }));
    EXPECT_EQ("", completions[0].url);
    EXPECT_EQ(Url("p"), module_->UpdatePrefixUri()) << "the first server is used";
    EXPECT_TRUE(peer_->WaitForLog(3, 60s));
    EXPECT_EQ(3u, peer_->Log().size()) << "the completion came after the last failure";
    // Only the old bytes must be gone; whether a file exists at that path after the failures is
    // left open.
    EXPECT_NE("earlier", Read(Probe(0)));
    EXPECT_NE("earlier", Read(Probe(2) + ".download"));
    const auto failures = reports->OfType("cdn_fail");
    ASSERT_EQ(3u, failures.size());
    for (const auto& row : failures) {
        EXPECT_EQ("error", row.eventType);
        EXPECT_NE(std::string::npos, row.extra.find(R"("error_type":"","realpath":"")")) << row.extra;
        // The peer's 404 reason phrase has to reach the report as the error text.
        EXPECT_NE(std::string::npos, row.extra.find(R"("extra":"Not Found")")) << row.extra;
    }
}

TEST_F(UpdateSpeedCheckerTest, NoAnswerWithinEightSecondsEndsWithoutAWinner) {
    for (const char* s : {"p", "q", "r"}) Serve(s, "probe10k", "probe");
    StartPeer(R"([{"latencyMs": 2000}])");
    StartModule({"p", "q", "r"});
    Listen();
    module_->StartSpeedCheck("probe10k");
    // All three probes must be in flight before time is pushed on. This wait adds no race time, so
    // the sum stays at 4.0 + 4.5 s.
    ASSERT_TRUE(FramesUntil([&] { return peer_->WaitForRequests(3, 0ms); }));
    Frame(4.0f);
    EXPECT_TRUE(completions.empty());
    // At 4 s the race was still open; this frame takes it to 8.5 s, past the limit. The reported
    // time is the full 8500 ms, not cut to 8000.
    Frame(4.5f);
    ASSERT_EQ(1u, completions.size());
    EXPECT_EQ("", completions[0].url);
    EXPECT_EQ(8500, completions[0].timeInMs);
    EXPECT_EQ(Url("p"), module_->UpdatePrefixUri());
    // The peer answers late: nothing of it counts.
    ASSERT_TRUE(FramesUntil([&] { return SpeedTasks() == 0 && peer_->WaitForLog(3, 0ms); }, 1.0f / 30));
    for (int i = 0; i < 20; ++i) Frame(1.0f / 30);
    EXPECT_EQ(1u, completions.size());
}

TEST_F(UpdateSpeedCheckerTest, ASuccessMeetingTheTimeLimitCompletesOnce) {
    for (const char* s : {"p", "q"}) Serve(s, "probe10k", "probe");
    StartPeer();
    StartModule({"p", "q"});
    Listen();
    // The first accepted success waits on the download thread until the main thread has ended the race.
    std::promise<void> accepted;
    // Two promises order the threads: accepted tells the main thread that a success has reached
    // the hook, release lets that success go on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    UpdateSpeedChecker::SetBeforeSuccessClaimForTest([&] {
        // Only the first call blocks. A later one must pass straight through, since setting the
        // accepted promise twice would throw.
        if (!first.exchange(false)) return;
        accepted.set_value();
        released.wait();
    });
    module_->StartSpeedCheck("probe10k");
    // Taking the future after the start loses nothing: a promise keeps a value that was set
    // earlier.
    auto acceptedFuture = accepted.get_future();
    ASSERT_TRUE(FramesUntil([&] { return acceptedFuture.wait_for(0ms) == std::future_status::ready; }));
    // The limit passes while the success is still held before its claim, so the main thread ends
    // the race without a winner.
    Frame(8.5f);
    ASSERT_EQ(1u, completions.size());
    EXPECT_EQ("", completions[0].url);
    // Released only now, the success tries its claim on a race that is already over.
    release.set_value();
    ASSERT_TRUE(FramesUntil([&] { return SpeedTasks() == 0; }, 1.0f / 30));
    for (int i = 0; i < 20; ++i) Frame(1.0f / 30);
    EXPECT_EQ(1u, completions.size()) << "the success lost the claim";
}

TEST_F(UpdateSpeedCheckerTest, AProbeNameThatIsNotOnePlainStepIsReplaced) {
    // Only the replacement name test10k is served, so a probe sent under the given name could not
    // deliver.
    for (const char* s : {"p", "q"}) Serve(s, "test10k", "probe");
    StartPeer();
    for (const std::string name : {"../sentinel/inner/keep.txt", "/tmp/x", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(name);
        engine::LogCapture log;
        completions.clear();
        // The peer's log runs on across the names, so each pass looks only at the entries added
        // since its own start.
        const size_t before = peer_->Log().size();
        StartModule({"p", "q"});
        Listen();
        module_->StartSpeedCheck(name);
        ASSERT_TRUE(FramesUntil([&] { return !completions.empty(); }));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "Unsafe resource name '" + name + "'."));
        // Both servers answer alike, so either may win and either file will do.
        EXPECT_TRUE(Read(readWrite + "/test10k_temp0") == "probe" ||
                    Read(readWrite + "/test10k_temp1") == "probe");
        // Only the winner's request is sure to be logged, as the loser may be removed early; the
        // loop below checks however many there are.
        ASSERT_TRUE(peer_->WaitForLog(before + 1, 60s));
        for (size_t i = before; i < peer_->Log().size(); ++i) EXPECT_EQ("/test10k", peer_->Log()[i].path);
        module_.reset();
        manager_->Shutdown();
        manager_.reset();
    }
}

}  // namespace
}  // namespace QVFramework::Download
