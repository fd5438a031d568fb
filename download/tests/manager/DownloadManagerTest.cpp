/*
 * Drives the download manager one tick at a time with fake agent helpers, so that a test decides
 * when bytes, completions and errors arrive. The usual order is to add a helper and a download,
 * Tick so that the task gets an agent and its request goes out, queue a chunk or a result on the
 * helper, and Tick again to have it handled. Checks then look at the recorded events, the helper's
 * requests and the files, where data gathers under the path plus ".download". Slices write through
 * the stream of an UpdateInfo, which the tests connect by hand.
 */
#include "download/manager/DownloadManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/manager/DownloadAgent.h"
#include "download/manager/DownloadAgentHelperEventArgs.h"
#include "download/manager/UpdateInfo.h"
#include "download/tests/manager/ManagerFixture.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/StageworkEntry.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using test::FakeAgentHelper;
using test::FakeRequest;
using test::ManagerFixture;

// The text for "no exception" differs from every expected message, so a call that fails to throw
// shows up as a plain mismatch.
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const StageworkException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// The end is exclusive: Slice(10, 20) is ten bytes long and asks the server for bytes 10 to 19.
std::shared_ptr<DownloadInfo> Slice(int64_t start, int64_t end) {
    auto info = std::make_shared<DownloadInfo>();
    info->SetStartPosition(start);
    info->SetEndPosition(end);
    info->SetTotalLength(end - start);
    return info;
}

// Gives a total length but no positions, so it describes a whole file whose expected size is
// known. A partial of at least that length counts as complete.
std::shared_ptr<DownloadInfo> Prefer(int64_t length) {
    auto info = std::make_shared<DownloadInfo>();
    info->SetTotalLength(length);
    return info;
}

class DownloadManagerTest : public ManagerFixture {
  protected:
    // A queue no thread owns: what is posted waits for the test to drain it.
    EngineThreadModule queue_{std::thread::id()};
};

