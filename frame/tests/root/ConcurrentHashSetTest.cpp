/*
 * Tests ConcurrentHashSet and the recursive reader-writer lock, mostly by provoking situations
 * that would hang if the lock were wrong. Blocking work runs on another thread and is awaited with
 * a generous bound. HookedHash lets a test run code or throw in the middle of a set operation,
 * while the set holds its lock.
 */
#include "frame/root/ConcurrentHashSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/root/detail/RecursiveReaderWriterLock.h"

namespace QVFramework {
namespace {

using namespace std::chrono_literals;

constexpr auto kHang = 60s;  // safety bound; a correct run never comes near it

// Runs a hook on every hash: from inside Add it runs while the write lock is held.
struct HookedHash {
    // Static because the set creates its own hasher, so a test has no instance to configure.
    static inline std::function<void(int)> hook;
    std::size_t operator()(int value) const {
        if (hook) hook(value);
        return std::hash<int>{}(value);
    }
};

class ConcurrentHashSetTest : public testing::Test {
  protected:
    // Hooks capture locals of the test by reference, so none may survive it.
    void TearDown() override { HookedHash::hook = nullptr; }
    ConcurrentHashSet<int, HookedHash> hooked;
};

TEST_F(ConcurrentHashSetTest, AddsRemovesAndReportsItsItems) {
    ConcurrentHashSet<std::string> set;
    EXPECT_TRUE(set.Add("a.bundle"));
    EXPECT_FALSE(set.Add("a.bundle"));
    EXPECT_TRUE(set.Add("b.bundle"));
    EXPECT_TRUE(set.Contains("a.bundle"));
    EXPECT_EQ(2, set.Count());
    EXPECT_TRUE(set.Remove("a.bundle"));
    EXPECT_FALSE(set.Remove("a.bundle"));
    EXPECT_FALSE(set.Contains("a.bundle"));
    set.Clear();
    EXPECT_EQ(0, set.Count());
    set.Dispose();
}

TEST_F(ConcurrentHashSetTest, AReadInsideAWriteOnOneThreadDoesNotDeadlock) {
    int seen = -1;
    // Count asks for the read lock on the thread that already holds the write lock in Add.
    HookedHash::hook = [&](int) { seen = hooked.Count(); };
    auto added = std::async(std::launch::async, [&] { return hooked.Add(5); });
    ASSERT_EQ(std::future_status::ready, added.wait_for(kHang));
    EXPECT_TRUE(added.get());
    EXPECT_EQ(0, seen);  // read before the insertion took effect
}

TEST_F(ConcurrentHashSetTest, AThrowReleasesTheLock) {
    HookedHash::hook = [](int value) {
        if (value == 13) throw std::runtime_error("bad hash");
    };
    EXPECT_TRUE(hooked.Add(2));  // an empty set finds without hashing
    EXPECT_THROW(hooked.Add(13), std::runtime_error);
    EXPECT_THROW(hooked.Contains(13), std::runtime_error);
    // Another thread gets both locks afterwards.
    auto other = std::async(std::launch::async, [&] { return hooked.Add(1) && hooked.Contains(1); });
    ASSERT_EQ(std::future_status::ready, other.wait_for(kHang));
    EXPECT_TRUE(other.get());
    // Only 2 and 1 are in: the failed Add left no trace of 13.
    EXPECT_EQ(2, hooked.Count());
}

TEST_F(ConcurrentHashSetTest, ThreadsAddingAndReadingAtOnceKeepEveryItem) {
    ConcurrentHashSet<int> set;
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 2000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            // The ranges do not overlap (writer 3 adds 6000 to 7999), so the final count must be
            // exactly 8000 and a lost insertion shows.
            for (int i = 0; i < kPerWriter; ++i) set.Add(w * kPerWriter + i);
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            // Readers look up writer 0's values while these are being added. Count is called
            // whenever the value is not there yet.
            for (int i = 0; i < kPerWriter; ++i) (void)(set.Contains(i) || set.Count() < 0);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(kWriters * kPerWriter, set.Count());
}

using Lock = detail::RecursiveReaderWriterLock;

TEST(RecursiveReaderWriterLockTest, AReaderTakesTheLockAgainWhileAWriterWaits) {
    Lock lock;
    lock.EnterReadLock();
    auto writer = std::async(std::launch::async, [&] {
        lock.EnterWriteLock();
        lock.ExitWriteLock();
    });
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    // Without waiting for the writer to queue up, the second read could be taken with no writer in
    // line and would prove nothing.
    while (lock.WaitingWriterCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(1, lock.WaitingWriterCount());
    // A new reader would wait behind the writer; this thread already reads, so it must not (a hang here).
    lock.EnterReadLock();
    lock.ExitReadLock();
    // The second exit matches the first enter, and only then can the writer proceed.
    lock.ExitReadLock();
    EXPECT_EQ(std::future_status::ready, writer.wait_for(kHang));
}

TEST(RecursiveReaderWriterLockTest, AWriterNestsWritesAndReadsAndMayNotUpgradeARead) {
    Lock lock;
    lock.EnterWriteLock();
    lock.EnterWriteLock();
    lock.EnterReadLock();
    lock.ExitReadLock();
    lock.ExitWriteLock();
    lock.ExitWriteLock();

    lock.EnterReadLock();
    // The refused upgrade leaves the read lock held, so it still has to be released below. The
    // writer on another thread then shows that the failed attempt left nothing locked.
    EXPECT_THROW(lock.EnterWriteLock(), std::logic_error);
    lock.ExitReadLock();
    auto other = std::async(std::launch::async, [&] {
        lock.EnterWriteLock();
        lock.ExitWriteLock();
    });
    EXPECT_EQ(std::future_status::ready, other.wait_for(kHang));
}

}  // namespace
}  // namespace QVFramework
