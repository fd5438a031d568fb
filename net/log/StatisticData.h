#pragma once
// The log client's send statistics: six counters for each strategy's item, saved as JSON under the
// preference "WLogClient".

#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"

namespace QV::Log {

struct StatisticItem {
    int dropData = 0;  // records given up
    int dbFull = 0;    // a table was full before an insert
    int sendFailed = 0;
    int sendSuccess = 0;
    int saveDbFailed = 0;  // an insert stored nothing
    int readDbFailed = 0;  // never raised
};

namespace detail {
// The saved form: the four items in this order.
struct StatisticItems {
    StatisticItem deviceInfo;
    StatisticItem sendInfo;
    StatisticItem cacheSendInfo;
    StatisticItem flexibleInfo;
};
}  // namespace detail

enum class StatisticCounter { DropData, DbFull, SendFailed, SendSuccess, SaveDbFailed, ReadDbFailed };

// Any thread; every operation takes the lock.
class StatisticData {
  public:
    static constexpr const char* kPrefsKey = "WLogClient";

    // Fresh zero counters.
    StatisticData() = default;

    // The saved statistics; an empty or unreadable preference gives fresh zero counters.
    void Load();
    // Raises the counter of the item of `category` (0 deviceInfo, 1 sendInfo, 2 cacheSendInfo, any other
    // flexibleInfo) and marks the statistics dirty.
    void Increase(int category, StatisticCounter counter, int amount = 1);
    // Every counter of every item back to 0; the dirty mark stays as it is.
    void Reset();
    // When dirty: clears the mark, stores the JSON under "WLogClient" and writes the preferences out.
    // Returns whether it saved; a failed write keeps the mark for the next save.
    bool Save();

    // {"deviceInfo": {...}, "sendInfo": {...}, "cacheSendInfo": {...}, "flexibleInfo": {...}}, each item
    // with its six counters in declaration order.
    std::string ToJson() const;
    StatisticItem Item(int category) const;
    bool Dirty() const;

  private:
    mutable std::mutex mutex_;
    detail::StatisticItems items_;  // guarded by mutex_
    bool dirty_ = false;            // guarded by mutex_
};

QV_DESCRIBE(StatisticItem, dropData, dbFull, sendFailed, sendSuccess, saveDbFailed, readDbFailed)
namespace detail {
QV_DESCRIBE(StatisticItems, deviceInfo, sendInfo, cacheSendInfo, flexibleInfo)
}  // namespace detail

}  // namespace QV::Log
