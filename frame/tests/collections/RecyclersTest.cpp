// QVQueue, ListPool, MultiKeyDictionary and the record recyclers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame/collections/DefautAllocation.h"
#include "frame/collections/ListPool.h"
#include "frame/collections/MultiKeyDictionary.h"
#include "frame/collections/QVQueue.h"
#include "frame/collections/StackAllocation.h"

namespace {

TEST(QVQueueTest, IsFirstInFirstOut) {
    QVQueue<std::string> queue;
    // An empty queue gives an empty optional, which a caller can tell apart from a queued empty
    // string.
    EXPECT_FALSE(queue.Dequeue().has_value());
    queue.Enqueue("a");
    queue.Enqueue("b");
    EXPECT_EQ("a", queue.Dequeue().value());
    // Added after one item has left, so the new item has to go behind b and not into the place of
    // a.
    queue.Enqueue("c");
    EXPECT_EQ(2, queue.Count());
    EXPECT_EQ("b", queue.Dequeue().value());
    EXPECT_EQ("c", queue.Dequeue().value());
    EXPECT_FALSE(queue.Dequeue().has_value());
    queue.Enqueue("d");
    queue.Enqueue("e");
    queue.Clear();
    EXPECT_EQ(0, queue.Count());
    EXPECT_FALSE(queue.Dequeue().has_value());
    // Adding after Clear shows that both ends were reset; a stale tail would lose this item.
    queue.Enqueue("f");
    EXPECT_EQ("f", queue.Dequeue().value());
}

TEST(ListPoolTest, GetGivesBackTheSameListEmptied) {
    std::unique_ptr<std::vector<int>> list = ListPool<int>::Get();
    list->assign({1, 2, 3});
    // Only for comparing; ownership moves into the pool with the next call.
    const std::vector<int>* address = list.get();
    ListPool<int>::Add(std::move(list));
    std::unique_ptr<std::vector<int>> again = ListPool<int>::Get();
    EXPECT_EQ(address, again.get());
    EXPECT_TRUE(again->empty());
    // The list at this address is still owned by the variable above, so a different address proves
    // that another list was made.
    EXPECT_NE(address, ListPool<int>::Get().get());  // the pool is empty now
    // Null is accepted without a crash.
    ListPool<int>::Add(nullptr);
}

TEST(MultiKeyDictionaryTest, IndexerMakesTheInnerMapContainsKeyDoesNot) {
    MultiKeyDictionary<std::string, int, std::string> dictionary;
    // Asked before the indexer is used, so the outer key is missing as well as the inner one.
    EXPECT_FALSE(dictionary.ContainsKey("absent", 1));
    // Reading through the indexer adds an empty inner map under the key; it does not fail for a
    // missing key.
    EXPECT_TRUE(dictionary["k"].empty());
    dictionary["k"][1] = "v";
    EXPECT_TRUE(dictionary.ContainsKey("k", 1));
    EXPECT_FALSE(dictionary.ContainsKey("k", 2));
}

struct Record {
    int value = 0;
};
struct Other {};

TEST(StackAllocationTest, NewTakesTheLastRecordOfAKeyAndDropsTheKey) {
    StackAllocation allocation(2, 500);
    // The key is chosen by the caller. This test uses the type's hash code, the later ones plain
    // numbers.
    const int key = RecordType::Of<Record>().HashCode();
    auto record = NewRecord<Record>(allocation, key);
    ASSERT_TRUE(record);
    // A mark that tells this record from a new one, whose value is 0.
    record->value = 7;
    ReleaseRecord(allocation, record, key);
    // The test still holds the released record, so equal pointers mean the same object and not a
    // reused address.
    EXPECT_EQ(record, NewRecord<Record>(allocation, key));
    const auto fresh = NewRecord<Record>(allocation, key);  // the key is gone: a new record
    EXPECT_NE(record, fresh);
    EXPECT_EQ(0, fresh->value);
}

TEST(StackAllocationTest, KeepsAtMostPoolSizeRecordsPerKey) {
    // Room for two records under each key.
    StackAllocation allocation(2, 0);
    std::vector<std::shared_ptr<Record>> records;
    for (int i = 0; i < 3; ++i) records.push_back(std::make_shared<Record>());
    // Releases records 0, 1 and 2 in that order under one key. The first two fill the pool and the
    // third finds no room.
    for (const auto& record : records) ReleaseRecord(allocation, record, 1);
    // Another key is not held back by the first one.
    const auto other = std::make_shared<Record>();
    ReleaseRecord(allocation, other, 2);
    EXPECT_EQ(other, NewRecord<Record>(allocation, 2));

    // The last record kept comes out first: 1, then 0. After that the key is empty and a new
    // record is made.
    EXPECT_EQ(records[1], NewRecord<Record>(allocation, 1));
    EXPECT_EQ(records[0], NewRecord<Record>(allocation, 1));
    const auto third = NewRecord<Record>(allocation, 1);
    EXPECT_NE(records[2], third);  // the third release was dropped
    EXPECT_NE(records[0], third);
}

TEST(StackAllocationTest, ZeroPoolSizeKeepsNothingAndARecordOfAnotherTypeIsNoMatch) {
    StackAllocation none(0, 3);
    const auto record = std::make_shared<Record>();
    ReleaseRecord(none, record, 1);
    // With no room at all the release keeps nothing, so the request makes a new record.
    EXPECT_NE(record, NewRecord<Record>(none, 1));

    StackAllocation allocation(2, 1);
    ReleaseRecord(allocation, std::make_shared<Other>(), 5);
    // The key holds a record of another type. The result is null and not a new record, so a caller
    // that mixes types under one key must expect null.
    EXPECT_EQ(nullptr, NewRecord<Record>(allocation, 5));
}

TEST(DefautAllocationTest, AlwaysMakesANewRecord) {
    DefautAllocation allocation;
    const auto record = NewRecord<Record>(allocation, 1);
    // Releasing has no effect on later requests here. The record is still held by the test, so the
    // new one cannot share its address.
    ReleaseRecord(allocation, record, 1);
    const auto next = NewRecord<Record>(allocation, 1);
    ASSERT_TRUE(next);
    EXPECT_NE(record, next);
}

}  // namespace