// No helper is ever added here, which the first case relies on. The cases with an empty path or
// uri run against the same manager, so those checks must come before the one for a missing agent.
TEST_F(DownloadManagerTest, MisuseThrowsItsText) {
    struct Case {
        std::function<void()> action;
        std::string text;
    };
    DownloadManager& m = *manager_;
    const std::vector<Case> cases = {
        {[&] { m.AddDownload(PathOf("a"), "http://x/a"); }, "You must add download agent first."},
        {[&] { m.AddDownload("", "http://x/a"); }, "Download path is invalid."},
        {[&] { m.AddDownload(PathOf("a"), ""); }, "Download uri is invalid."},
        {[&] { m.AddDownloadAgentHelper(nullptr); }, "Download agent helper is invalid."},
        {[&] {
             FakeAgentHelper helper;
             DownloadAgent(&helper, &m).Start(nullptr);
         },
         "Task is invalid."},
        {[] { DownloadCounter(0, 10); }, "Update interval is invalid."},
        {[] { DownloadCounter(1, -1); }, "Record interval is invalid."},
        {[] { DownloadAgentHelperUpdateBytesEventArgs::Create({}, 0, 1); }, "Bytes is invalid."},
        {[] {
             // With four bytes the last valid offset is 3, so 4 is refused even before the length
             // matters.
             const uint8_t bytes[4] = {};
             DownloadAgentHelperUpdateBytesEventArgs::Create(bytes, 4, 1);
         },
         "Offset is invalid."},
        {[] {
             const uint8_t bytes[4] = {};
             // The offset is fine on its own, but 1 + 4 runs one byte past the buffer.
             DownloadAgentHelperUpdateBytesEventArgs::Create(bytes, 1, 4);
         },
         "Length is invalid."},
        {[] {
             const uint8_t bytes[4] = {};
             DownloadAgentHelperUpdateBytesEventArgs::Create(bytes, 0, 0);
         },
         "Length is invalid."},
        {[] { DownloadAgentHelperUpdateLengthEventArgs::Create(-1); }, "Delta length is invalid."},
        {[] { DownloadAgentHelperCompleteEventArgs::Create(-1); }, "Length is invalid."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, ThrownText(c.action));
}

TEST_F(DownloadManagerTest, TheEntryHandsOutOneModuleOfPriorityFive) {
    auto* module = StageworkEntry::GetModule<DownloadManager>();
    EXPECT_EQ(5, module->Priority());
    EXPECT_EQ(module, StageworkEntry::GetModule<DownloadManager>());
    // The module belongs to StageworkEntry and not to this test, so it is taken out again to leave
    // nothing behind for later tests.
    StageworkEntry::RemoveModule(module);
}

TEST_F(DownloadManagerTest, TheRequestFollowsWhatIsOnDisk) {
    // What lies on disk and in the info before the start, against the request expected. In a
    // request the second number is the first byte wanted and the third the last one, inclusive; -1
    // means that bound is not sent. startLength is what the start event reports.
    struct Case {
        const char* name;
        std::optional<std::string> partial;
        std::shared_ptr<DownloadInfo> info;
        std::vector<FakeRequest> requests;
        int64_t startLength;
    };
    const Case cases[] = {
        {"nothing on disk", std::nullopt, nullptr, {{"http://x/f", -1, -1}}, 0},
        {"an empty partial", "", nullptr, {{"http://x/f", -1, -1}}, 0},
        {"a partial of 5 bytes", "12345", nullptr, {{"http://x/f", 5, -1}}, 5},
        {"a partial shorter than the prefer length", "12345", Prefer(9), {{"http://x/f", 5, -1}}, 5},
        {"a slice", std::nullopt, Slice(10, 20), {{"http://x/f", 10, 19}}, 10},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file, so a partial left by one cannot change the request of the
        // next.
        const std::string path = PathOf("f" + std::to_string(index++));
        if (c.partial) folder_.Write(fs::path(path + ".download").filename(), *c.partial);
        // Agents of earlier rounds stay registered and are free again after RemoveAllDownloads.
        // The checks on this helper therefore rely on the manager giving the task to the agent
        // added last.
        FakeAgentHelper& helper = AddHelper();
        std::shared_ptr<UpdateInfo> owner;
        if (c.info && c.info->IsRangeDownload()) {  // a slice writes through its owner's stream
            owner = std::make_shared<UpdateInfo>(ResourceName("f", 3), 20, "m", 20, "c", path, true);
            // Both callbacks hold a shared_ptr to the owner, so the stream's owner lives at least
            // as long as the info that uses it.
            c.info->StreamGetter = [owner] { return owner->GetStream(); };
            c.info->StreamReleaser = [owner](bool all) { owner->Release(all); };
        }
        const int serial = manager_->AddDownload(path, "http://x/f", "", 0, owner, &queue_, c.info);
        Tick();
        EXPECT_EQ(c.requests, helper.Requests());
        ASSERT_FALSE(Of("start").empty());
        EXPECT_EQ(serial, Of("start").back().serialId);
        EXPECT_EQ(c.startLength, Of("start").back().currentLength);
        manager_->RemoveAllDownloads();
    }
}

TEST_F(DownloadManagerTest, AWholeFileIsFlushedPerFlushSizeAndRenamedOverThePath) {
    FakeAgentHelper& helper = AddHelper();
    // The first chunk leaves 3 bytes pending, below 4, so the file exists but is empty. The second
    // brings them to 5 and all of them are written at once, not just the first 4.
    manager_->SetFlushSize(4);
    const std::string path = PathOf("sub/dir/file.bin");
    fs::create_directories(fs::path(path).parent_path());
    // The target already exists, so the final rename has to replace it.
    std::ofstream(path) << "old content";
    const int serial = manager_->AddDownload(path, "http://x/file");
    Tick();
    helper.Chunk("abc");
    Tick();
    EXPECT_EQ(0u, fs::file_size(path + ".download"));  // below the flush size: still buffered
    helper.Chunk("de");
    Tick();
    EXPECT_EQ("abcde", Read(path + ".download"));
    helper.Complete(5);
    Tick();
    EXPECT_EQ("abcde", Read(path));
    EXPECT_FALSE(fs::exists(path + ".download"));
    const auto updates = Of("update");
    ASSERT_EQ(2u, updates.size());
    EXPECT_EQ(3, updates[0].currentLength);
    EXPECT_EQ(2, updates[1].deltaLength);
    EXPECT_EQ(5, updates[1].currentLength);
    ASSERT_EQ(1u, Of("success").size());
    EXPECT_EQ(serial, Of("success")[0].serialId);
    EXPECT_EQ(5, Of("success")[0].currentLength);
    // The agent is handed back one tick after its task has finished; only then is it free and the
    // serial unknown to the manager.
    Tick();
    EXPECT_EQ(1, manager_->FreeAgentCount());
    EXPECT_FALSE(manager_->GetDownloadInfo(serial).IsValid());
}

TEST_F(DownloadManagerTest, WhatIsCompleteOnDiskFinishesOnTheTasksQueueWithoutARequest) {
    FakeAgentHelper& helper = AddHelper();
    const std::string whole = PathOf("whole.bin");
    folder_.Write("whole.bin.download", "12345");
    // The partial has 5 bytes and the preferred length is 4. Being longer is enough to count as
    // complete, and the event reports the 5 bytes really there.
    manager_->AddDownload(whole, "http://x/whole", "", 0, std::any(), &queue_, Prefer(4));
    Tick();
    EXPECT_TRUE(helper.Requests().empty());
    EXPECT_TRUE(Of("success").empty());  // waits on the queue
    // Tick only posts the completion; the success handler runs inside this call.
    queue_.Update(0, 0);
    ASSERT_EQ(1u, Of("success").size());
    EXPECT_EQ(5, Of("success")[0].currentLength);
    EXPECT_EQ("12345", Read(whole));
    EXPECT_FALSE(fs::exists(whole + ".download"));

    // A slice whose start is its end: done, nothing moved.
    const std::string sliced = PathOf("sliced.bin");
    auto owner = std::make_shared<UpdateInfo>(ResourceName("s", 3), 30, "m", 30, "c", sliced, true);
    const auto info = Slice(30, 30);
    info->StreamGetter = [owner] { return owner->GetStream(); };
    info->StreamReleaser = [owner](bool all) { owner->Release(all); };
    // Lets the manager take back the agent of the first download before the next one is added.
    Tick();
    manager_->AddDownload(sliced, "http://x/sliced", "", 0, std::any(), &queue_, info);
    Tick();
    queue_.Update(0, 0);
    EXPECT_TRUE(helper.Requests().empty());
    ASSERT_EQ(2u, Of("success").size());
    EXPECT_EQ(30, Of("success")[1].currentLength);
    EXPECT_FALSE(fs::exists(sliced));
    // The partial exists although no byte was fetched, since starting the slice opens the owner's
    // stream. It stays in place because other slices may still write to it.
    EXPECT_TRUE(fs::exists(sliced + ".download"));
    EXPECT_EQ(0, owner->StreamReferenceCount());  // given back
}

TEST_F(DownloadManagerTest, ACompletionWithoutAQueueComesAtTheNextTick) {
    FakeAgentHelper& helper = AddHelper();
    folder_.Write("w.bin.download", "1234");
    // Same situation as above but with a null queue. The tick that finds the file complete does
    // not raise the event itself; the following one does.
    manager_->AddDownload(PathOf("w.bin"), "http://x/w", "", 0, std::any(), nullptr, Prefer(4));
    Tick();
    EXPECT_TRUE(Of("success").empty());
    Tick();
    EXPECT_EQ(1u, Of("success").size());
    EXPECT_TRUE(helper.Requests().empty());
}

TEST_F(DownloadManagerTest, ACompletionMustMatchTheBytesWrittenUnlessTheTaskIsPaused) {
    FakeAgentHelper& helper = AddHelper();
    manager_->AddDownload(PathOf("a.bin"), "http://x/a");
    Tick();
    // Three bytes arrive but the helper reports five, so the manager must not rename the partial
    // into place.
    helper.ChunkThenComplete("abc", 5);
    Tick();
    ASSERT_EQ(1u, Of("failure").size());
    EXPECT_EQ(-3, Of("failure")[0].errorCode);
    EXPECT_EQ("Internal download error with 3 != 5", Of("failure")[0].errorMessage);
    EXPECT_EQ("abc", Read(PathOf("a.bin.download")));  // kept for the next attempt
    EXPECT_FALSE(fs::exists(PathOf("a.bin")));

    // Paused by a progress handler while the result of the same chunk waits, from a helper that still reports
    // it: no failure, the task stays paused.
    Tick();
    // Drops the events of the first half, so that the failure check below sees only the second
    // download.
    seen_.clear();
    manager_->AddDownloadUpdate(
        {[this](IDownloadManager& m, const DownloadUpdateEventArgs&) { m.SetPaused(true); }});
    const int serial = manager_->AddDownload(PathOf("b.bin"), "http://x/b");
    Tick();
    helper.ChunkThenComplete("abc", 5);
    Tick();
    EXPECT_TRUE(Of("failure").empty());
    EXPECT_TRUE(manager_->Paused());
    EXPECT_EQ(TaskStatus::Doing, manager_->GetDownloadInfo(serial).Status());
}

TEST_F(DownloadManagerTest, ASliceGivenBytesPastItsEndFails) {
    FakeAgentHelper& helper = AddHelper();
    const std::string path = PathOf("big.bin");
    auto owner = std::make_shared<UpdateInfo>(ResourceName("big", 3), 20, "m", 20, "c", path, true);
    // Room for four bytes, 10 to 13. "ab" moves the start to 12; "cde" would move it to 15, past
    // the end at 14, so the whole chunk is refused and neither the start nor the file changes.
    const auto info = Slice(10, 14);
    info->StreamGetter = [owner] { return owner->GetStream(); };
    info->StreamReleaser = [owner](bool all) { owner->Release(all); };
    engine::LogCapture log;
    manager_->AddDownload(path, "http://x/big", "", 0, owner, &queue_, info);
    Tick();
    helper.Chunk("ab");
    Tick();
    EXPECT_EQ(12, info->StartPosition());
    helper.Chunk("cde");
    Tick();
    ASSERT_EQ(1u, Of("failure").size());
    EXPECT_EQ(-3, Of("failure")[0].errorCode);
    EXPECT_EQ("Length bigger than needed", Of("failure")[0].errorMessage);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "start position 12 length 3 end 14"));
    EXPECT_EQ(12, info->StartPosition());
    // The slice writes at its own offset, so the ten bytes before it read as zeros. The explicit
    // length is needed because the string would otherwise stop at the first zero.
    EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0\0\0ab", 12), Read(path + ".download"));
}

