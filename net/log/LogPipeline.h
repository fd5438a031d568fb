#pragma once
// The log client's service step on the core thread: each pass turns every pending text into a row of its
// strategy's table, joined with the current device and user records, and stores them in one transaction.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/log/IThreadService.h"
#include "net/log/LogSendStrategy.h"
#include "net/log/LogSendingStep.h"
#include "net/log/LogUploadQueues.h"
#include "net/log/TableEntity.h"

namespace QV::Log {

class DatabaseManager;
struct InitInfo;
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

    // Core thread. The first pass counts each table's rows; every pass stores every pending text, strategy
    // by strategy in the order DeviceInit, Send, CacheSend, Flexible, in one transaction, applies at most one
    // finished upload and refills the sending queue once it is empty. True while texts (queued during the
    // pass) or outcomes still wait.
    bool UpdateService() override;

    // Shared with the upload step on the main thread.
    LogUploadQueues& UploadQueues() { return uploadQueues_; }
    LogSendingStep& SendingStep() { return sendingStep_; }

    // The parts of the step, core thread only.
    // Sets every strategy's DBDataCount to its table's row count.
    void CountRows();
    bool DbDataCountInit() const { return dbDataCountInit_.load(std::memory_order_acquire); }
    // Takes every text waiting in the strategies' queues and stores them in one transaction; true while any
    // queue holds texts queued meanwhile.
    bool StorePendingTexts();
    // The row of a pending text of strategy `category`: ID = nanoseconds now (always above the previous
    // row's), event_value wrapped in the envelope of its code with the records current now. Empty, logged and
    // counted as dropped, when the text or its event_value is no JSON object.
    std::optional<TableEntity> CreateEntity(std::string_view json, int category);
    // Stores the rows in one transaction (one by one when it cannot begin). Rows a failed commit undoes are
    // counted as saveDbFailed like a failed insert, and the tables' rows are counted again.
    void StoreRows(const std::vector<TableEntity>& rows);
    // Stores the row unless its code is filtered; a full table first loses its oldest row. True when the
    // row was inserted.
    bool UpdateLogToDb(const TableEntity& entity);

  private:
    int64_t NextId();
    std::optional<TableEntity> CreateEntity(std::string_view json, int category, const InitInfo& records);
    void WrapEventValue(TableEntity& entity, const InitInfo& records) const;
    bool BeginTransaction();
    // The rows stored in a transaction that did not last: counted as failed, the tables counted again.
    void LoseUncommitted(std::array<int, kStrategyCount>& uncommitted);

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
