/*
 * Checks a growing ring queue for order, growth, release of its items and use from several
 * threads. A full ring grows on the next Enqueue, by 8 slots or by half its length, whichever is
 * larger in the cases here. TryDequeue never waits: on an empty queue it returns false at once,
 * and Drain relies on that to stop.
 */
#include "net/wire/WNetSafeQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using QV::WNet::WNetSafeQueue;

std::vector<int> Drain(WNetSafeQueue<int>& q) {
    std::vector<int> out;
    int item = 0;
    while (q.TryDequeue(item)) {
        out.push_back(item);
    }
    return out;
}

TEST(WNetSafeQueueTest, GrowsByEightAndKeepsOrder) {
    WNetSafeQueue<int> q(3);
    for (int i = 1; i <= 4; ++i) {
        q.Enqueue(i);
    }
    // The fourth item finds 3 slots full, and 3 + 8 = 11.
    EXPECT_EQ(11, q.Capacity());
    EXPECT_EQ(4, q.Count());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Drain(q));

    int untouched = 42;
    EXPECT_FALSE(q.TryDequeue(untouched));
    EXPECT_EQ(42, untouched);
}

TEST(WNetSafeQueueTest, GrowsInOrderWhenTheItemsWrap) {
    WNetSafeQueue<int> q(4);
    for (int i = 0; i < 3; ++i) {
        q.Enqueue(i);
    }
    std::vector<int> taken;
    for (int i = 0; i < 2; ++i) {
        int v = -1;
        EXPECT_TRUE(q.TryDequeue(v));
        taken.push_back(v);
    }
    EXPECT_EQ((std::vector<int>{0, 1}), taken);
    // One item is left at slot 2. Five more make six, which overflow the 4 slots while the
    // contents are wrapped, so growth must copy them out in queue order: 4 + 8 = 12.
    for (int i = 3; i < 8; ++i) {  // wraps past the end, then grows from a head of 2
        q.Enqueue(i);
    }
    EXPECT_EQ(12, q.Capacity());
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 7}), Drain(q));
}

TEST(WNetSafeQueueTest, LargeRingsGrowByHalfTheirLength) {
    WNetSafeQueue<int> q(16);
    for (int i = 0; i < 17; ++i) {
        q.Enqueue(i);
    }
    // From 16 both rules give 24. The next growth tells them apart: half of 24 is 12, giving 36,
    // where 8 would give 32.
    EXPECT_EQ(24, q.Capacity());
    for (int i = 17; i < 25; ++i) {
        q.Enqueue(i);
    }
    EXPECT_EQ(36, q.Capacity());
    EXPECT_EQ(25u, Drain(q).size());
}

TEST(WNetSafeQueueTest, ClearEmptiesAndKeepsTheLength) {
    WNetSafeQueue<std::shared_ptr<int>> q(2);
    auto item = std::make_shared<int>(1);
    for (int i = 0; i < 5; ++i) {
        q.Enqueue(item);
    }
    EXPECT_EQ(10, q.Capacity());
    q.Clear();
    EXPECT_EQ(0, q.Count());
    EXPECT_EQ(10, q.Capacity());
    // Only the local pointer is left, so Clear has reset the slots and not just the count.
    EXPECT_EQ(1, item.use_count());  // slots hold nothing alive

    q.Enqueue(item);
    std::shared_ptr<int> out;
    ASSERT_TRUE(q.TryDequeue(out));
    // The two owners are item and out; a copy left in the slot would make three.
    EXPECT_EQ(2, item.use_count());  // the taken slot was released
}

TEST(WNetSafeQueueTest, MovesOnlyTypes) {
    WNetSafeQueue<std::unique_ptr<int>> q(1);
    q.Enqueue(std::make_unique<int>(7));
    // The single slot is full, so this call also moves the first pointer into the larger ring.
    q.Enqueue(std::make_unique<int>(8));
    std::unique_ptr<int> out;
    ASSERT_TRUE(q.TryDequeue(out));
    EXPECT_EQ(7, *out);
}

TEST(WNetSafeQueueTest, FourProducersOneConsumerLoseAndRepeatNothing) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 250000;
    // Starts tiny so that the ring has to grow while the producers are running.
    WNetSafeQueue<int> q(2);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Gives each item a unique value from which its producer can be read: 500003 /
                // 250000 is 2, so it is item 3 of producer 2.
                q.Enqueue(p * kPerProducer + i);
            }
        });
    }
    std::vector<int> lastOf(kProducers, -1);
    std::vector<char> seen(kProducers * kPerProducer, 0);
    int received = 0;
    bool ordered = true;
    while (received < kProducers * kPerProducer) {
        int item = 0;
        if (!q.TryDequeue(item)) {
            std::this_thread::yield();
            continue;
        }
        // The range is checked before the value is used as an index into seen.
        ASSERT_GE(item, 0);
        ASSERT_LT(item, kProducers * kPerProducer);
        ASSERT_EQ(0, seen[static_cast<std::size_t>(item)]) << "repeated " << item;
        seen[static_cast<std::size_t>(item)] = 1;
        const int producer = item / kPerProducer;
        ordered = ordered && item > lastOf[static_cast<std::size_t>(producer)];
        lastOf[static_cast<std::size_t>(producer)] = item;
        ++received;
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_TRUE(ordered);  // each producer's items arrive in its order
    EXPECT_EQ(0, q.Count());
}

}  // namespace
