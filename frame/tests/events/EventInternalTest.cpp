/*
 * Registers, dispatches to and removes listeners by name on an EventInternal bus, and compares
 * what they wrote into a shared journal with the expected order and arguments. The fixture wraps
 * its listener methods once as delegates, so the same value can be added, found again by equality
 * and removed. A name takes the parameter shape of its first listener; adding, removing or
 * dispatching with another shape ends in an EventException whose full text is compared. The last
 * two tests do without the fixture: one reads the type names used in those messages, the other
 * goes through the static EventDispatcher and has to take its own listeners off again.
 */
#include "frame/events/EventInternal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/events/EventDelegate.h"
#include "frame/events/EventDispatcher.h"
#include "frame/events/EventException.h"

namespace QVFramework {
namespace {

using OneString = StageworkAction<const std::string&>;
using TwoStrings = StageworkAction<const std::string&, const std::string&>;

// Catches EventException only, so an exception of another type escapes and fails the test. The
// fallback text equals none of the expected messages, which turns a call that did not throw into
// an ordinary mismatch.
template <typename F>
std::string EventMessageOf(F&& f) {
    try {
        f();
    } catch (const EventException& e) {
        return e.what();
    }
    return "(no EventException)";
}

// Listeners that write what they saw into one journal; equal listeners are the same member of the same
// fixture, as a handler list compares them.
class EventInternalTest : public testing::Test {
  protected:
    void First(const std::string& arg) { journal.push_back("first:" + arg); }
    void Second(const std::string& arg) { journal.push_back("second:" + arg); }
    void Third(const std::string& arg) { journal.push_back("third:" + arg); }
    void Pair(const std::string& a, const std::string& b) { journal.push_back("pair:" + a + "," + b); }
    void Plain() { journal.push_back("plain"); }

    // These delegates hold this fixture as their target, so they must not be called after it is
    // gone.
    OneString first{this, &EventInternalTest::First};
    OneString second{this, &EventInternalTest::Second};
    OneString third{this, &EventInternalTest::Third};
    TwoStrings pair{this, &EventInternalTest::Pair};
    StageworkAction<> plain{this, &EventInternalTest::Plain};

