#include "frame/root/ThreadedRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/Log.h"

namespace QVFramework {
namespace {

using namespace std::chrono_literals;

constexpr auto kHang = 60s;  // safety bound; a correct run never comes near it

TEST(ThreadedRunnerTest, RunShortLivingReturnsAtOnceAndRunsTheJobOnAnotherThread) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::promise<std::string> result;
    std::future<std::string> done = result.get_future();
    std::thread::id jobThread;

    // The job waits for the caller, so the call can only have returned before the job ended.
    ThreadedRunner::RunShortLiving<std::string, std::shared_ptr<int>, long>(
        [&, released](std::string& text, std::shared_ptr<int>& number, long& count) {
            released.wait();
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
    auto logged = std::make_shared<std::promise<void>>();
    const int hook = engine::Log::AddHook([logged](engine::LogType type, std::string_view text) {
        if (type == engine::LogType::Exception && text == "[ThreadedRunner] disk full") logged->set_value();
    });
    ThreadedRunner::RunShortLiving<int, int, int>(
        [](int, int, int) { throw std::runtime_error("disk full"); }, 1, 2, 3);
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
    int arrived = 0;
    int met = 0;
    for (int i = 0; i < kJobs; ++i) {
        ThreadedRunner::RunShortLiving<int, int, int>(
            [&](int, int, int) {
                std::unique_lock lock(mutex);
                ++arrived;
                changed.notify_all();
                if (changed.wait_for(lock, kHang, [&] { return arrived == kJobs; })) ++met;
                changed.notify_all();
            },
            0, 0, 0);
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 2 * kHang, [&] { return met == kJobs; }));
}

}  // namespace
}  // namespace QVFramework
