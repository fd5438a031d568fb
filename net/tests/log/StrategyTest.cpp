/*
 * Checks the queues that hold reported records, one per strategy, until they are taken out.
 * Enqueue refuses a record once the cap is reached, EnqueueUncapped ignores the cap, and
 * TryDequeue takes the oldest first; the same rules are then checked with several threads
 * reporting at once.
 */
#include "net/log/Strategy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using QV::Log::LogSendStrategy;
using QV::Log::StrategyTable;

TEST(StrategyTest, PendingQueueDropsPastItsCapButNotTheDeviceRecord) {
    struct Case {
        LogSendStrategy strategy;
        const char* table;
        int cap;
    };
    const Case cases[] = {
        {LogSendStrategy::DeviceInit, "DeviceInit", 200},
        {LogSendStrategy::Send, "Send", 400},
        {LogSendStrategy::CacheSend, "CacheSend", 200},
        {LogSendStrategy::Flexible, "Flexible", 200},
    };
    StrategyTable strategies;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto& strategy = strategies[c.strategy];
        EXPECT_EQ(c.table, strategy.TableName());
        EXPECT_EQ(c.cap, strategy.MaxDbDataCount());
        for (int i = 0; i < c.cap; ++i) ASSERT_TRUE(strategy.Enqueue("r" + std::to_string(i)));
        EXPECT_FALSE(strategy.Enqueue("dropped"));
        strategy.EnqueueUncapped("device");
        EXPECT_EQ(c.cap + 1, strategy.PendingCount());

        std::string first, last;
        ASSERT_TRUE(strategy.TryDequeue(first));
        while (strategy.TryDequeue(last)) {
        }
        EXPECT_EQ("r0", first);
        EXPECT_EQ("device", last);
        EXPECT_EQ(0, strategy.PendingCount());
    }
    // Get takes a plain number and answers null outside 0 to 3, while a valid one gives the same
    // object as operator[].
    EXPECT_EQ(nullptr, strategies.Get(4));
    EXPECT_EQ(nullptr, strategies.Get(-1));
    EXPECT_EQ(&strategies[LogSendStrategy::CacheSend], strategies.Get(2));
}

TEST(StrategyTest, CapHoldsUnderConcurrentReports) {
    StrategyTable strategies;
    auto& send = strategies[LogSendStrategy::Send];
    std::atomic<int> accepted{0};
    std::vector<std::thread> reporters;
    for (int t = 0; t < 8; ++t) {
        reporters.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (send.Enqueue("record")) ++accepted;
            }
        });
    }
    std::string taken;
    int consumed = 0;
    for (int i = 0; i < 50; ++i) consumed += send.TryDequeue(taken) ? 1 : 0;  // the core thread draining
    for (auto& reporter : reporters) reporter.join();
    // Each accepted record was either taken or is still waiting. 800 are offered against a cap of
    // 400, so at least 400 get in whatever the timing, and at most 450, as the loop above takes no
    // more than 50.
    EXPECT_EQ(accepted.load(), consumed + send.PendingCount());
    EXPECT_LE(send.PendingCount(), 400);
    EXPECT_GE(accepted.load(), 400);
}

}  // namespace
