// The manager called from the main thread while a worker ticks it; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/manager/DownloadManager.h"
#include "download/tests/manager/FakeAgentHelper.h"
#include "engine/core/Log.h"
#include "frame/root/EngineThreadModule.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

using test::FakeAgentHelper;
using namespace std::chrono_literals;

// Ticks the manager every 2 ms, as the resource-manager worker does, until destroyed.
class Worker {
  public:
    // Each tick reports 2 ms as elapsed whatever the real time was, so the manager's timers follow
    // the number of ticks and not the clock.
    explicit Worker(DownloadManager& manager)
        : thread_([this, &manager] {
              while (!stop_.load()) {
                  manager.ThreadUpdate(0.002f, 0.002f);
                  ticks_.fetch_add(1);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    // Once this returns no tick is running or will run, so the tests can check final counts after
    // the worker's scope ends.
    ~Worker() {
        stop_.store(true);
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    int Ticks() const { return ticks_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> ticks_{0};
    // Must stay the last member: the thread starts during construction and uses stop_ and ticks_
    // at once, so both have to be initialised before it.
    std::thread thread_;
};

class DownloadManagerThreadTest : public testing::Test {
  protected:
    // The console setting is global, so TearDown switches it back on for other tests.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // The returned pointers are only borrowed, since ownership moves to the manager. The answer is
    // set before the hand-over, while no other thread can reach the helper.
    std::vector<FakeAgentHelper*> AddHelpers(int count, const std::string& answer) {
        std::vector<FakeAgentHelper*> helpers;
        for (int i = 0; i < count; ++i) {
            auto helper = std::make_unique<FakeAgentHelper>();
            helper->AnswerEveryRequest(answer);
            helpers.push_back(helper.get());
            manager_.AddDownloadAgentHelper(std::move(helper));
        }
        return helpers;
    }
    std::string PathOf(int i) const { return (folder_.Path() / ("f" + std::to_string(i))).string(); }

    // Declared before the manager so that it is destroyed after it, when the manager no longer
    // uses files in the folder.
    testsupport::TempFolder folder_;
    DownloadManager manager_;
};

TEST_F(DownloadManagerThreadTest, TasksComeAndGoWhileAWorkerTicksAndEverySerialIsUnique) {
    AddHelpers(4, "payload");
    // Counts successes and failures alike. It is atomic because the handlers run on the worker
    // while the main thread polls it.
    std::atomic<int> finished{0};
    manager_.AddDownloadSuccess(
        {[&](IDownloadManager&, const DownloadSuccessEventArgs&) { finished.fetch_add(1); }});
    manager_.AddDownloadFailure(
        {[&](IDownloadManager&, const DownloadFailureEventArgs&) { finished.fetch_add(1); }});
    std::vector<int> mine;
    std::vector<int> theirs;
    {
        const Worker worker(manager_);
        // Only this thread touches theirs until the join, so the vector needs no lock. Its files,
        // f100 to f115, are kept apart from the main thread's f0 to f63.
        std::thread other([&] {
            for (int i = 0; i < 2000; ++i)
                theirs.push_back(manager_.AddDownload(PathOf(100 + i % 16), "http://x/other", "other"));
        });
        for (int i = 0; i < 10000; ++i) {
            mine.push_back(manager_.AddDownload(PathOf(i % 64), "http://x/" + std::to_string(i)));
            // On each odd i the download added just before this one is removed, so half of the
            // 10000 are taken back while waiting, running or already done.
            if (i % 2 == 1) manager_.RemoveDownload(mine[mine.size() - 2]);
            if (i % 1000 == 999) manager_.RemoveDownloads("other");
            (void)manager_.WaitingTaskCount();
            (void)manager_.CurrentSpeed();
        }
        other.join();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Most tasks may be removed before they finish, so the test waits for a single result and
        // gives up after a minute.
        while (finished.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        manager_.RemoveAllDownloads();
    }
    EXPECT_GT(finished.load(), 0);
    std::set<int> serials(mine.begin(), mine.end());
    serials.insert(theirs.begin(), theirs.end());
    // A set drops duplicates, so equal sizes mean that no serial was given out twice across the
    // two threads.
    EXPECT_EQ(mine.size() + theirs.size(), serials.size());
    EXPECT_EQ(0, manager_.WaitingTaskCount());
    EXPECT_EQ(0, manager_.WorkingAgentCount());
    EXPECT_EQ(4, manager_.FreeAgentCount());
}

TEST_F(DownloadManagerThreadTest, CountsAndSpeedAreReadWhileATickIsBusy) {
    AddHelpers(1, "");
    std::mutex mutex;
    std::condition_variable changed;
    bool inTick = false;
    bool released = false;
    bool timedOut = false;
    // Holds the worker inside a tick until the test releases it. The wait gives up after 30
    // seconds, so if one of the reads below did block on the manager's lock, the test would fail
    // through timedOut instead of hanging.
    manager_.AddDownloadStart({[&](IDownloadManager&, const DownloadStartEventArgs&) {
        std::unique_lock lock(mutex);
        inTick = true;
        changed.notify_all();
        timedOut = !changed.wait_for(lock, 30s, [&] { return released; });
    }});
    manager_.AddDownload(PathOf(1), "http://x/1");
    manager_.AddDownload(PathOf(2), "http://x/2");
    const Worker worker(manager_);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return inTick; }));
    }
    // The worker holds the manager's lock in the handler: these must not wait for it.
    EXPECT_EQ(2, manager_.WaitingTaskCount());  // as published before the tick
    // The running tick has already taken the first task, yet the counts still show the state
    // before it: two waiting, one free, none working.
    EXPECT_EQ(1, manager_.FreeAgentCount());
    EXPECT_EQ(0, manager_.WorkingAgentCount());
    EXPECT_EQ(0.0f, manager_.CurrentSpeed());
    EXPECT_FALSE(manager_.Paused());
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // New counts appear only when the tick has ended. The single agent keeps the first task, so
    // the second goes on waiting and the count settles at 1.
    while (manager_.WaitingTaskCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(1, manager_.WaitingTaskCount());
    EXPECT_EQ(1, manager_.WorkingAgentCount());
    // timedOut is written by the worker under this mutex. The lock is declared after the worker,
    // so it is released before the worker is joined.
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(timedOut);
}

TEST_F(DownloadManagerThreadTest, CompletionsPostedToTheMainThreadRunThereWhileTheWorkerTicks) {
    AddHelpers(2, "");
    // Created on the test's thread, which also has to pump it: the completions wait here until
    // Update is called below.
    EngineThreadModule mainThread;
    std::atomic<int> succeeded{0};
    std::atomic<bool> onMain{true};
    const auto mainId = std::this_thread::get_id();
    manager_.AddDownloadSuccess({[&](IDownloadManager&, const DownloadSuccessEventArgs&) {
        if (std::this_thread::get_id() != mainId) onMain.store(false);
        succeeded.fetch_add(1);
    }});
    constexpr int kFiles = 50;
    for (int i = 0; i < kFiles; ++i) {
        // Four bytes on disk against a total length of 4, so each file is complete from the start
        // and its completion takes the path through the queue.
        folder_.Write("f" + std::to_string(i) + ".download", "done");
        auto info = std::make_shared<DownloadInfo>();
        info->SetTotalLength(4);
        manager_.AddDownload(PathOf(i), "http://x/f", "", 0, std::any(), &mainThread, info);
    }
    const Worker worker(manager_);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (succeeded.load() < kFiles && std::chrono::steady_clock::now() < deadline) {
        mainThread.Update(0, 0);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(kFiles, succeeded.load());
    EXPECT_TRUE(onMain.load());
    // The names without ".download" exist, so each partial was also renamed and not merely
    // reported as done.
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(std::filesystem::exists(PathOf(i)));
}

}  // namespace
}  // namespace QVFramework::Download
