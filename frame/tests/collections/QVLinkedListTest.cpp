/*
 * Checks a doubly linked list whose last node points back to its first, through its adds,
 * searches, removals and enumeration. Adds hand out node pointers, which the tests use to check
 * the links and as anchors for later inserts. Cleared nodes go back to a store that later adds
 * draw from before making new ones. A version number ties changes to enumeration: an enumerator
 * started before a change throws at its next step or reset.
 */
#include "frame/collections/QVLinkedList.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// Copies by walking the list from its first item, so it also shows that iteration over the circle
// ends after one round.
std::vector<std::string> Items(const QVLinkedList<std::string>& list) {
    return {list.begin(), list.end()};
}

TEST(QVLinkedListTest, AddsKeepTheListCircular) {
    QVLinkedList<std::string> list;
    QVNode<std::string>* a = list.AddLast("a");
    // A single node is its own neighbour on both sides; its links are never null.
    EXPECT_EQ(a, a->next);
    EXPECT_EQ(a, a->prev);
    QVNode<std::string>* b = list.AddLast("b");
    QVNode<std::string>* c = list.AddFirst("c");
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), Items(list));
    EXPECT_EQ(c, list.First());
    EXPECT_EQ(b, list.Last());
    EXPECT_EQ(c, b->next);
    EXPECT_EQ(b, c->prev);

    // Inserting after the last node must move the end of the list, and inserting before the first
    // node below must move its start. In a circle both are the same gap, so the head decides which
    // end grows.
    list.AddAfter(b, "x");
    EXPECT_EQ("x", list.LastItem());
    EXPECT_EQ(c, list.First());
    list.AddBefore(c, "y");
    list.AddBefore(a, "z");
    EXPECT_EQ((std::vector<std::string>{"y", "c", "z", "a", "b", "x"}), Items(list));
    EXPECT_EQ("y", list.FirstItem());
    EXPECT_EQ(6, list.Count());
    // Six adds raised the version by one each.
    EXPECT_EQ(6, list.Version());
    EXPECT_THROW(list.AddAfter(nullptr, "n"), std::invalid_argument);
}

TEST(QVLinkedListTest, FindsFromEitherEnd) {
    QVLinkedList<int> list;
    QVNode<int>* first = list.AddLast(1);
    list.AddLast(2);
    QVNode<int>* last = list.AddLast(1);
    EXPECT_EQ(first, list.Find(1));
    EXPECT_EQ(last, list.FindLast(1));
    EXPECT_EQ(nullptr, list.Find(9));
    EXPECT_FALSE(list.Contains(9));
}

TEST(QVLinkedListTest, RemovingTheOnlyItemEmptiesTheList) {
    QVLinkedList<std::string> list;
    list.AddLast("only");
    // Removing a value that is not there changes nothing and does not throw.
    list.Remove("absent");
    EXPECT_EQ(1, list.Count());
    list.Remove("only");
    EXPECT_EQ(nullptr, list.First());
    EXPECT_EQ(nullptr, list.Last());
    EXPECT_EQ(0, list.Count());
    // An empty list gives the default item, here an empty string, while First gives null.
    EXPECT_EQ("", list.FirstItem());
    EXPECT_TRUE(Items(list).empty());

    list.AddLast("h");
    list.AddLast("t");
    list.Remove("h");  // the head moves on
    EXPECT_EQ("t", list.FirstItem());
    EXPECT_EQ(list.First(), list.First()->next);
}

TEST(QVLinkedListTest, ClearReturnsNodesThatLaterAddsReuse) {
    QVLinkedList<int> list;
    const std::set<QVNode<int>*> nodes = {list.AddLast(1), list.AddLast(2), list.AddLast(3)};
    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.First());
    std::set<QVNode<int>*> reused;
    for (int i = 0; i < 3; ++i) reused.insert(list.AddLast(10 + i));
    // Sets are compared, so the nodes may come back in any order.
    EXPECT_EQ(nodes, reused);
    EXPECT_NE(nodes.count(list.AddLast(99)), 1u);  // the fourth is new
}

TEST(QVLinkedListTest, ChangingTheListDuringEnumerationThrowsAtTheNextStep) {
    QVLinkedList<int> list;
    list.AddLast(1);
    list.AddLast(2);
    std::vector<int> seen;
    try {
        for (int item : list) {
            seen.push_back(item);
            // The current item has been delivered already; the throw comes when the loop advances.
            // So 1 is seen, one 3 is added and 2 is never reached.
            list.AddLast(3);
        }
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ("foreach 不能修改结构", error.what());
    }
    EXPECT_EQ((std::vector<int>{1}), seen);

    // Started on the changed list, so it is valid until the removal below. Reset checks the
    // version too and cannot be used to revive an enumerator.
    auto enumerator = list.GetEnumerator();
    list.Remove(3);
    EXPECT_THROW(enumerator.Reset(), std::logic_error);
}

}  // namespace
