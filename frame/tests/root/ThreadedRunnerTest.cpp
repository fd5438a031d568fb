/*
 * Exercises background jobs and the parallel loop with real threads, using promises, condition
 * variables and atomics to force the overlaps under test instead of relying on sleeps. Jobs report
 * back through futures or counters that the test thread waits on, with a long time limit so that a
 * failure to run in parallel ends the wait instead of blocking for good. Most jobs capture the
 * test's locals by reference, so each test has to wait for its jobs before it leaves.
 */
#include "frame/root/ThreadedRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace QVFramework {
namespace {

using namespace std::chrono_literals;

constexpr auto kHang = 60s;  // safety bound; a correct run never comes near it

TEST(ThreadedRunnerTest, RunShortLivingReturnsAtOnceAndRunsTheJobOnAnotherThread) {
    auto release = std::make_shared<std::promise<void>>();
    // The job captures its own copy of this shared future, so its wait does not depend on the
    // test's local variable.
    std::shared_future<void> released = release->get_future().share();
    std::promise<std::string> result;
    std::future<std::string> done = result.get_future();
    std::thread::id jobThread;

    // The job waits for the caller, so the call can only have returned before the job ended.
    ThreadedRunner::RunShortLiving<std::string, std::shared_ptr<int>, long>(
        [&, released](std::string& text, std::shared_ptr<int>& number, long& count) {
            released.wait();
            // Written before set_value and read only after the future is ready. That pair orders
            // the two accesses, so a plain variable needs no lock.
            jobThread = std::this_thread::get_id();
            result.set_value(text + "/" + std::to_string(*number) + "/" + std::to_string(count));
        },
        "hash", std::make_shared<int>(7), 3L);
    release->set_value();
    ASSERT_EQ(std::future_status::ready, done.wait_for(kHang));
    EXPECT_EQ("hash/7/3", done.get());
    EXPECT_NE(std::this_thread::get_id(), jobThread);
}

TEST(ThreadedRunnerTest, AThrowingJobIsLoggedAsAnExceptionAndThePoolGoesOn) {
    engine::Log::SetConsoleEnabled(false);
    // The hook shares ownership of the promise, so it lives as long as the hook does.
    auto logged = std::make_shared<std::promise<void>>();
    const int hook = engine::Log::AddHook([logged](engine::LogType type, std::string_view text) {
        // A promise can be set only once, so the filter takes just this exact message and ignores
        // other log lines.
        if (type == engine::LogType::Exception && text == "[ThreadedRunner] disk full") logged->set_value();
    });
    ThreadedRunner::RunShortLiving<int, int, int>(
        [](int, int, int) { throw std::runtime_error("disk full"); }, 1, 2, 3);
    // The outcome is kept in a variable and checked only after the hook is removed and the console
    // is back on, so a timeout does not leave them changed.
    const bool wasLogged = logged->get_future().wait_for(kHang) == std::future_status::ready;
    engine::Log::RemoveHook(hook);
    engine::Log::SetConsoleEnabled(true);
    EXPECT_TRUE(wasLogged);

    std::promise<int> sum;
    std::future<int> done = sum.get_future();
    ThreadedRunner::RunShortLiving<int, int, int>([&](int a, int b, int c) { sum.set_value(a + b + c); }, 1,
                                                  2, 3);
    ASSERT_EQ(std::future_status::ready, done.wait_for(kHang));
    EXPECT_EQ(6, done.get());
}

TEST(ThreadedRunnerTest, JobsWaitingForEachOtherAllGetAThread) {
    // Blocking jobs (requests, file moves) must not starve the ones behind them: all of these run at once.
    constexpr int kJobs = 12;
    std::mutex mutex;
    std::condition_variable changed;
    // Both counters are guarded by the mutex, here and in every job.
    int arrived = 0;
    int met = 0;
    for (int i = 0; i < kJobs; ++i) {
        ThreadedRunner::RunShortLiving<int, int, int>(
            [&](int, int, int) {
                std::unique_lock lock(mutex);
                ++arrived;
                changed.notify_all();
                // Waiting gives up the mutex, so the next job can arrive. With fewer than 12
                // threads the count would stop short, and the waits would run into the time limit.
                if (changed.wait_for(lock, kHang, [&] { return arrived == kJobs; })) ++met;
                changed.notify_all();
            },
            0, 0, 0);
    }
    std::unique_lock lock(mutex);
    // Allows twice the limit, because a job may itself wait that long before it gives up.
    EXPECT_TRUE(changed.wait_for(lock, 2 * kHang, [&] { return met == kJobs; }));
}

TEST(ThreadedRunnerTest, ParallelForRunsEveryIndexOnceAndReturnsAfterTheLast) {
    // Covers the empty loop, a single call, a pair, and a count that does not divide evenly among
    // threads.
    for (const std::size_t count : {0u, 1u, 2u, 997u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> calls(count);
        ThreadedRunner::ParallelFor(count, [&](std::size_t i) { calls[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(1, calls[i].load()) << i;
    }
}

TEST(ThreadedRunnerTest, ParallelForSpreadsOverThreadsAlsoFromInsideAPoolJob) {
    // Index 0 and 1 wait for each other, so the loop can only end when two threads run it at once; run from a
    // pool job, as the content promotion does.
    std::promise<std::size_t> threads;
    std::future<std::size_t> done = threads.get_future();
    ThreadedRunner::RunShortLiving<int, int, int>(
        [&](int, int, int) {
            std::mutex mutex;
            std::condition_variable changed;
            int arrived = 0;
            std::vector<std::thread::id> ids(64);
            ThreadedRunner::ParallelFor(ids.size(), [&](std::size_t i) {
                // Each index writes only its own element, so the vector needs no lock.
                ids[i] = std::this_thread::get_id();
                if (i > 1) return;
                std::unique_lock lock(mutex);
                ++arrived;
                changed.notify_all();
                // A single thread would be stuck here in index 0 until the limit, with index 1 not
                // yet started.
                changed.wait_for(lock, kHang, [&] { return arrived == 2; });
            });
            // std::unique removes only neighbouring duplicates, so the ids are sorted first; what
            // remains is the number of distinct threads.
            std::sort(ids.begin(), ids.end());
            threads.set_value(static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin()));
        },
        0, 0, 0);
    ASSERT_EQ(std::future_status::ready, done.wait_for(2 * kHang));
    EXPECT_LE(2u, done.get());
}

TEST(ThreadedRunnerTest, ParallelForRethrowsTheFirstFailureAfterTheCallsUnderWayEnded) {
    std::atomic<int> running{0};
    std::atomic<int> overlapAfterReturn{0};
    try {
        ThreadedRunner::ParallelFor(
            10000,
            [&](std::size_t i) {
                running.fetch_add(1);
                if (i == 3) {
                    // The failing call takes itself off the count before it throws, so anything
                    // left over belongs to another call.
                    running.fetch_sub(1);
                    throw std::runtime_error("index 3");
                }
                running.fetch_sub(1);
            },
            4);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("index 3", e.what());
        // Read as soon as the exception arrives. A loop that rethrew while calls were still under
        // way could leave this above 0.
        overlapAfterReturn = running.load();
    }
    EXPECT_EQ(0, overlapAfterReturn.load()) << "a call was still running when the loop returned";
}

}  // namespace
}  // namespace QVFramework
