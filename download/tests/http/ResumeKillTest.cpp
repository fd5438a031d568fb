// Downloads killed again and again resume and finish: a sliced 20,000,000-byte file and a whole
// 3,000,000-byte one from a rate-limited content peer, the client killed at 20 seeded moments and started
// again. After each kill the trailer claims only bytes the partial holds; at the end both files are
// byte-identical; most restarts resume (the peer's log shows their ranges); what the peer served stays within
// the sizes plus what each kill could lose since the last trailer save.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "download/manager/UpdateInfo.h"
#include "download/tests/http/PeerFixtures.h"
#include "engine/core/Log.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/KillHarness.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadAll;

constexpr int32_t kSlicedSize = 20000000;
constexpr size_t kWholeSize = 3000000;
constexpr int64_t kRate = 1000000;  // bytes per second and request
// What one kill may cost: per slice the bytes since the last save (50 ms apart) and the chunk in hand, and
// the whole file's bytes not yet handed to the system (the stream's buffer); generously.
constexpr int64_t kLossPerKill = 2 * 1024 * 1024;

class ResumeKillTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        fs::create_directories(served_);
        fs::create_directories(out_);
        std::ofstream(served_ / "big", std::ios::binary) << big_;
        std::ofstream(served_ / "small", std::ios::binary) << small_;
        contentserver::Options options;
        options.prefixes = {{"cdn", served_, 0}};
        options.faults = {{"", "", "", -1, {}}};
        options.faults[0].effect.rateBytesPerSecond = kRate;
        peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // The bytes the trailer claims for each slice are the file's; the whole file's partial is its prefix.
    void CheckWhatIsClaimed() {
        const std::string partial = ReadAll(out_ / "big.download");
        if (!fs::exists(out_ / "big") && partial.size() > static_cast<size_t>(kSlicedSize)) {
            // Reads the trailer as the next run will (an unsound one is deleted, as the next run would).
            const UpdateInfo info(ResourceName("big"), kSlicedSize, "md5-big", kSlicedSize, "md5-big",
                                  (out_ / "big").string(), false);
            for (const FileRangeInfo& range : info.FileRanges()) {
                const auto from = static_cast<size_t>(range.StartPosition - range.RecordedLength);
                const auto length = static_cast<size_t>(range.RecordedLength);
                EXPECT_TRUE(partial.compare(from, length, big_, from, length) == 0)
                    << "slice " << range.Index << " claims bytes it lacks";
            }
        }
        const std::string whole = ReadAll(out_ / "small.download");
        EXPECT_TRUE(small_.compare(0, whole.size(), whole) == 0) << "the whole file's partial is torn";
    }

    testsupport::TempFolder folder_;
    const fs::path served_ = folder_.Path() / "served";
    const fs::path out_ = folder_.Path() / "out";
    const std::string big_ = test::Pattern(kSlicedSize, 5);
    const std::string small_ = test::Pattern(kWholeSize, 6);
    std::unique_ptr<contentserver::ContentPeer> peer_;
};

TEST_F(ResumeKillTest, KilledDownloadsResumeAndFinishByteIdentical) {
    testsupport::KillPlan plan;
    plan.program = RESUME_CHILD_PATH;
    plan.args = {peer_->BaseUrl("cdn"), out_.string()};
    plan.marker = "started";
    plan.seed = 20261228;
    plan.kills = 20;
    plan.maxDelay = 500ms;
    plan.bound = 300s;

    int resumedRuns = 0;
    int killedRuns = 0;
    const auto resumedBytes = [](const std::string& output) {
        const size_t at = output.find("resume ");
        return at == std::string::npos ? -1 : std::atoll(output.c_str() + at + 7);
    };
    const testsupport::KillRun last =
        testsupport::KillAndRestart(plan, [&](int index, const testsupport::KillRun& run) {
            if (run.killed) ++killedRuns;
            if (index > 0 && resumedBytes(run.output) > 0) ++resumedRuns;
            CheckWhatIsClaimed();
        });
    ASSERT_EQ(0, last.status) << last.output;
    if (resumedBytes(last.output) > 0) ++resumedRuns;

    EXPECT_TRUE(ReadAll(out_ / "big") == big_);
    EXPECT_TRUE(ReadAll(out_ / "small") == small_);
    EXPECT_FALSE(fs::exists(out_ / "big.download"));
    EXPECT_FALSE(fs::exists(out_ / "small.download"));
    EXPECT_GT(resumedRuns, plan.kills / 2) << "of " << plan.kills << " restarts";

    // The witness: requests that asked for a range past the start of their piece, and the bytes served.
    const auto log = peer_->Log();
    int rangesPastStart = 0;
    int64_t served = 0;
    const UpdateInfo cut(ResourceName("cut"), kSlicedSize, "md5-cut", kSlicedSize, "md5-cut",
                         (folder_.Path() / "cut").string(), false);
    for (const auto& entry : log) {
        served += entry.bytes;
        if (entry.range.empty()) continue;
        const int64_t from = std::atoll(entry.range.c_str() + 6);  // "bytes=" first
        bool pieceStart = entry.path == "/small" ? from == 0 : false;
        for (const FileRangeInfo& range : cut.FileRanges())
            if (entry.path == "/big" && from == range.StartPosition) pieceStart = true;
        if (!pieceStart) ++rangesPastStart;
    }
    EXPECT_GE(rangesPastStart, resumedRuns);
    EXPECT_LE(served, kSlicedSize + static_cast<int64_t>(kWholeSize) + killedRuns * kLossPerKill)
        << killedRuns << " kills";
}

}  // namespace
}  // namespace QVFramework::Download
