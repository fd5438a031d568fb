#pragma once
// The log client's service step on the core thread: each pass turns at most one pending text per strategy
// into a row of its table, joined with the current device and user records.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "net/log/IThreadService.h"
#include "net/log/LogSendingStep.h"
#include "net/log/LogUploadQueues.h"
#include "net/log/TableEntity.h"

namespace QV::Log {

class DatabaseManager;
class LogRecords;
class StatisticData;
class StrategyTable;

// Holds references only: the log client owns the store, strategies, records and statistics and keeps them
// alive while the pipeline is registered with the core thread.
class LogPipeline : public IThreadService {
  public:
    // Rows removed from a full table before an insert.
    static constexpr int kDeleteDataCount = 1;

    LogPipeline(DatabaseManager& store, StrategyTable& strategies, LogRecords& records,
                StatisticData& statistics);

    // Any thread (the downloaded event filter): records with these codes are not stored.
    void SetIgnoreEventCodes(std::unordered_set<std::string> codes);
    bool IsIgnored(std::string_view eventCode) const;

    // Core thread. The first pass counts each table's rows; every pass stores at most one pending text per
    // strategy, in the order DeviceInit, Send, CacheSend, Flexible, applies at most one finished upload and
    // refills the sending queue once it is empty. True while texts or outcomes still wait.
    bool UpdateService() override;

    // Shared with the upload step on the main thread.
    LogUploadQueues& UploadQueues() { return uploadQueues_; }
    LogSendingStep& SendingStep() { return sendingStep_; }

    // The parts of the step, core thread only.
    // Sets every strategy's DBDataCount to its table's row count.
    void CountRows();
    bool DbDataCountInit() const { return dbDataCountInit_.load(std::memory_order_acquire); }
    // Takes one text from each strategy's queue and stores it; true while any queue still holds texts.
    bool StorePendingTexts();
    // The row of a pending text of strategy `category`: ID = nanoseconds now (always above the previous
    // row's), event_value wrapped in the envelope of its code. Empty, logged and counted as dropped, when the
    // text or its event_value is no JSON object.
    std::optional<TableEntity> CreateEntity(std::string_view json, int category);
    // Stores the row unless its code is filtered; a full table first loses its oldest row.
    void UpdateLogToDb(const TableEntity& entity);

  private:
    int64_t NextId();
    void WrapEventValue(TableEntity& entity) const;

    DatabaseManager& store_;
    StrategyTable& strategies_;
    LogRecords& records_;
    StatisticData& statistics_;

    std::atomic<bool> dbDataCountInit_{false};
    int64_t lastId_ = 0;  // core thread only

    LogUploadQueues uploadQueues_;
    LogSendingStep sendingStep_;

    mutable std::mutex ignoreMutex_;
    std::unordered_set<std::string> ignoreEventCodes_;  // guarded by ignoreMutex_
};

}  // namespace QV::Log