TEST_F(DownloadManagerTest, AnUnwritablePathFailsWithTheFileErrorsText) {
    AddHelper();
    // A regular file stands where the path needs a directory, so the partial cannot be created.
    // The task fails within its first tick and its agent is free again at once.
    folder_.Write("plain-file", "x");
    manager_->AddDownload(PathOf("plain-file/under/it.bin"), "http://x/a");
    Tick();
    ASSERT_EQ(1u, Of("failure").size());
    EXPECT_EQ(2000, Of("failure")[0].errorCode);
    EXPECT_NE(std::string::npos, Of("failure")[0].errorMessage.find("plain-file"))
        << Of("failure")[0].errorMessage;
    EXPECT_EQ(1, manager_->FreeAgentCount());
}

TEST_F(DownloadManagerTest, AnUpdateInfosPartialStaysForItsUpdater) {
    FakeAgentHelper& helper = AddHelper();
    const std::string path = PathOf("u.bin");
    // With an UpdateInfo as user data the manager reports success but leaves the partial
    // unrenamed, because moving it is left to the updater. The event comes in the tick itself
    // although a queue is given: the bytes came from a helper, not from disk.
    auto owner = std::make_shared<UpdateInfo>(ResourceName("u", 3), 3, "m", 3, "c", path, true);
    manager_->AddDownload(path, "http://x/u", "", 0, owner, &queue_, Prefer(3));
    Tick();
    helper.ChunkThenComplete("xyz", 3);
    Tick();
    ASSERT_EQ(1u, Of("success").size());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ("xyz", Read(path + ".download"));
}

