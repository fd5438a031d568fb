/*
 * Checks the bookkeeping for one file: how its length is cut into slices, how saved progress is
 * taken up again, how users share one stream, and how retries are counted. Files made by Make
 * share a path and an md5, so what one UpdateInfo saves is what the next one finds. With slices,
 * state and retry counts live in each slice; without them the file's own counter is used.
 */
#include "download/manager/UpdateInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "download/manager/FileStream.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;

const std::string kMd5 = "7d793037a0760186574b0282f2f435e7";

struct CountCase {
    int64_t length;
    int slices;
};

// The limits tried from both sides are 5, 10, 50 and 100 MiB. A length equal to a limit already
// gets the higher count: 5242879 gives 1, 5242880 gives 2.
TEST(DefaultConnectionCountAdapterTest, EachLimitAndOneByteBelowIt) {
    const CountCase cases[] = {
        {0, 1},        {5242879, 1},   {5242880, 2},    {10485759, 2},    {10485760, 3},    {52428799, 3},
        {52428800, 4}, {104857599, 4}, {104857600, 50}, {209715200, 100}, {314572800, 150},
    };
    DefaultConnectionCountAdapter adapter;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.slices, adapter.DetermineConnectionCount(c.length));
    }
}

class UpdateInfoTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // Passes one number as both lengths, so the sizes in the tests are also the sizes that get
    // cut.
    std::shared_ptr<UpdateInfo> Make(int32_t compressedLength, bool disableRange = false) {
        return std::make_shared<UpdateInfo>(ResourceName("big.bundle", 3), compressedLength, kMd5,
                                            compressedLength, "cmd5", path_, disableRange);
    }
    static std::vector<int64_t> Lengths(const UpdateInfo& info) {
        std::vector<int64_t> lengths;
        for (const FileRangeInfo& range : info.FileRanges()) lengths.push_back(range.TotalLength);
        return lengths;
    }

    testsupport::TempFolder folder_;
    const std::string path_ = (folder_.Path() / "big.bundle").string();
    const fs::path partial_ = path_ + ".download";
};

TEST_F(UpdateInfoTest, CutsByTheRuleAndTheLastSliceTakesTheRemainder) {
    const auto info = Make(20000000);
    // 20000000 lies between 10 and 50 MiB, so it is cut in three: 20000000 / 3 = 6666666, and the
    // remaining 2 bytes go to the last slice.
    EXPECT_EQ((std::vector<int64_t>{6666666, 6666666, 6666668}), Lengths(*info));
    ASSERT_NE(nullptr, info->GetDownloadInfo());
    const auto& slices = info->GetDownloadInfo()->DownloadInfos;
    ASSERT_EQ(3u, slices.size());
    EXPECT_EQ(6666666, slices[1]->StartPosition());
    EXPECT_EQ(13333332, slices[1]->EndPosition());
    EXPECT_EQ(20000000, slices[2]->EndPosition());
    EXPECT_EQ(3, info->RemainRangeCount());

    EXPECT_EQ(150u, Make(314572800)->FileRanges().size());
    // A count of one means no cutting at all: no ranges and no download info, the same as with
    // ranges disabled.
    const auto small = Make(5242879);
    EXPECT_TRUE(small->FileRanges().empty());
    EXPECT_EQ(nullptr, small->GetDownloadInfo());
    EXPECT_EQ(nullptr, Make(20000000, true)->GetDownloadInfo());
}

TEST_F(UpdateInfoTest, AResumedSliceStartsWhereItStoppedAndAFinishedOneIsDoneAtOnce) {
    // Saving only logs an error when the partial is missing, so it has to exist first.
    std::ofstream(partial_, std::ios::binary);
    {
        // The scope ends the first object's life; the second can know the progress only from the
        // file.
        const auto first = Make(20000000);
        const auto& slices = first->GetDownloadInfo()->DownloadInfos;
        slices[0]->SetStartPosition(6666666);  // complete
        slices[2]->SetStartPosition(13333332 + 500);
        first->SaveDownloadInfo();
    }
    const auto resumed = Make(20000000);
    const auto& slices = resumed->GetDownloadInfo()->DownloadInfos;
    // Its start was saved equal to its end, 6666666, so nothing is left to load and it does not
    // count as remaining.
    EXPECT_EQ(DownloadInfo::State::Success, slices[0]->DownloadSate());
    EXPECT_EQ(DownloadInfo::State::None, slices[1]->DownloadSate());
    EXPECT_EQ(2, resumed->RemainRangeCount());
    // Sums what lies between each slice's beginning and its saved start: 6666666 + 0 + 500.
    EXPECT_EQ(6666666 + 500, resumed->RecordedLength());
    // The range and the slice must both resume at 13333832, while the total length stays that of
    // the whole slice.
    EXPECT_EQ(13333332 + 500, resumed->FileRanges()[2].StartPosition);
    EXPECT_EQ(13333332 + 500, slices[2]->StartPosition());
    EXPECT_EQ(6666668, slices[2]->TotalLength());
}