    // The bus belongs to the fixture, and gtest builds a new fixture for each test, so names and
    // journal entries do not carry over from one test to another.
    EventInternal bus;
    std::vector<std::string> journal;
};

TEST_F(EventInternalTest, NamesWithoutListenersDispatchAndRemoveNothing) {
    // An unknown name has no stored shape to compare with, so one argument and two arguments both
    // pass without an exception.
    bus.TriggerEvent<std::string>("nobody", "x");
    bus.TriggerEvent<std::string, std::string>("nobody", "x", "y");
    bus.UnRegEventListener<std::string>("nobody", first);
    bus.RegEventListener<std::string>("empty", OneString());  // an empty handler makes no entry
    EXPECT_FALSE(bus.ContainsEvent("nobody"));
    EXPECT_FALSE(bus.ContainsEvent("empty"));
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventInternalTest, ListenersRunInRegistrationOrderAndOncePerAddition) {
    bus.RegEventListener<std::string>("news", first);
    bus.RegEventListener<std::string>("news", second);
    // The repeated listener is neither merged nor refused: the list becomes first, second, first,
    // and one dispatch of "a" makes three journal entries.
    bus.RegEventListener<std::string>("news", first);
    bus.TriggerEvent<std::string>("news", "a");
    EXPECT_EQ((std::vector<std::string>{"first:a", "second:a", "first:a"}), journal);
    EXPECT_FALSE(bus.ContainsEvent("News"));  // names compare byte by byte
}

TEST_F(EventInternalTest, AddingAnotherShapeThrowsShortNamesAndKeepsTheListeners) {
    struct Case {
        const char* stored;
        const char* adding;
        const char* message;
    };
    // The stored shape doubles as the event name. In the first row the name "pair" holds a
    // two-string listener and gets a one-string listener, so the message reports Action`2 as
    // current and Action`1 as the type being added.
    const Case cases[] = {
        {"pair", "one",
         "Try to add not correct event pair. Current type is Action`2, adding type is Action`1"},
        {"one", "plain", "Try to add not correct event one. Current type is Action`1, adding type is Action"},
        {"plain", "pair",
         "Try to add not correct event plain. Current type is Action, adding type is Action`2"},
    };
    bus.RegEventListener("pair", EventDelegate(pair));
    bus.RegEventListener<std::string>("one", first);
    bus.RegEventListener("plain", plain);
    // Each shape needs its own call form because the parameter types are fixed at compile time;
    // the word picks the branch, and one branch runs per call.
    auto add = [&](const std::string& name, const std::string& shape) {
        if (shape == "one") bus.RegEventListener<std::string>(name, second);
        if (shape == "plain") bus.RegEventListener(name, plain);
        if (shape == "pair") bus.RegEventListener(name, EventDelegate(pair));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.message, EventMessageOf([&] { add(c.stored, c.adding); }));
    }
    // A refused addition must leave no trace: "pair" still takes two strings, and "one" answers
    // with first alone, not with the second listener that the loop tried to add.
    bus.TriggerEvent<std::string, std::string>("pair", "a", "b");
    bus.TriggerEvent<std::string>("one", "c");
    EXPECT_EQ((std::vector<std::string>{"pair:a,b", "first:c"}), journal);
}

TEST_F(EventInternalTest, RemovingWithAnotherShapeThrowsFullNamesAndKeepsTheListeners) {
    bus.RegEventListener("pair", EventDelegate(pair));
    bus.RegEventListener<std::string>("one", first);
    // Here the types appear with their parameter lists, such as System.Action`1[System.String],
    // where a refused addition gives only Action`1. The stored type comes first, then the one
    // passed in.
    EXPECT_EQ(
        "Remove listener pair\" failed, Current type is System.Action`2[System.String,System.String], adding "
        "type "
        "is System.Action`1[System.String].",
        EventMessageOf([&] { bus.UnRegEventListener<std::string>("pair", first); }));
    EXPECT_EQ(
        "Remove listener one\" failed, Current type is System.Action`1[System.String], adding type is "
        "System.Action.",
        EventMessageOf([&] { bus.UnRegEventListener("one", plain); }));
    bus.TriggerEvent<std::string, std::string>("pair", "a", "b");
    bus.TriggerEvent<std::string>("one", "c");
    EXPECT_EQ((std::vector<std::string>{"pair:a,b", "first:c"}), journal);
}

TEST_F(EventInternalTest, RemovalTakesTheLastOccurrenceAndTheLastRemovalTheEntry) {
    bus.RegEventListener<std::string>("news", first);
    bus.RegEventListener<std::string>("news", second);
    bus.RegEventListener<std::string>("news", first);
    // The search runs from the end, so first, second, first becomes first, second. Taking the
    // earliest match would leave second, first and swap the two journal entries.
    bus.UnRegEventListener<std::string>("news", first);
    bus.UnRegEventListener<std::string>("news", third);  // not there: nothing changes
    bus.TriggerEvent<std::string>("news", "a");
    EXPECT_EQ((std::vector<std::string>{"first:a", "second:a"}), journal);

    // Only second is left now, so the name is still known; the entry goes with that final listener
    // and not before.
    bus.UnRegEventListener<std::string>("news", first);
    EXPECT_TRUE(bus.ContainsEvent("news"));
    bus.UnRegEventListener<std::string>("news", second);
    EXPECT_FALSE(bus.ContainsEvent("news"));

    bus.RegEventListener("bell", plain);
    bus.UnRegEventListener("bell", plain);
    EXPECT_FALSE(bus.ContainsEvent("bell"));
}

TEST_F(EventInternalTest, ChangesDuringADispatchTakeEffectFromTheNext) {
    bool changed = false;
    // The flag limits the changes to the first call. Without it the dispatch of "b" would append
    // third once more.
    OneString changer([&](const std::string& arg) {
        journal.push_back("changer:" + arg);
        if (changed) return;
        changed = true;
        bus.UnRegEventListener<std::string>("news", second);
        bus.RegEventListener<std::string>("news", third);
    });
    bus.RegEventListener<std::string>("news", changer);
    bus.RegEventListener<std::string>("news", second);
    // The dispatch of "a" works on the list as it stood at entry, so second still runs although it
    // was just removed, and third waits. The dispatch of "b" then finds changer and third.
    bus.TriggerEvent<std::string>("news", "a");
    bus.TriggerEvent<std::string>("news", "b");
    EXPECT_EQ((std::vector<std::string>{"changer:a", "second:a", "changer:b", "third:b"}), journal);
}

TEST_F(EventInternalTest, ADispatchThatEmptiesItsNameStillRunsItsSnapshot) {
    // Declared empty and assigned afterwards, so that the lambda can capture the variable by
    // reference and hand the finished delegate to the removal. A capture by value would hold the
    // empty one.
    OneString leaver;
    leaver = OneString([&](const std::string& arg) {
        journal.push_back("leaver:" + arg);
        bus.UnRegEventListener<std::string>("news", first);
        bus.UnRegEventListener<std::string>("news", leaver);  // the bus's copy is equal to it
    });
    bus.RegEventListener<std::string>("news", leaver);
    bus.RegEventListener<std::string>("news", first);
    bus.TriggerEvent<std::string>("news", "a");
    // Both removals happened while "a" was being delivered, so the name is already gone here, and
    // the dispatch of "b" reaches nobody without throwing.
    EXPECT_FALSE(bus.ContainsEvent("news"));
    bus.TriggerEvent<std::string>("news", "b");
    EXPECT_EQ((std::vector<std::string>{"leaver:a", "first:a"}), journal);
}

TEST_F(EventInternalTest, DispatchOfAnotherShapeThrowsBeforeAnyListenerRuns) {
    // Two listeners under one name make the check cover a real list; the journal must stay empty,
    // so not even the first of them may run.
    bus.RegEventListener("pair", EventDelegate(pair));
    bus.RegEventListener("pair", EventDelegate(pair));
    bus.RegEventListener<std::string>("one", first);
    EXPECT_EQ("TriggerEvent pair error: types of parameters are not match.",
              EventMessageOf([&] { bus.TriggerEvent<std::string>("pair", "a"); }));
    EXPECT_EQ("TriggerEvent one error: types of parameters are not match.",
              EventMessageOf([&] { bus.TriggerEvent<std::string, std::string>("one", "a", "b"); }));
    // One int has the same parameter count as one string and is still refused: the types are
    // compared, not just their number.
    EXPECT_EQ("TriggerEvent one error: types of parameters are not match.",
              EventMessageOf([&] { bus.TriggerEvent<int>("one", 7); }));
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventInternalTest, AThrowingListenerStopsTheDispatchWithItsText) {
    // The thrower is placed between two recording listeners, so the journal shows that the one
    // before it ran and the one after it did not.
    OneString thrower([](const std::string&) { throw std::runtime_error("boom"); });
    // A listener that throws EventException itself is treated like one that throws a standard
    // exception: its text ends up inside the dispatch message and does not replace it.
    TwoStrings pairThrower([](const std::string&, const std::string&) { throw EventException("inner"); });
    bus.RegEventListener<std::string>("news", first);
    bus.RegEventListener<std::string>("news", thrower);
    bus.RegEventListener<std::string>("news", second);
    bus.RegEventListener("pair", EventDelegate(pair));
    bus.RegEventListener("pair", EventDelegate(pairThrower));
    bus.RegEventListener("pair", EventDelegate(pair));

    // The message joins the listener's text with the arguments, labelled T and U in order. The
    // argument is inserted as it is, so the quotes of the JSON text stay unescaped.
    EXPECT_EQ("TriggerEvent<T> ex->boom,T->{\"id\":1}",
              EventMessageOf([&] { bus.TriggerEvent<std::string>("news", "{\"id\":1}"); }));
    EXPECT_EQ("TriggerEvent<T> ex->inner,T->a,U->b",
              EventMessageOf([&] { bus.TriggerEvent<std::string, std::string>("pair", "a", "b"); }));
    EXPECT_EQ((std::vector<std::string>{"first:{\"id\":1}", "pair:a,b"}), journal);
}

TEST(DelegateTypeTest, NamesFollowTheListenerShape) {
    struct Case {
        const DelegateType& type;
        const char* name;
        const char* fullName;
    };
    // Const and reference are left out of the names: const int& gives System.Int32 and const long
    // long& gives System.Int64. A shape without parameters has neither a count nor brackets.
    const Case cases[] = {
        {DelegateTypeOf<>(), "Action", "System.Action"},
        {DelegateTypeOf<const std::string&>(), "Action`1", "System.Action`1[System.String]"},
        {DelegateTypeOf<const std::string&, const std::string&>(), "Action`2",
         "System.Action`2[System.String,System.String]"},
        {DelegateTypeOf<const int&, const double&, const bool&, const long long&>(), "Action`4",
         "System.Action`4[System.Int32,System.Double,System.Boolean,System.Int64]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName);
        EXPECT_EQ(c.name, c.type.Name());
        EXPECT_EQ(c.fullName, c.type.FullName());
    }
}

// A free function as listener: writing &CountCall again for the removal gives an equal delegate,
// with no stored copy needed.
void CountCall(const std::string& arg) {
    static_cast<void>(arg);
}

TEST(EventDispatcherTest, ForwardsToOneProcessWideBus) {
    std::vector<std::string> seen;
    OneString listener([&](const std::string& arg) { seen.push_back(arg); });
    // This bus outlives the test while the listener refers to the local vector, so both listeners
    // have to be removed before the function returns. The test's own prefix keeps the name apart
    // from those of other tests.
    EventDispatcher::RegEventListener<std::string>("EventDispatcherTest.news", listener);
    EventDispatcher::RegEventListener<std::string>("EventDispatcherTest.news", &CountCall);
    EventDispatcher::TriggerEvent<std::string>("EventDispatcherTest.news", "a");
    EXPECT_TRUE(EventDispatcher::ContainsEvent("EventDispatcherTest.news"));
    EventDispatcher::UnRegEventListener<std::string>("EventDispatcherTest.news", listener);
    EventDispatcher::UnRegEventListener<std::string>("EventDispatcherTest.news", &CountCall);
    EXPECT_FALSE(EventDispatcher::ContainsEvent("EventDispatcherTest.news"));
    EXPECT_EQ(std::vector<std::string>{"a"}, seen);
}

}  // namespace
}  // namespace QVFramework
