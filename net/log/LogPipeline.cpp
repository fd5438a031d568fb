#include "net/log/LogPipeline.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

#include "engine/core/Log.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonMapper.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/DatabaseManager.h"
#include "net/log/InitInfo.h"
#include "net/log/LogRecords.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"

namespace QV::Log {

namespace {

using QVFramework::JsonException;
using QVFramework::QVUtility;

// Codes whose event_value is stored as it was given.
bool KeepsEventValue(std::string_view code) {
    return code == "2100210045" || code == "3300110002" || code == "3300110003" || code == "IpAddressRequest";
}

// Error and fatal records carry the extra device record.
bool TakesExtraDeviceInfo(std::string_view code) {
    return code == "2100410009" || code == "2100310004";
}

// A JSON object read into T; null, arrays and plain values fail like malformed text.
template <typename T>
T ReadObject(std::string_view text) {
    const QVFramework::JsonValue tree = QVFramework::JsonDictionaryParser::Parse(text);
    if (!tree.IsDictionary()) throw JsonException(std::string("a JSON ") + tree.KindName() + " is no object");
    T value{};
    QVFramework::JsonMapper::Read(tree, value, QVFramework::JsonKeyMode::Text);
    return value;
}

}  // namespace

LogPipeline::LogPipeline(DatabaseManager& store, StrategyTable& strategies, LogRecords& records,
                         StatisticData& statistics)
    : store_(store),
      strategies_(strategies),
      records_(records),
      statistics_(statistics),
      sendingStep_(store, strategies, records, statistics, uploadQueues_) {}

void LogPipeline::SetIgnoreEventCodes(std::unordered_set<std::string> codes) {
    std::lock_guard lock(ignoreMutex_);
    ignoreEventCodes_ = std::move(codes);
}

bool LogPipeline::IsIgnored(std::string_view eventCode) const {
    std::lock_guard lock(ignoreMutex_);
    return ignoreEventCodes_.contains(std::string(eventCode));
}

bool LogPipeline::UpdateService() {
    if (!DbDataCountInit()) CountRows();
    const bool morePending = StorePendingTexts();
    const bool moreCompleted = sendingStep_.OnPostDataCompleted();
    // A store that could not even be counted cannot be read either; its failure is logged once per pass.
    // Records waiting in the sending queue need no polling: the end of each upload wakes the thread.
    if (DbDataCountInit()) sendingStep_.ReadSendingLogs();
    return morePending || moreCompleted;
}

void LogPipeline::CountRows() {
    try {
        for (Strategy& strategy : strategies_) {
            strategy.SetDBDataCount(static_cast<int>(store_.CountRows(strategy.Category())));
        }
    } catch (const DatabaseException& e) {
        // Counted again on the next pass: a store that opens later still starts from its real counts.
        engine::Log::Error(std::string("[WLogClient] CountRows ex:") + e.what());
        return;
    }
    dbDataCountInit_.store(true, std::memory_order_release);
}

bool LogPipeline::StorePendingTexts() {
    std::array<std::deque<std::string>, kStrategyCount> texts;
    size_t taken = 0;
    for (Strategy& strategy : strategies_) {
        texts[static_cast<size_t>(strategy.Category())] = strategy.TakePending();
        taken += texts[static_cast<size_t>(strategy.Category())].size();
    }
    if (taken > 0) {
        // The records current now, once for the whole pass.
        const InitInfo records = records_.Snapshot();
        std::vector<TableEntity> rows;
        rows.reserve(taken);
        for (int category = 0; category < kStrategyCount; ++category) {
            for (const std::string& json : texts[static_cast<size_t>(category)]) {
                if (auto entity = CreateEntity(json, category, records)) rows.push_back(std::move(*entity));
            }
        }
        StoreRows(rows);
    }
    bool morePending = false;
    for (Strategy& strategy : strategies_) {
        if (strategy.PendingCount() > 0) morePending = true;
    }
    return morePending;
}

std::optional<TableEntity> LogPipeline::CreateEntity(std::string_view json, int category) {
    return CreateEntity(json, category, records_.Snapshot());
}

std::optional<TableEntity> LogPipeline::CreateEntity(std::string_view json, int category,
                                                     const InitInfo& records) {
    std::string eventCode;
    try {
        TableEntity entity = ReadObject<TableEntity>(json);
        eventCode = entity.event_code;
        entity.ID = NextId();
        entity.Category = category;
        entity.client_session_id.clear();
        WrapEventValue(entity, records);
        return entity;
    } catch (const std::exception& e) {
        // The error and the code only: the record may hold device identifiers.
        engine::Log::Error(
            QVUtility::Format("[WLogClient] CreateEntity event_code:{0} ex:{1}", eventCode, e.what()));
        statistics_.Increase(static_cast<int>(LogSendStrategy::Send), StatisticCounter::DropData);
        return std::nullopt;
    }
}

void LogPipeline::WrapEventValue(TableEntity& entity, const InitInfo& records) const {
    if (KeepsEventValue(entity.event_code)) return;
    if (TakesExtraDeviceInfo(entity.event_code)) {
        auto value = ReadObject<ExtraEventValue<EventInfoMap>>(entity.event_value);
        value.device_info = records.ExtraDeviceInfo;
        value.user_info = records.UserInfo;
        entity.event_value = QVUtility::Json::ToJson(value);
    } else {
        auto value = ReadObject<EventValue<EventInfoMap>>(entity.event_value);
        value.device_info = records.SessionDeviceInfo;
        value.user_info = records.UserInfo;
        entity.event_value = QVUtility::Json::ToJson(value);
    }
}

void LogPipeline::StoreRows(const std::vector<TableEntity>& rows) {
    if (rows.empty()) return;
    // One commit for the whole pass instead of one per row.
    std::array<int, kStrategyCount> uncommitted{};
    bool inTransaction = BeginTransaction();
    for (const TableEntity& row : rows) {
        const bool stored = UpdateLogToDb(row);
        if (inTransaction && !store_.InTransaction()) {
            // The failure of this row made SQLite undo the whole transaction; the rest start a new one.
            LoseUncommitted(uncommitted);
            inTransaction = BeginTransaction();
        } else if (stored && inTransaction) {
            ++uncommitted[static_cast<size_t>(row.Category)];
        }
    }
    if (!inTransaction) return;
    bool committed = false;
    try {
        committed = store_.CommitTransaction();
    } catch (const DatabaseException& e) {
        engine::Log::Error(std::string("[WLogClient] StoreRows ex:") + e.what());
    }
    if (!committed) LoseUncommitted(uncommitted);
}

bool LogPipeline::BeginTransaction() {
    try {
        return store_.BeginTransaction();
    } catch (const DatabaseException&) {
        return false;  // each insert reports the store that cannot be opened
    }
}

void LogPipeline::LoseUncommitted(std::array<int, kStrategyCount>& uncommitted) {
    for (int category = 0; category < kStrategyCount; ++category) {
        int& lost = uncommitted[static_cast<size_t>(category)];
        if (lost > 0) statistics_.Increase(category, StatisticCounter::SaveDbFailed, lost);
        lost = 0;
    }
    // The deletes of full tables were undone too: the counts are read again rather than reckoned.
    try {
        for (Strategy& strategy : strategies_) {
            strategy.SetDBDataCount(static_cast<int>(store_.CountRows(strategy.Category())));
        }
    } catch (const DatabaseException& e) {
        engine::Log::Error(std::string("[WLogClient] CountRows ex:") + e.what());
    }
}

bool LogPipeline::UpdateLogToDb(const TableEntity& entity) {
    if (IsIgnored(entity.event_code)) return false;
    Strategy* strategy = strategies_.Get(entity.Category);
    if (strategy == nullptr) {
        engine::Log::Error(QVUtility::Format("Unhandled entity category {0}", entity.Category));
        return false;
    }
    const LogSendStrategy table = strategy->Category();
    try {
        if (strategy->DBDataCount() >= strategy->MaxDbDataCount()) {
            const int deleted = store_.DeleteOldestRows(table, kDeleteDataCount);
            if (deleted > 0) strategy->SetDBDataCount(strategy->DBDataCount() - deleted);
            statistics_.Increase(entity.Category, StatisticCounter::DbFull);
        }
        const int changed = store_.InsertRow(table, entity);
        if (changed > 0) {
            strategy->SetDBDataCount(strategy->DBDataCount() + changed);
            return true;
        }
    } catch (const DatabaseException& e) {
        engine::Log::Error(std::string("[WLogClient] UpdateLogToDb ex:") + e.what());
    }
    statistics_.Increase(entity.Category, StatisticCounter::SaveDbFailed);
    return false;
}

int64_t LogPipeline::NextId() {
    // The clock moves in 100 ns steps: two rows of one pass would share an ID and the second would replace
    // the first.
    lastId_ = std::max(DatabaseManager::GetGameTime(QVUtility::TicksType::NS), lastId_ + 1);
    return lastId_;
}

}  // namespace QV::Log