TEST_F(DownloadManagerTest, AnHttpErrorFailsTheTaskAnd416DeletesThePartial) {
    FakeAgentHelper& helper = AddHelper();
    folder_.Write("k.bin.download", "12");
    manager_->AddDownload(PathOf("k.bin"), "http://x/k");
    Tick();
    helper.Error(404, "Not Found");
    Tick();
    folder_.Write("d.bin.download", "12");
    manager_->AddDownload(PathOf("d.bin"), "http://x/d");
    Tick();
    // A 416 means the requested range does not fit the file on the server, so resuming from this
    // partial would fail again. It is deleted, while the 404 above keeps its partial for a later
    // attempt.
    helper.Error(416, "Range Not Satisfiable", true);
    Tick();
    const auto failures = Of("failure");
    ASSERT_EQ(2u, failures.size());
    EXPECT_EQ(404, failures[0].errorCode);
    EXPECT_EQ("Not Found", failures[0].errorMessage);
    EXPECT_TRUE(fs::exists(PathOf("k.bin.download")));
    EXPECT_EQ(416, failures[1].errorCode);
    EXPECT_FALSE(fs::exists(PathOf("d.bin.download")));
    // An HTTP error alone does not reset the connections; the timeout test below expects one reset
    // per helper.
    EXPECT_EQ(0, helper.ResetHttps());
}

