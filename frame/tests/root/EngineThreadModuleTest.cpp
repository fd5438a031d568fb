#include "frame/root/EngineThreadModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "frame/tests/root/AllocationProbe.h"

namespace QVFramework {
namespace {

using namespace std::chrono_literals;

// A safety bound for waits on other threads; a correct run never comes near it.
constexpr auto kHang = 60s;  // safety bound; a correct run never comes near it

void Drain(EngineThreadModule& module) {
    module.Update(0.02f, 0.02f);
}

TEST(EngineThreadModuleTest, RunOnMainThreadRunsAtOnceOnTheOwnerAndAtTheNextDrainElsewhere) {
    EngineThreadModule module;
    std::vector<int> ran;
    module.RunOnMainThread([&] { ran.push_back(1); });
    EXPECT_EQ(std::vector<int>{1}, ran);

    std::thread other([&] { module.RunOnMainThread([&] { ran.push_back(2); }); });
    other.join();
    EXPECT_EQ(std::vector<int>{1}, ran);
    Drain(module);
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

TEST(EngineThreadModuleTest, RunOnNextFrameWaitsForTheNextDrainAlsoOnTheOwner) {
    EngineThreadModule module;
    int ran = 0;
    module.RunOnNextFrame([&] { ++ran; });
    module.RunOnNextFrame({});
    module.RunOnMainThread({});
    EXPECT_EQ(0, ran);
    Drain(module);
    EXPECT_EQ(1, ran);
    Drain(module);
    EXPECT_EQ(1, ran);
}

TEST(EngineThreadModuleTest, AModuleForAnotherThreadQueuesEvenFromThisOne) {
    std::thread owner([] {});
    EngineThreadModule module(owner.get_id());
    owner.join();
    int ran = 0;
    module.RunOnMainThread([&] { ++ran; });
    EXPECT_EQ(0, ran);
    Drain(module);
    EXPECT_EQ(1, ran);
}

TEST(EngineThreadModuleTest, ActionsQueuedDuringADrainWaitForTheNextOne) {
    EngineThreadModule module;
    std::vector<int> ran;
    module.RunOnNextFrame([&] {
        ran.push_back(1);
        module.RunOnNextFrame([&] { ran.push_back(3); });
    });
    module.RunOnNextFrame([&] { ran.push_back(2); });
    Drain(module);
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
    Drain(module);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
}

TEST(EngineThreadModuleTest, ActionsFromThreeThreadsRunInTheOrderTheyWereQueued) {
    EngineThreadModule module;
    constexpr int kPerThread = 2000;
    // Tickets are taken in the same critical section as the queueing, so their order is the lock's order.
    std::mutex ticketMutex;
    int nextTicket = 0;
    std::vector<int> ran;
    auto produce = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            const std::lock_guard lock(ticketMutex);
            const int ticket = nextTicket++;
            module.RunOnNextFrame([&ran, ticket] { ran.push_back(ticket); });
        }
    };
    std::thread a(produce), b(produce), c(produce);
    // Draining while they produce: every batch keeps the order, and nothing is lost between batches.
    while (ran.size() < 3u * kPerThread) Drain(module);
    a.join();
    b.join();
    c.join();
    ASSERT_EQ(3u * kPerThread, ran.size());
    for (int i = 0; i < 3 * kPerThread; ++i) ASSERT_EQ(i, ran[i]);
}

TEST(EngineThreadModuleTest, AThrowingActionIsLoggedAndTheRestStillRun) {
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture log;
    EngineThreadModule module;
    std::vector<int> ran;
    module.RunOnNextFrame([&] { ran.push_back(1); });
    module.RunOnNextFrame([] { throw std::runtime_error("lost reply"); });
    module.RunOnNextFrame([] { throw 7; });
    module.RunOnNextFrame([&] { ran.push_back(4); });
    Drain(module);
    EXPECT_EQ((std::vector<int>{1, 4}), ran);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "[EngineThreadModule] lost reply"));
    EXPECT_EQ(2u, log.Count(engine::LogType::Exception));
    engine::Log::SetConsoleEnabled(true);
}

TEST(EngineThreadModuleTest, AnEmptyDrainAllocatesNothingAndTakesNoLock) {
    EngineThreadModule module;
    // Warm up: a batch run and its storage kept for reuse.
    module.RunOnNextFrame([] {});
    Drain(module);
    {
        const test::AllocationCount allocations;
        for (int i = 0; i < 1000; ++i) Drain(module);
        EXPECT_EQ(0u, allocations.Count());
    }

    // A producer stopped inside the queue's lock (in the list's first growth, which the drain's swap left
    // without storage): a drain that took the lock could not return.
    test::AllocationStop::Reset();
    EngineThreadModule fresh;
    bool ran = false;
    std::thread producer([&] {
        EngineThreadModule::Action action = [&ran] { ran = true; };
        test::AllocationStop::ArmThisThread();
        fresh.RunOnNextFrame(std::move(action));
    });
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!test::AllocationStop::Reached() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(test::AllocationStop::Reached());
    auto drained = std::async(std::launch::async, [&] {
        const test::AllocationCount allocations;
        Drain(fresh);
        return allocations.Count();
    });
    const bool returned = drained.wait_for(kHang) == std::future_status::ready;
    test::AllocationStop::Resume();
    producer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(0u, drained.get());
    EXPECT_FALSE(ran);
    Drain(fresh);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace QVFramework