TEST_F(UpdateInfoTest, OneStreamPerFileClosedByItsLastUserOrAtOnceByReleaseTrue) {
    const auto info = Make(20000000);
    const auto a = info->GetStream();
    const auto b = info->GetStream();
    ASSERT_NE(nullptr, a);
    // Each GetStream adds a user to the same open stream, and each Release(false) takes one away.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(fs::exists(partial_));
    EXPECT_EQ(2, info->StreamReferenceCount());
    info->Release(false);
    EXPECT_TRUE(a->IsOpen());
    info->Release(false);
    EXPECT_FALSE(a->IsOpen());
    info->Release(false);  // no user left: nothing
    EXPECT_EQ(0, info->StreamReferenceCount());

    const auto c = info->GetStream();
    info->GetStream();
    info->GetStream();
    // a is still held here, so its address cannot have been reused and the comparison proves that
    // a new stream was opened.
    EXPECT_NE(a, c);
    // Three users are counted at this point; true closes the stream without waiting for them.
    info->Release(true);
    EXPECT_EQ(0, info->StreamReferenceCount());
    EXPECT_FALSE(c->IsOpen());
    // A user still holding the closed stream gets an exception instead of losing the bytes
    // unnoticed.
    EXPECT_THROW(c->Write(reinterpret_cast<const uint8_t*>("x"), 1), std::runtime_error);
    EXPECT_TRUE(fs::exists(partial_));  // releasing deletes nothing
}

TEST_F(UpdateInfoTest, AStreamThatCannotOpenIsLoggedAndNotCounted) {
    // The folder named missing is never created, so the open fails.
    const auto info = std::make_shared<UpdateInfo>(ResourceName("x", 3), 10, kMd5, 10, "c",
                                                   (folder_.Path() / "missing" / "x").string(), true);
    engine::LogCapture log;
    EXPECT_EQ(nullptr, info->GetStream());
    EXPECT_EQ(0, info->StreamReferenceCount());
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "Create range download filestream failed with exception "));
    EXPECT_THROW(info->InitWaitingRangeData(nullptr), StageworkException);
}

TEST_F(UpdateInfoTest, RetryCountersOfTheFileOfAGivenSliceAndOfNoneGiven) {
    const auto whole = Make(1000);
    // The limit is reached when the count equals it: the check passes at 0, 1 and 2 and fails at
    // 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(whole->CheckRetryCount(3, nullptr));
        whole->IncreaseRetryCount(nullptr);
    }
    EXPECT_FALSE(whole->CheckRetryCount(3, nullptr));

    const auto sliced = Make(20000000);
    const auto& slices = sliced->GetDownloadInfo()->DownloadInfos;
    // With a slice given, only that slice's counter moves; the file's own stays at 0.
    sliced->IncreaseRetryCount(slices[0].get());
    EXPECT_EQ(1, slices[0]->RetryCount());
    EXPECT_EQ(0, sliced->RetryCount());
    EXPECT_TRUE(sliced->CheckRetryCount(2, slices[0].get()));
    EXPECT_FALSE(sliced->CheckRetryCount(1, slices[0].get()));

    slices[0]->SetDownloadSate(DownloadInfo::State::Failed);
    slices[1]->SetDownloadSate(DownloadInfo::State::Failed);
    sliced->IncreaseRetryCount(nullptr);  // every failed slice
    // Slice 0 goes from 1 to 2 and slice 1 from 0 to 1; slice 2 is not Failed and keeps 0.
    EXPECT_EQ(2, slices[0]->RetryCount());
    EXPECT_EQ(1, slices[1]->RetryCount());
    EXPECT_EQ(0, slices[2]->RetryCount());
    EXPECT_TRUE(sliced->CheckRetryCount(3, nullptr));   // none at the limit
    // Without a slice the check also changes state: a failed slice whose count has reached the
    // limit is retired. The call with 3 therefore has to come first, as this one moves slice 0,
    // with its count of 2, out of Failed.
    EXPECT_FALSE(sliced->CheckRetryCount(2, nullptr));  // slice 0 retired
    EXPECT_EQ(DownloadInfo::State::ReachMaxRetryCount, slices[0]->DownloadSate());
    EXPECT_EQ(DownloadInfo::State::Failed, slices[1]->DownloadSate());
    EXPECT_EQ(1, sliced->RetryMaxRangeCount());
    // A retired slice no longer counts as remaining: 3 - 1 = 2.
    EXPECT_EQ(2, sliced->RemainRangeCount());

    // Without slices the file's own counter counts, also after they were dropped.
    sliced->SetRangeNotValid();
    sliced->IncreaseRetryCount(nullptr);
    EXPECT_EQ(1, sliced->RetryCount());

    // Progress that the reset below must keep, while it clears states and counters, including
    // those of the retired slice.
    slices[1]->SetStartPosition(7000000);
    sliced->SetDownloading(true);
    sliced->ResetDownloadState();
    EXPECT_FALSE(sliced->Downloading());
    EXPECT_EQ(0, sliced->RetryCount());
    for (const auto& slice : slices) {
        EXPECT_EQ(DownloadInfo::State::None, slice->DownloadSate());
        EXPECT_EQ(0, slice->RetryCount());
    }
    EXPECT_EQ(7000000, slices[1]->StartPosition());
}

}  // namespace
}  // namespace QVFramework::Download