TEST_F(DownloadManagerTest, BytesOnOneAgentKeepTheOthersAliveAndSilenceOnAllTimesThemOut) {
    FakeAgentHelper& a = AddHelper();
    FakeAgentHelper& b = AddHelper();
    manager_->AddDownload(PathOf("1.bin"), "http://x/1");
    manager_->AddDownload(PathOf("2.bin"), "http://x/2");
    Tick(1);
    ASSERT_EQ(1u, a.Requests().size());
    ASSERT_EQ(1u, b.Requests().size());
    const float timeout = manager_->Timeout();
    EXPECT_EQ(15.0f, timeout);
    // For 45 seconds, three times the timeout, only one helper gets bytes. The other must not
    // fail, so the silence is measured over all agents together and not per task.
    for (int second = 0; second < 3 * static_cast<int>(timeout); ++second) {
        a.Chunk("z");
        Tick(1);
    }
    EXPECT_TRUE(Of("failure").empty());
    // Fourteen silent seconds, one short of the limit. The next tick makes it fifteen and fails
    // both tasks together.
    for (int second = 1; second < static_cast<int>(timeout); ++second) Tick(1);
    EXPECT_TRUE(Of("failure").empty());
    Tick(1);
    const auto failures = Of("failure");
    ASSERT_EQ(2u, failures.size());
    for (const auto& failure : failures) {
        EXPECT_EQ(1001, failure.errorCode);
        EXPECT_EQ("Download Timeout StateMsg: Error", failure.errorMessage);
    }
    EXPECT_EQ(1, a.ResetHttps());
    EXPECT_EQ(1, b.ResetHttps());
}

TEST_F(DownloadManagerTest, SpeedCountsTheLastTenSecondsButNotTheSpeedCheck) {
    FakeAgentHelper& probe = AddHelper();
    // The tag marks this download as a speed check. Its bytes still raise an update event but are
    // left out of CurrentSpeed.
    manager_->AddDownload(PathOf("probe"), "http://x/probe", "UpdateSpeedChecker");
    Tick(0.5f);
    probe.Chunk(std::string(1000, 'p'));
    Tick(0.5f);
    Tick(0.5f);
    EXPECT_EQ(1u, Of("update").size());
    EXPECT_EQ(0.0f, manager_->CurrentSpeed());
    manager_->RemoveAllDownloads();

    manager_->AddDownload(PathOf("file"), "http://x/file");
    Tick(0.5f);
    probe.Chunk(std::string(1000, 'f'));
    Tick(0.5f);  // the bytes and the first estimate, over the half second so far
    // 1000 bytes over 0.5 seconds.
    EXPECT_EQ(2000.0f, manager_->CurrentSpeed());
    float age = 0.5f;
    // Steps of 0.5 are exact in a float, so age reaches 10 exactly after 19 ticks. The speed must
    // stay above zero up to 9.5 seconds and be zero at 10, when the only bytes leave the window.
    while (age < 10.0f) {
        EXPECT_GT(manager_->CurrentSpeed(), 0.0f) << "at " << age << " s";
        Tick(0.5f);
        age += 0.5f;
    }
    EXPECT_EQ(0.0f, manager_->CurrentSpeed());
}

