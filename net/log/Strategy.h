#pragma once
// One send strategy of the log client: its pending queue of record texts, its store table and cap, its
// upload address and the record of it now being uploaded. StrategyTable holds the four of them.

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "net/log/LogSendStrategy.h"
#include "net/log/TableEntity.h"

namespace QV::Log {

class Strategy {
  public:
    // Empty names and zero caps until Initialization.
    Strategy() = default;
    Strategy(const Strategy&) = delete;
    Strategy& operator=(const Strategy&) = delete;

    // Table name and cap: DeviceInit 200, Send 400, CacheSend 200, Flexible 200.
    void Initialization(LogSendStrategy category);

    LogSendStrategy Category() const { return category_; }
    const std::string& TableName() const { return tableName_; }
    // Cap of both the pending queue and the table.
    int MaxDbDataCount() const { return maxDbDataCount_; }

    // Main thread.
    const std::string& Url() const { return url_; }
    void SetUrl(std::string url) { url_ = std::move(url); }

    // Any thread. Appends the record text while fewer than MaxDbDataCount texts wait; otherwise drops it and
    // returns false (the caller counts it). The caller wakes the core thread after a true.
    bool Enqueue(std::string json);
    // Any thread. Appends without the cap: the device-info record always gets in.
    void EnqueueUncapped(std::string json);
    // Core thread. The oldest waiting text; false when none waits.
    bool TryDequeue(std::string& json);
    // Core thread. Every waiting text, oldest first; the queue is empty afterwards.
    std::deque<std::string> TakePending();
    int PendingCount() const { return pendingCount_.load(std::memory_order_acquire); }

    // The record of this strategy now being uploaded, or none. Any thread.
    std::optional<TableEntity> CurrentEntity() const;
    void SetCurrentEntity(std::optional<TableEntity> entity);

    // Core thread only: rows in the table as counted by the service step.
    int DBDataCount() const { return dbDataCount_; }
    void SetDBDataCount(int count) { dbDataCount_ = count; }

  private:
    LogSendStrategy category_ = LogSendStrategy::Max;
    std::string tableName_;
    int maxDbDataCount_ = 0;
    std::string url_;

    mutable std::mutex queueMutex_;
    std::deque<std::string> pendingLogQueue_;  // guarded by queueMutex_
    std::atomic<int> pendingCount_{0};         // mirrors the queue's size, written under queueMutex_

    mutable std::shared_mutex entityLock_;  // readers: the upload check; writer: the upload and service steps
    std::optional<TableEntity> currentEntity_;  // guarded by entityLock_

    int dbDataCount_ = 0;
};

// The four strategies by their LogSendStrategy number, each initialised.
class StrategyTable {
  public:
    StrategyTable();

    Strategy& operator[](LogSendStrategy strategy) { return strategies_[Index(strategy)]; }
    const Strategy& operator[](LogSendStrategy strategy) const { return strategies_[Index(strategy)]; }
    // Null for a number without a strategy (Max and beyond, negatives).
    Strategy* Get(int category);

    // Main thread: the upload address of every strategy.
    void SetUrl(std::string_view url);

    auto begin() { return strategies_.begin(); }
    auto end() { return strategies_.end(); }

  private:
    static size_t Index(LogSendStrategy strategy);

    std::array<Strategy, kStrategyCount> strategies_;
};

}  // namespace QV::Log
