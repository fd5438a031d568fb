/*
 * Counts per strategy what became of log records and keeps the counts across runs as JSON in the
 * preferences. One mutex guards the counters and the dirty mark, while preference access and the
 * parsing of saved text happen outside it. Increase sets the mark, and Save does nothing until it
 * is set.
 */
#include "net/log/StatisticData.h"

#include <exception>

#include "engine/content/Prefs.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::Log {

using QVFramework::QVUtility;

namespace {

// A template, so one mapping serves both the mutable items in Increase and the const items in
// Item. It returns a reference into the caller's items, which is valid only while the caller holds
// the lock.
template <typename Items>
auto& Select(Items& items, int category) {
    switch (category) {
        case 0:
            return items.deviceInfo;
        case 1:
            return items.sendInfo;
        case 2:
            return items.cacheSendInfo;
        default:
            return items.flexibleInfo;
    }
}

}  // namespace

void StatisticData::Load() {
    const std::string saved = engine::Prefs::GetString(kPrefsKey, "");
    detail::StatisticItems loaded;
    if (!saved.empty()) {
        try {
            loaded = QVUtility::Json::ToObject<detail::StatisticItems>(saved);
        } catch (const std::exception&) {
            loaded = {};  // unreadable: fresh counters
        }
    }
    // The text is parsed by now, so the lock covers just the copy and no thread sees half-loaded
    // counters.
    std::lock_guard lock(mutex_);
    items_ = loaded;
}

void StatisticData::Increase(int category, StatisticCounter counter, int amount) {
    std::lock_guard lock(mutex_);
    StatisticItem& item = Select(items_, category);
    switch (counter) {
        case StatisticCounter::DropData:
            item.dropData += amount;
            break;
        case StatisticCounter::DbFull:
            item.dbFull += amount;
            break;
        case StatisticCounter::SendFailed:
            item.sendFailed += amount;
            break;
        case StatisticCounter::SendSuccess:
            item.sendSuccess += amount;
            break;
        case StatisticCounter::SaveDbFailed:
            item.saveDbFailed += amount;
            break;
        case StatisticCounter::ReadDbFailed:
            item.readDbFailed += amount;
            break;
    }
    dirty_ = true;
}

void StatisticData::Reset() {
    std::lock_guard lock(mutex_);
    items_ = {};
}

bool StatisticData::Save() {
    std::string json;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) return false;
        // Cleared under the same lock as the snapshot: an Increase during the write below sets the
        // mark again, and its count goes out with the next save.
        dirty_ = false;
        json = QVUtility::Json::ToJson(items_);
    }
    // Outside the lock: the preferences have their own, and the write may take a while.
    engine::Prefs::SetString(kPrefsKey, json);
    if (!engine::Prefs::Save()) {
        std::lock_guard lock(mutex_);
        dirty_ = true;  // try again at the next save
        return false;
    }
    return true;
}

std::string StatisticData::ToJson() const {
    std::lock_guard lock(mutex_);
    return QVUtility::Json::ToJson(items_);
}

StatisticItem StatisticData::Item(int category) const {
    std::lock_guard lock(mutex_);
    return Select(items_, category);
}

bool StatisticData::Dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

}  // namespace QV::Log