TEST_F(DownloadManagerTest, PauseAndResumeRestartFromTheBytesOnDisk) {
    FakeAgentHelper& whole = AddHelper();
    FakeAgentHelper& sliced = AddHelper();
    const std::string path = PathOf("big.bin");
    auto owner = std::make_shared<UpdateInfo>(ResourceName("big", 3), 40, "m", 40, "c", path, true);
    const auto info = Slice(20, 40);
    info->StreamGetter = [owner] { return owner->GetStream(); };
    info->StreamReleaser = [owner](bool all) { owner->Release(all); };
    manager_->AddDownload(PathOf("w.bin"), "http://x/w");
    manager_->AddDownload(path, "http://x/big", "", 0, owner, &queue_, info);
    Tick();
    // Which agent takes which task is not fixed, so the helpers are told apart by the uri they
    // were asked for.
    FakeAgentHelper& forWhole =
        whole.Requests().size() == 1 && whole.Requests()[0].uri == "http://x/w" ? whole : sliced;
    FakeAgentHelper& forSlice = &forWhole == &whole ? sliced : whole;
    forWhole.Chunk("hello");
    forSlice.Chunk("1234");
    Tick();
    manager_->SetPaused(true);
    EXPECT_EQ("hello", Read(PathOf("w.bin.download")));  // closed, so on disk
    EXPECT_EQ(0, owner->StreamReferenceCount());
    Tick();
    manager_->SetPaused(false);
    // Resuming sends the requests at once, with no tick in between. The whole file goes on after
    // the 5 bytes on disk, the slice at 20 + 4 = 24 up to its last byte, 39.
    EXPECT_EQ((FakeRequest{"http://x/w", 5, -1}), forWhole.Requests().back());
    EXPECT_EQ((FakeRequest{"http://x/big", 24, 39}), forSlice.Requests().back());
    // The completion length counts the bytes of this request only: 1, not the 6 of the finished
    // file.
    forWhole.ChunkThenComplete("!", 1);
    Tick();
    EXPECT_EQ("hello!", Read(PathOf("w.bin")));
}

TEST_F(DownloadManagerTest, AProgressHandlerMayRemoveItsOwnDownloadInTheTick) {
    FakeAgentHelper& helper = AddHelper();
    AddHelper();
    bool removed = false;
    // The handler runs in the middle of the tick, so removing the task here takes it away from the
    // agent that is still working on it. The second call must find nothing.
    manager_->AddDownloadUpdate({[&](IDownloadManager& m, const DownloadUpdateEventArgs& e) {
        removed = m.RemoveDownload(e.SerialId());
        EXPECT_FALSE(m.RemoveDownload(e.SerialId()));  // once
    }});
    const int first = manager_->AddDownload(PathOf("1.bin"), "http://x/1");
    const int second = manager_->AddDownload(PathOf("2.bin"), "http://x/2");
    Tick();
    ASSERT_EQ(1u, helper.Requests().size());
    helper.ChunkThenComplete("ab", 2);  // the completion comes in the same helper update as the bytes
    Tick();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(Of("success").empty());  // nothing more for it
    // Either download may have gone to the first helper, so the removed one is known only from its
    // event.
    const int gone = Of("update").at(0).serialId;
    EXPECT_FALSE(manager_->GetDownloadInfo(gone).IsValid());
    EXPECT_TRUE(manager_->GetDownloadInfo(gone == first ? second : first).IsValid());
    EXPECT_EQ(1, manager_->WorkingAgentCount());
    EXPECT_EQ(1, manager_->FreeAgentCount());
}

TEST_F(DownloadManagerTest, ShutdownDisposesEveryHelperAndDropsTheTasks) {
    FakeAgentHelper& helper = AddHelper();
    manager_->AddDownload(PathOf("1.bin"), "http://x/1");
    manager_->AddDownload(PathOf("2.bin"), "http://x/2");
    Tick();
    manager_->Shutdown();
    EXPECT_GE(helper.Disposes(), 1);
    EXPECT_EQ(0, manager_->TotalAgentCount());
    EXPECT_EQ(0, manager_->WaitingTaskCount());
    // The agents are gone too, so the manager answers as one that never had a helper.
    EXPECT_EQ("You must add download agent first.",
              ThrownText([&] { manager_->AddDownload(PathOf("3.bin"), "http://x/3"); }));
}

}  // namespace
}  // namespace QVFramework::Download
