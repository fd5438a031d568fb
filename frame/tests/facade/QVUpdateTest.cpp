/*
 * Checks how an update list walks its entries while they are added, emptied or repeated, and what
 * a second Create does to the static instance. Entries write their names into one shared journal
 * when updated, and an optional step lets an entry change the list in the middle of a pass. Pass()
 * clears the journal, runs one Update and returns the names, so an expectation shows a single
 * pass. Count() counts slots, including emptied ones that no pass has dropped yet.
 */
#include "frame/facade/QVUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "frame/tests/facade/RecordingEntry.h"

namespace QV {
namespace {

using testing::RecordingEntry;
using Journal = std::vector<std::string>;

class QVUpdateTest : public ::testing::Test {
  protected:
    QVUpdateTest() { list_.Init(); }

    // One pass; returns the names it updated.
    Journal Pass() {
        journal_.clear();
        list_.Update();
        return journal_;
    }

    // The entries keep a reference to this journal, so it is declared ahead of them. list_ comes
    // last and is therefore destroyed before the entries its slots point to.
    Journal journal_;
    RecordingEntry a_{"a", journal_}, b_{"b", journal_}, c_{"c", journal_}, d_{"d", journal_};
    QVUpdate list_;
};

TEST_F(QVUpdateTest, EmptySlotsAreDroppedWithoutSkippingTheEntryBehind) {
    // [a, -, -, b, -, c, -]
    RecordingEntry gone1{"gone1", journal_}, gone2{"gone2", journal_}, gone3{"gone3", journal_},
        gone4{"gone4", journal_};
    for (IUpdate* e : std::vector<IUpdate*>{&a_, &gone1, &gone2, &b_, &gone3, &c_, &gone4})
        list_.AddUpdate(e);
    for (IUpdate* e : {&gone1, &gone2, &gone3, &gone4}) list_.Remove(e);
    // Remove only empties a slot, so all seven are still counted until the next pass closes the
    // gaps.
    EXPECT_EQ(7u, list_.Count());

    EXPECT_EQ((Journal{"a", "b", "c"}), Pass());
    EXPECT_EQ(3u, list_.Count());
    list_.AddUpdate(&d_);
    EXPECT_EQ((Journal{"a", "b", "c", "d"}), Pass());
}

TEST_F(QVUpdateTest, EntriesChangedDuringAPassFollowTheirPlaceInThePass) {
    // a appends d (next pass), removes c (not reached yet: dropped unseen); b removes itself (goes next
    // pass).
    list_.AddUpdate(&a_);
    list_.AddUpdate(&b_);
    list_.AddUpdate(&c_);
    a_.step = [&] {
        list_.AddUpdate(&d_);
        list_.Remove(&c_);
    };
    b_.step = [&] { list_.Remove(&b_); };
    EXPECT_EQ((Journal{"a", "b"}), Pass());
    EXPECT_EQ(3u, list_.Count());  // a, b's empty slot, d

    // Without its step, a no longer appends another d; this pass drops b's empty slot and leaves
    // two.
    a_.step = nullptr;
    EXPECT_EQ((Journal{"a", "d"}), Pass());
    EXPECT_EQ(2u, list_.Count());
}

TEST_F(QVUpdateTest, DuplicatesAreUpdatedEachAndRemoveEmptiesOnlyTheFirst) {
    list_.AddUpdate(&a_);
    list_.AddUpdate(&b_);
    list_.AddUpdate(&a_);
    // A null is never updated and holds no slot once the pass is over: the count below is 3, for
    // a, b, a.
    list_.AddUpdate(nullptr);
    EXPECT_EQ((Journal{"a", "b", "a"}), Pass());

    list_.Remove(&c_);  // never added
    list_.Remove(nullptr);
    EXPECT_EQ(3u, list_.Count());
    list_.Remove(&a_);
    EXPECT_EQ((Journal{"b", "a"}), Pass());
}

TEST_F(QVUpdateTest, RemoveDuringAPassEmptiesTheListedSlots) {
    // [-, a, b, a]: a takes both of its slots out during its first update; b moves down past an empty slot.
    RecordingEntry gone{"gone", journal_};
    for (IUpdate* e : std::vector<IUpdate*>{&gone, &a_, &b_, &a_}) list_.AddUpdate(e);
    list_.Remove(&gone);
    a_.step = [&] {
        list_.Remove(&a_);
        list_.Remove(&a_);
        EXPECT_EQ(3u, list_.Count());  // the empty slot in front is gone already
    };
    // a's last slot is already empty when the pass gets there, so a runs once although it was
    // listed twice.
    EXPECT_EQ((Journal{"a", "b"}), Pass());
    EXPECT_EQ((Journal{"b"}), Pass());
    EXPECT_EQ(1u, list_.Count());
}

TEST_F(QVUpdateTest, AThrowingEntryEndsThePassAndKeepsTheList) {
    list_.AddUpdate(&a_);
    RecordingEntry gone{"gone", journal_};
    list_.AddUpdate(&gone);
    list_.AddUpdate(&b_);
    list_.AddUpdate(&c_);
    list_.Remove(&gone);
    b_.step = [] { throw std::runtime_error("b failed"); };
    EXPECT_THROW(list_.Update(), std::runtime_error);
    EXPECT_EQ((Journal{"a", "b"}), journal_);
    // The gap left by gone was closed before b threw, and c, which was not reached, is still
    // listed: four slots less one.
    EXPECT_EQ(3u, list_.Count());

    b_.step = nullptr;
    EXPECT_EQ((Journal{"a", "b", "c"}), Pass());
}

TEST_F(QVUpdateTest, DestroyDuringAPassEndsIt) {
    list_.AddUpdate(&a_);
    list_.AddUpdate(&b_);
    a_.step = [&] { list_.Destroy(); };
    EXPECT_EQ((Journal{"a"}), Pass());
    EXPECT_EQ(0u, list_.Count());
}

TEST_F(QVUpdateTest, SecondCreateLogsTheAssertionAndReplacesTheInstance) {
    const auto first = QVUpdate::Create();
    // Capturing starts after the first Create, so the one expected line must come from the second.
    engine::LogCapture log;
    const auto second = QVUpdate::Create();
    EXPECT_NE(first, second);
    EXPECT_EQ(second.get(), QVUpdate::Instance());
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(engine::LogType::Error, log.Lines()[0].type);
    EXPECT_EQ("[QVUpdate] This method only allows QVMain to call once", log.Lines()[0].text);

    second->Destroy();
    EXPECT_EQ(nullptr, QVUpdate::Instance());
}

}  // namespace
}  // namespace QV
