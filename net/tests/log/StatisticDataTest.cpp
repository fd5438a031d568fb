/*
 * Checks how the send counters are raised, saved and read back. Increase picks one of four items
 * by category and marks the object dirty; Save writes all four as one JSON string under kPrefsKey,
 * but only while that mark is set, and Load in another object must restore the same JSON. The
 * prefs are reached through static functions, so the fixture opens them on a file in a temporary
 * folder before each test.
 */
#include "net/log/StatisticData.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using QV::Log::StatisticCounter;
using QV::Log::StatisticData;

class StatisticDataTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(engine::Prefs::Open(folder_.Path() / "prefs.json"));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    testsupport::TempFolder folder_;
    StatisticData statistics_;
};

TEST_F(StatisticDataTest, SavesTheFourItemsWhenDirty) {
    EXPECT_FALSE(statistics_.Save());
    statistics_.Increase(1, StatisticCounter::DbFull);
    statistics_.Increase(3, StatisticCounter::SendSuccess, 2);
    ASSERT_TRUE(statistics_.Save());
    EXPECT_FALSE(statistics_.Dirty());
    // The save above cleared the mark, so there is nothing to write and Save returns false.
    EXPECT_FALSE(statistics_.Save());

    const std::string zero =
        "{\"dropData\":0,\"dbFull\":0,\"sendFailed\":0,\"sendSuccess\":0,\"saveDbFailed\":0,\"readDbFailed\":"
        "0}";
    EXPECT_EQ("{\"deviceInfo\":" + zero +
                  ",\"sendInfo\":{\"dropData\":0,\"dbFull\":1,\"sendFailed\":0,\"sendSuccess\":0,"
                  "\"saveDbFailed\":0,"
                  "\"readDbFailed\":0},\"cacheSendInfo\":" +
                  zero +
                  ",\"flexibleInfo\":{\"dropData\":0,\"dbFull\":0,\"sendFailed\":0,\"sendSuccess\":2,"
                  "\"saveDbFailed\":0,\"readDbFailed\":0}}",
              engine::Prefs::GetString(StatisticData::kPrefsKey));
    EXPECT_EQ(statistics_.ToJson(), engine::Prefs::GetString(StatisticData::kPrefsKey));

    StatisticData loaded;
    loaded.Load();
    EXPECT_EQ(statistics_.ToJson(), loaded.ToJson());
    EXPECT_FALSE(loaded.Dirty());
}

TEST_F(StatisticDataTest, CategorySelectsItsItem) {
    struct Case {
        int category;
        int deviceInfo, sendInfo, cacheSendInfo, flexibleInfo;
    };
    // Categories 0, 1 and 2 have their own items; 3 and the out-of-range 7 and -1 all count in
    // flexibleInfo, so an odd category is still counted.
    const Case cases[] = {{0, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 0, 1, 0},
                          {3, 0, 0, 0, 1}, {7, 0, 0, 0, 1}, {-1, 0, 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        StatisticData statistics;
        statistics.Increase(c.category, StatisticCounter::DropData);
        EXPECT_EQ(c.deviceInfo, statistics.Item(0).dropData);
        EXPECT_EQ(c.sendInfo, statistics.Item(1).dropData);
        EXPECT_EQ(c.cacheSendInfo, statistics.Item(2).dropData);
        EXPECT_EQ(c.flexibleInfo, statistics.Item(3).dropData);
    }
}

TEST_F(StatisticDataTest, ResetZeroesTheCountersAndKeepsTheDirtyMark) {
    statistics_.Increase(2, StatisticCounter::SaveDbFailed, 5);
    statistics_.Reset();
    EXPECT_EQ(0, statistics_.Item(2).saveDbFailed);
    // The mark has to survive, or the next Save would return false and leave the old numbers in
    // the prefs.
    EXPECT_TRUE(statistics_.Dirty());
}

TEST_F(StatisticDataTest, UnreadableSavedStatisticsGiveFreshCounters) {
    const std::string fresh = StatisticData().ToJson();
    for (const char* text : {"", "{", "[]", "{\"sendInfo\":{\"dropData\":\"many\"}}", "{\"other\":1}"}) {
        SCOPED_TRACE(text);
        engine::Prefs::SetString(StatisticData::kPrefsKey, text);
        StatisticData loaded;
        // Raised before loading so that a Load that merely left the object alone would fail the
        // comparison.
        loaded.Increase(0, StatisticCounter::DbFull);
        loaded.Load();
        EXPECT_EQ(fresh, loaded.ToJson());
    }
}

}  // namespace
