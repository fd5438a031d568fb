/*
 * Runs QVEvent against the update list owned by QVFacade. An event joins that list when a listener
 * is added; removing a listener only silences its slot, and the next update pass compacts the
 * slots and takes an event with none left off the list. Both counts therefore lag behind:
 * CallbackCount includes silenced listeners until a pass, and the list keeps an emptied slot until
 * the pass after that. The fixture sets the facade up before each test and tears it down
 * afterwards.
 */
#include "frame/facade/QVEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"

namespace QV {
namespace {

// OnOther stores the negated value, so one vector shows which of the two methods ran: 3 from
// OnValue, -3 from OnOther.
struct Listener {
    void OnValue(int v) { seen.push_back(v); }
    void OnOther(int v) { seen.push_back(-v); }
    std::vector<int> seen;
};

class QVEventTest : public ::testing::Test {
  protected:
    QVEventTest() {
        // Installing comes first, because Init brings up the managers that have been installed by
        // then.
        InstallFrame(engine::PackageSettings{}, nullptr);
        QVFacade::Init();
    }
    ~QVEventTest() override { QVFacade::UnInit(); }

    static size_t ListSlots() { return QVFacade::Updates()->Count(); }
    static void Pass() { QVFacade::Update(); }
};

TEST_F(QVEventTest, JoinsTheUpdateListWithItsFirstListenerAndLeavesAfterTheLastIsCompacted) {
    Listener l;
    QVEvent<int> event(4);
    event.AddListener({&l, &Listener::OnValue});
    event.AddListener({&l, &Listener::OnOther});
    EXPECT_EQ(1u, ListSlots());

    event.RemoveListener({&l, &Listener::OnValue});
    event - QVEvent<int>::Listener(&l, &Listener::OnOther);  // made again: equal by target and function
    // Both listeners are silenced but still occupy their slots; Invoke skips them, and only a pass
    // brings the count down.
    EXPECT_EQ(2u, event.CallbackCount());
    event.Invoke(1);
    EXPECT_TRUE(l.seen.empty());

    Pass();  // compacts to nothing and leaves: the event's slot in the list is emptied
    EXPECT_EQ(0u, event.CallbackCount());
    EXPECT_EQ(1u, ListSlots());
    Pass();  // drops that slot
    EXPECT_EQ(0u, ListSlots());

    event += QVEvent<int>::Listener(&l, &Listener::OnValue);
    EXPECT_EQ(1u, ListSlots());
}

TEST_F(QVEventTest, RemovingAndAddingBeforeThePassKeepsOneMembership) {
    Listener l;
    QVEvent<int> event(1);
    event.AddListener({&l, &Listener::OnValue});
    event.RemoveListener({&l, &Listener::OnValue});
    // The event has not left the list yet, since leaving waits for a pass. Joining again here
    // would give two slots.
    event.AddListener({&l, &Listener::OnOther});
    EXPECT_EQ(1u, ListSlots());
    Pass();
    // The second pass matters: had the event left in the first one, its slot would be dropped only
    // now.
    Pass();
    EXPECT_EQ(1u, ListSlots());
    EXPECT_EQ(1u, event.CallbackCount());
    event.Invoke(3);
    EXPECT_EQ(std::vector<int>{-3}, l.seen);
}

TEST_F(QVEventTest, AListenerAddedTwiceRunsTwiceAndOneRemovalTakesBoth) {
    int calls = 0;
    // Kept in a variable so that the removal can pass a delegate equal to the two that were added.
    const QVEvent<>::Listener count([&] { ++calls; });
    // The constructor argument is no upper limit: with 0 the event still takes two listeners.
    QVEvent<> event(0);
    event + count + count;
    event.Invoke();
    EXPECT_EQ(2, calls);
    event.RemoveListener(count);
    event.Invoke();
    EXPECT_EQ(2, calls);
}

TEST_F(QVEventTest, InvokeCallsOnlyTheListenersPresentAtEntryAndStillThere) {
    std::vector<std::string> calls;
    QVEvent<std::string, int, double> event(2);
    const QVEvent<std::string, int, double>::Listener late(
        [&](const std::string&, int, double) { calls.push_back("late"); });
    const QVEvent<std::string, int, double>::Listener third(
        [&](const std::string&, int, double) { calls.push_back("third"); });
    // While Invoke is running, this listener adds late, which was not there at entry, and removes
    // third, whose turn has not come. Neither of them may run.
    event.AddListener([&](const std::string& s, int i, double d) {
        calls.push_back("first " + s + " " + std::to_string(i) + " " + std::to_string(d));
        event.AddListener(late);
        event.RemoveListener(third);
        QVFacade::Updates()->Update();  // a pass inside Invoke must not move the slots under it
    });
    event.AddListener([&](const std::string&, int, double) { calls.push_back("second"); });
    event.AddListener(third);

    event.Invoke("x", 2, 0.5);
    EXPECT_EQ((std::vector<std::string>{"first x 2 0.500000", "second"}), calls);
    // Four slots remain: first, second, the silenced third and late. The pass inside Invoke
    // compacted nothing; the one below drops third and late and leaves two.
    EXPECT_EQ(4u, event.CallbackCount());

    calls.clear();
    event.RemoveListener(late);
    Pass();
    EXPECT_EQ(2u, event.CallbackCount());
}

TEST_F(QVEventTest, AThrowingListenerEndsInvokeAndTheExceptionGoesOn) {
    int later = 0;
    QVEvent<int> event(2);
    event.AddListener([](int) { throw std::runtime_error("listener failed"); });
    event.AddListener([&](int) { ++later; });
    // The listener's own exception type comes through unwrapped, and the listeners after it are
    // not called.
    EXPECT_THROW(event.Invoke(1), std::runtime_error);
    EXPECT_EQ(0, later);

    // Compaction still runs after an Invoke that threw.
    event.Clear();
    Pass();
    EXPECT_EQ(0u, event.CallbackCount());
}

TEST_F(QVEventTest, ClearSilencesEveryListenerAndTheEventLeavesAtTheNextPass) {
    Listener l;
    QVEvent<int> event(2);
    event.AddListener({&l, &Listener::OnValue});
    event.AddListener({&l, &Listener::OnOther});
    event.Clear();
    event.Invoke(5);
    EXPECT_TRUE(l.seen.empty());
    // The first pass compacts the event and empties its slot in the list, the second drops that
    // slot.
    Pass();
    Pass();
    EXPECT_EQ(0u, ListSlots());
}

TEST_F(QVEventTest, AnEventDestroyedWhileListedLeavesTheList) {
    Listener l;
    {
        QVEvent<int> event(1);
        event.AddListener({&l, &Listener::OnValue});
        EXPECT_EQ(1u, ListSlots());
    }
    Pass();  // would update a destroyed event
    EXPECT_EQ(0u, ListSlots());
}

TEST_F(QVEventTest, AddListenerBeforeInitLogsKeepsTheListenerAndJoinsLater) {
    // Undoes the fixture's Init, so the event below finds no update list.
    QVFacade::UnInit();
    ASSERT_EQ(nullptr, QVFacade::Updates());
    Listener l;
    QVEvent<int> event(2);
    {
        engine::LogCapture log;
        event.AddListener({&l, &Listener::OnValue});
        ASSERT_EQ(1u, log.Lines().size());
        EXPECT_EQ(engine::LogType::Error, log.Lines()[0].type);
        EXPECT_EQ("[QVEvent] AddListener before QVFacade.Init: no update list to join, the listener is kept",
                  log.Lines()[0].text);
    }
    event.Invoke(7);
    EXPECT_EQ(std::vector<int>{7}, l.seen);

    QVFacade::Init();
    // The event already holds a listener but is in no list, so this addition makes it join.
    // Joining depends on membership, not on being the first listener.
    event.AddListener({&l, &Listener::OnOther});
    EXPECT_EQ(1u, QVFacade::Updates()->Count());
    event.RemoveListener({&l, &Listener::OnValue});
    QVFacade::Update();
    // One of two slots is gone after the pass, which shows that the event really is updated
    // through the list it joined late.
    EXPECT_EQ(1u, event.CallbackCount());
}

}  // namespace
}  // namespace QV
