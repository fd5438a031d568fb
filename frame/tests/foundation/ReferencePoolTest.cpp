#include "frame/foundation/ReferencePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "frame/tests/foundation/StageworkMessageOf.h"

namespace QVFramework {
namespace {

struct Record : IReference {
    Record() { constructed.fetch_add(1); }
    ~Record() override { destroyed.fetch_add(1); }
    void Clear() override {
        ++clears;
        value = 0;
    }
    int clears = 0;  // not reset by Clear: counts how often the pool cleared this object
    int value = 0;
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
};

struct SpecialRecord : Record {};

// Reached through a virtual base: the pool cannot static_cast down to it.
struct SharedBaseRecord : virtual IReference {
    void Clear() override {}
};

struct AbstractRecord : IReference {};
struct NeedsArgument : IReference {
    explicit NeedsArgument(int) {}
    void Clear() override {}
};
struct NotPooled {};
// What the design checks at run time ("Reference type is not a non-abstract class type.", "Reference type
// '{0}' is invalid.") is a compile-time rule here.
static_assert(PooledReference<Record>);
static_assert(PooledReference<SharedBaseRecord>);
static_assert(!PooledReference<AbstractRecord>);
static_assert(!PooledReference<NeedsArgument>);
static_assert(!PooledReference<NotPooled>);
static_assert(!PooledReference<IReference>);

using test::StageworkMessageOf;

class ReferencePoolTest : public testing::Test {
  protected:
    void SetUp() override { ReferencePool::ClearAll(); }
    void TearDown() override {
        ReferencePool::SetEnableStrictCheck(false);
        ReferencePool::ClearAll();
    }
};

TEST_F(ReferencePoolTest, ReleasedObjectComesBackClearedOnce) {
    Record* first = ReferencePool::Acquire<Record>();
    Record* second = ReferencePool::Acquire<Record>();  // the pool is empty while first is out
    EXPECT_NE(first, second);
    EXPECT_EQ(0, first->clears);

    first->value = 5;
    ReferencePool::Release(first);
    Record* again = ReferencePool::Acquire<Record>();
    EXPECT_EQ(first, again);
    EXPECT_EQ(1, again->clears);
    EXPECT_EQ(0, again->value);
    ReferencePool::Release(again);
    ReferencePool::Release(second);
}

TEST_F(ReferencePoolTest, IdleObjectsComeBackOldestFirst) {
    Record* a = ReferencePool::Acquire<Record>();
    Record* b = ReferencePool::Acquire<Record>();
    ReferencePool::Release(a);
    ReferencePool::Release(b);
    EXPECT_EQ(a, ReferencePool::Acquire<Record>());
    EXPECT_EQ(b, ReferencePool::Acquire<Record>());
    ReferencePool::Release(a);
    ReferencePool::Release(b);
}

TEST_F(ReferencePoolTest, ReleaseOfNullThrows) {
    EXPECT_EQ("Reference is invalid.", StageworkMessageOf([] { ReferencePool::Release(nullptr); }));
}

TEST_F(ReferencePoolTest, ObjectsAreKeptByTheirRunTimeType) {
    Record* special = ReferencePool::Acquire<SpecialRecord>();
    ReferencePool::Release(special);  // released through its base type
    Record* plain = ReferencePool::Acquire<Record>();
    EXPECT_NE(special, plain);
    EXPECT_EQ(special, ReferencePool::Acquire<SpecialRecord>());

    IReference* shared = ReferencePool::Acquire<SharedBaseRecord>();
    ReferencePool::Release(shared);
    EXPECT_EQ(shared, static_cast<IReference*>(ReferencePool::Acquire<SharedBaseRecord>()));

    ReferencePool::Release(special);
    ReferencePool::Release(plain);
    ReferencePool::Release(shared);
}

TEST_F(ReferencePoolTest, ClearAllDeletesIdleObjectsAndLeavesUsedOnes) {
    Record* idle = ReferencePool::Acquire<Record>();
    Record* used = ReferencePool::Acquire<Record>();
    ReferencePool::Release(idle);
    const int destroyedBefore = Record::destroyed.load();

    ReferencePool::ClearAll();
    EXPECT_EQ(destroyedBefore + 1, Record::destroyed.load());

    const int constructedBefore = Record::constructed.load();
    Record* fresh = ReferencePool::Acquire<Record>();
    EXPECT_EQ(constructedBefore + 1, Record::constructed.load());

    // The object that was out during ClearAll goes back into the pool as usual.
    ReferencePool::Release(used);
    EXPECT_EQ(used, ReferencePool::Acquire<Record>());
    ReferencePool::Release(used);
    ReferencePool::Release(fresh);
}

TEST_F(ReferencePoolTest, DoubleReleaseGoesUnseenWithStrictCheckOff) {
    ASSERT_FALSE(ReferencePool::EnableStrictCheck());
    Record* record = ReferencePool::Acquire<Record>();
    ReferencePool::Release(record);
    ReferencePool::Release(record);
    // The misuse the strict check exists for: one object handed out twice.
    EXPECT_EQ(ReferencePool::Acquire<Record>(), ReferencePool::Acquire<Record>());
    ReferencePool::Release(record);
}

TEST_F(ReferencePoolTest, StrictCheckRefusesDoubleRelease) {
    ReferencePool::SetEnableStrictCheck(true);
    Record* record = ReferencePool::Acquire<Record>();
    ReferencePool::Release(record);
    EXPECT_EQ("The reference has been released.",
              StageworkMessageOf([&] { ReferencePool::Release(record); }));

    Record* first = ReferencePool::Acquire<Record>();
    Record* second = ReferencePool::Acquire<Record>();
    EXPECT_EQ(record, first);
    EXPECT_NE(first, second);
    ReferencePool::Release(first);
    ReferencePool::Release(second);
}

TEST_F(ReferencePoolTest, ReleaseOfManyActsAsSingleReleasesInOrder) {
    Record* a = ReferencePool::Acquire<Record>();
    Record* special = ReferencePool::Acquire<SpecialRecord>();  // another run-time type in the batch
    Record* b = ReferencePool::Acquire<Record>();
    a->value = 1;
    b->value = 2;
    std::vector<Record*> batch{a, special, b};
    ReferencePool::Release<Record>(batch);
    EXPECT_EQ(1, a->clears);
    EXPECT_EQ(1, special->clears);
    EXPECT_EQ(0, b->value);
    // Each went to the collection of its own type, oldest first.
    EXPECT_EQ(a, ReferencePool::Acquire<Record>());
    EXPECT_EQ(b, ReferencePool::Acquire<Record>());
    EXPECT_EQ(special, ReferencePool::Acquire<SpecialRecord>());

    // A null fails as a single release would, after the objects before it went back.
    std::vector<Record*> withNull{a, nullptr, b};
    EXPECT_EQ("Reference is invalid.", StageworkMessageOf([&] { ReferencePool::Release<Record>(withNull); }));
    EXPECT_EQ(a, ReferencePool::Acquire<Record>());
    Record* fresh = ReferencePool::Acquire<Record>();
    EXPECT_NE(b, fresh);  // b is still out: a new object

    ReferencePool::SetEnableStrictCheck(true);
    std::vector<Record*> twice{b, b};
    EXPECT_EQ("The reference has been released.",
              StageworkMessageOf([&] { ReferencePool::Release<Record>(twice); }));
    ReferencePool::Release(a);
    ReferencePool::Release(special);
    ReferencePool::Release(fresh);
}

struct FinalRecord final : Record {};

TEST_F(ReferencePoolTest, ReleaseOfClearedObjectsQueuesThemOldestFirstWithoutClearingAgain) {
    FinalRecord* idle = ReferencePool::Acquire<FinalRecord>();
    ReferencePool::Release(idle);  // already queued before the batch
    std::vector<FinalRecord*> batch;
    for (int i = 0; i < 200; ++i) batch.push_back(ReferencePool::Acquire<FinalRecord>());
    EXPECT_EQ(idle, batch.front());
    ReferencePool::Release<FinalRecord>(std::span<FinalRecord* const>(batch).first(1));
    ReferencePool::ReleaseCleared<FinalRecord>(std::span<FinalRecord* const>(batch).subspan(1));
    EXPECT_EQ(0, batch[1]->clears);  // not cleared by the pool

    // Taking most of the queue and adding one more keeps the order across the queue's compaction.
    for (size_t i = 0; i < 150; ++i) EXPECT_EQ(batch[i], ReferencePool::Acquire<FinalRecord>());
    ReferencePool::Release(batch.front());
    std::vector<FinalRecord*> rest(batch.begin() + 150, batch.end());
    rest.push_back(batch.front());
    for (FinalRecord* expected : rest) EXPECT_EQ(expected, ReferencePool::Acquire<FinalRecord>());

    // With strict checking on, each object takes the checked path and is cleared there.
    ReferencePool::SetEnableStrictCheck(true);
    ReferencePool::ReleaseCleared<FinalRecord>(std::span<FinalRecord* const>(batch));
    EXPECT_EQ(1, batch.back()->clears);
}

struct ThreadRecord : IReference {
    ThreadRecord() { constructed.fetch_add(1); }
    void Clear() override { owner = -1; }
    std::atomic<bool> inUse{false};
    int owner = -1;
    static inline std::atomic<int> constructed{0};
};

TEST_F(ReferencePoolTest, ThreadsNeitherLoseNorShareObjects) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    constexpr int kBatch = 4;
    const int constructedBefore = ThreadRecord::constructed.load();
    std::atomic<int> shared{0};
    std::atomic<int> wrongOwner{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ThreadRecord* held[kBatch];
            for (int round = 0; round < kRounds; ++round) {
                for (auto& record : held) {
                    record = ReferencePool::Acquire<ThreadRecord>();
                    if (record->inUse.exchange(true)) shared.fetch_add(1);
                    record->owner = t;
                }
                for (auto* record : held) {
                    if (record->owner != t) wrongOwner.fetch_add(1);
                    record->inUse.store(false);
                    ReferencePool::Release(record);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, shared.load());
    EXPECT_EQ(0, wrongOwner.load());

    // Every object made is idle again: taking that many back makes nothing new and gives distinct objects.
    const int made = ThreadRecord::constructed.load() - constructedBefore;
    EXPECT_LE(made, kThreads * kBatch);
    std::set<ThreadRecord*> back;
    for (int i = 0; i < made; ++i) back.insert(ReferencePool::Acquire<ThreadRecord>());
    EXPECT_EQ(made, ThreadRecord::constructed.load() - constructedBefore);
    EXPECT_EQ(static_cast<size_t>(made), back.size());
    for (auto* record : back) ReferencePool::Release(record);
}

}  // namespace
}  // namespace QVFramework
