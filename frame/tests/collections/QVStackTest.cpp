/*
 * Checks a linked stack: the order of pushes and pops, what an empty stack gives, how items are
 * compared, and how nodes are recycled. Popped nodes are used again by later pushes, and
 * enumerators do not notice changes, so an enumerator can meet a new item in an old node. Misuse
 * of an empty stack is reported through the log and not by an exception, which is why each test
 * runs with a log capture.
 */
#include "frame/collections/QVStack.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Log.h"

namespace {

// Console output is off only while a test runs; the capture still receives the messages.
class QVStackTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    engine::LogCapture log;
};

TEST_F(QVStackTest, CollectionEndsWithItsLastElementOnTop) {
    QVStack<int> stack(std::vector<int>{4, 5, 6});
    EXPECT_EQ(3, stack.Count());
    EXPECT_EQ(6, stack.Peek());
    // Iteration runs from the top down, the reverse of the order in the collection, and removes
    // nothing.
    std::vector<int> walked(stack.begin(), stack.end());
    EXPECT_EQ((std::vector<int>{6, 5, 4}), walked);
    EXPECT_EQ(6, stack.Pop());
    EXPECT_EQ(5, stack.Pop());
    EXPECT_EQ(4, stack.Pop());
    EXPECT_EQ(0, stack.Count());
}

TEST_F(QVStackTest, EmptyPopAndPeekLogAndGiveTheDefault) {
    QVStack<std::string> stack;
    EXPECT_EQ("", stack.Pop());
    EXPECT_EQ("", stack.Peek());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "QVStack Can't Pop! Count : 0"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "QVStack Can't Peek! Count : 0"));
    // The failed calls must not have changed the count: one push gives 1, not 0.
    stack.Push("a");
    EXPECT_EQ(1, stack.Count());
    EXPECT_EQ("a", stack.Pop());
}

TEST_F(QVStackTest, ContainsNullLooksForANullItem) {
    auto a = std::make_shared<int>(1);
    QVStack<std::shared_ptr<int>> stack;
    stack.Push(a);
    EXPECT_FALSE(stack.Contains(nullptr));
    stack.Push(nullptr);
    stack.Push(std::make_shared<int>(2));
    EXPECT_TRUE(stack.Contains(nullptr));
    EXPECT_TRUE(stack.Contains(a));
    // Shared pointers compare by address, so an equal number in another object is no match.
    EXPECT_FALSE(stack.Contains(std::make_shared<int>(1)));  // another object

    // A comparison passed in replaces equality: 5 matches the stored 3 because both are odd, 4
    // does not.
    QVStack<int> byParity([](const int& x, const int& y) { return x % 2 == y % 2; });
    byParity.Push(3);
    EXPECT_TRUE(byParity.Contains(5));
    EXPECT_FALSE(byParity.Contains(4));
}

TEST_F(QVStackTest, EnumeratorHasNoModificationCheckAndNodesAreReused) {
    QVStack<int> stack;
    stack.Push(1);
    stack.Push(2);
    auto enumerator = stack.GetEnumerator();
    stack.Pop();
    stack.Push(3);  // takes the node 2 left
    ASSERT_TRUE(enumerator.MoveNext());
    EXPECT_EQ(3, enumerator.Current());  // the enumerator started on that node, which now holds 3
    // Goes back to the node it started on, which is the top again, so the walk gives 3, then 1,
    // then ends.
    enumerator.Reset();
    ASSERT_TRUE(enumerator.MoveNext());
    EXPECT_EQ(3, enumerator.Current());
    ASSERT_TRUE(enumerator.MoveNext());
    EXPECT_EQ(1, enumerator.Current());
    EXPECT_FALSE(enumerator.MoveNext());
}

}  // namespace
