/*
 * Exercises the linked list through its public calls: adding at each place, walking it both ways,
 * removing by node and by value, and copying out. Values turns a list into a vector, so a test can
 * compare the whole content at once. The node pointers that the adds return are kept and compared
 * later, because the list reuses removed nodes. Misuse is checked by message or by exception type.
 */
#include "frame/foundation/StageworkLinkedList.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/tests/foundation/StageworkMessageOf.h"

namespace QVFramework {
namespace {

template <typename T>
std::vector<T> Values(const StageworkLinkedList<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

using test::StageworkMessageOf;

TEST(StageworkLinkedListTest, AddsAtEveryPlaceAndLinksBothWays) {
    StageworkLinkedList<int> list;
    auto* two = list.AddLast(2);
    list.AddFirst(1);
    auto* four = list.AddAfter(two, 4);
    list.AddBefore(four, 3);
    list.Add(5);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Values(list));
    EXPECT_EQ(5, list.Count());
    EXPECT_EQ(1, list.First()->Value());
    EXPECT_EQ(nullptr, list.First()->Previous());
    EXPECT_EQ(nullptr, list.Last()->Next());

    std::vector<int> backwards;
    for (auto* node = list.Last(); node != nullptr; node = node->Previous())
        backwards.push_back(node->Value());
    EXPECT_EQ((std::vector<int>{5, 4, 3, 2, 1}), backwards);

    auto enumerator = list.GetEnumerator();
    std::vector<int> seen;
    while (enumerator.MoveNext()) seen.push_back(enumerator.Current());
    EXPECT_FALSE(enumerator.MoveNext());
    enumerator.Reset();
    ASSERT_TRUE(enumerator.MoveNext());
    EXPECT_EQ(1, enumerator.Current());
    EXPECT_EQ(Values(list), seen);
}

TEST(StageworkLinkedListTest, RemovedNodesServeLaterAddsOldestFirst) {
    StageworkLinkedList<int> list;
    auto* a = list.AddLast(1);
    auto* b = list.AddLast(2);
    auto* c = list.AddLast(3);
    // The nodes leave in the order b, c, a: by node, by value and from the front, so each way of
    // removing has to feed the same queue of spare nodes.
    list.Remove(b);
    EXPECT_TRUE(list.Remove(3));
    list.RemoveFirst();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, b->List());

    // The oldest spare goes first, whichever end the add is for: 7 goes into b, 8 into c and 9
    // into a.
    EXPECT_EQ(b, list.AddLast(7));
    EXPECT_EQ(c, list.AddFirst(8));
    EXPECT_EQ(a, list.AddLast(9));
    EXPECT_EQ((std::vector<int>{8, 7, 9}), Values(list));

    // Clear gives the nodes back in list order.
    list.Clear();
    EXPECT_EQ(nullptr, list.First());
    EXPECT_EQ(c, list.AddLast(1));
    EXPECT_EQ(b, list.AddLast(2));
    EXPECT_EQ(a, list.AddLast(3));
}

TEST(StageworkLinkedListTest, RemovalDropsTheValueAtOnce) {
    StageworkLinkedList<std::shared_ptr<int>> list;
    auto value = std::make_shared<int>(1);
    list.AddLast(value);
    list.AddLast(value);
    // One reference is the local variable and two are the copies in the nodes. A spare node that
    // kept its value would hold the count at 3 after RemoveFirst.
    EXPECT_EQ(3, value.use_count());
    list.RemoveFirst();
    EXPECT_EQ(2, value.use_count());
    list.Clear();
    EXPECT_EQ(1, value.use_count());
}

TEST(StageworkLinkedListTest, MisuseFails) {
    StageworkLinkedList<int> list;
    EXPECT_EQ("First is invalid.", StageworkMessageOf([&] { list.RemoveFirst(); }));
    EXPECT_FALSE(list.Remove(4));
    EXPECT_EQ("Linked list is invalid.",
              StageworkMessageOf([] { StageworkLinkedList<int>::Enumerator enumerator(nullptr); }));

    StageworkLinkedList<int> other;
    auto* foreign = other.AddLast(1);
    // The node belongs to other, so list has to refuse it before changing a link; the counts below
    // show both lists untouched.
    EXPECT_THROW(list.AddAfter(foreign, 2), std::invalid_argument);
    EXPECT_THROW(list.Remove(foreign), std::invalid_argument);
    EXPECT_EQ(1, other.Count());
    EXPECT_EQ(0, list.Count());
}

TEST(StageworkLinkedListTest, ContainsAndCopiesValues) {
    StageworkLinkedList<std::string> list;
    list.AddLast("x");
    list.AddLast("y");
    EXPECT_TRUE(list.Contains("y"));
    EXPECT_FALSE(list.Contains("z"));

    std::array<std::string, 3> out;
    list.CopyTo(out, 1);
    EXPECT_EQ((std::array<std::string, 3>{"", "x", "y"}), out);
    // Two values from index 2 would need four slots, and out has three.
    EXPECT_THROW(list.CopyTo(out, 2), std::out_of_range);
}

}  // namespace
}  // namespace QVFramework
