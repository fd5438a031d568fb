#pragma once
// The service step's share of the upload, on the core thread: applying one finished upload to the store and
// refilling the sending queue from it.

namespace QV::Log {

class DatabaseManager;
class LogRecords;
class StatisticData;
class StrategyTable;
struct LogUploadQueues;

class LogSendingStep {
  public:
    // References only; their owner (the log client) keeps them alive while the core thread runs.
    LogSendingStep(DatabaseManager& store, StrategyTable& strategies, LogRecords& records,
                   StatisticData& statistics, LogUploadQueues& queues);

    // Applies at most one finished upload; true while more wait. Accepted (0) and refused (101 to 104)
    // records leave the queue and the store; a forced give-up counts only as dropped; any other outcome
    // counts as failed, gives a Flexible record up and keeps the others at the head for the next attempt. The
    // strategy's current record is cleared in every case.
    bool OnPostDataCompleted();
    // Only while the sending queue is empty: up to 10 rows, DeviceInit first, then Send, CacheSend, Flexible,
    // each table in ID order. True when the queue holds records afterwards.
    bool ReadSendingLogs();

  private:
    void DeleteRow(int category, long long id);

    DatabaseManager& store_;
    StrategyTable& strategies_;
    LogRecords& records_;
    StatisticData& statistics_;
    LogUploadQueues& queues_;
};

}  // namespace QV::Log
