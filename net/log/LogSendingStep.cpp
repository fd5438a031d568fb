/*
 * Runs the store side of an upload: outcomes are taken from CompletedTask, and their effect on the
 * sending queue, the table rows, the row counts and the statistics is applied here. An outcome
 * carries no position in the queue; it belongs to the head, because the uploader starts nothing
 * new while a strategy still has a current record. Clearing that record therefore has to be the
 * last step of applying an outcome. Rows stay in their table while queued and are deleted only
 * once their fate is decided.
 */
#include "net/log/LogSendingStep.h"

#include <string>

#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "net/log/DatabaseManager.h"
#include "net/log/InitInfo.h"
#include "net/log/LogRecords.h"
#include "net/log/LogUploadQueues.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"

namespace QV::Log {

std::string RequestIdentifier::ToString() const {
    return QVFramework::QVUtility::Format("Category:{0} DbId:{1} ErrorCode:{2}", Category, DbId, ErrorCode);
}

LogSendingStep::LogSendingStep(DatabaseManager& store, StrategyTable& strategies, LogRecords& records,
                               StatisticData& statistics, LogUploadQueues& queues)
    : store_(store), strategies_(strategies), records_(records), statistics_(statistics), queues_(queues) {}

bool LogSendingStep::OnPostDataCompleted() {
    const std::optional<RequestIdentifier> done = queues_.CompletedTask.TryPop();
    if (!done) return false;
    Strategy* strategy = strategies_.Get(done->Category);
    if (strategy == nullptr) {
        engine::Log::Error(QVFramework::QVUtility::Format("Unhandled entity category {0}", done->Category));
        return !queues_.CompletedTask.Empty();
    }
    const std::optional<TableEntity> head = queues_.SendingQueue.Front();
    if (done->ForceDeleteSql) {
        // A record that cannot be sent at all: dropped once, never also counted as sent or failed.
        queues_.SendingQueue.TryPop();
        statistics_.Increase(done->Category, StatisticCounter::DropData);
        DeleteRow(done->Category, done->DbId);
    } else if (done->ErrorCode == kPostDataSuccess || done->CheckIsInteralError()) {
        queues_.SendingQueue.TryPop();
        statistics_.Increase(done->Category, done->ErrorCode == kPostDataSuccess
                                                 ? StatisticCounter::SendSuccess
                                                 : StatisticCounter::DropData);
        DeleteRow(done->Category, done->DbId);
    } else {
        // A status of 503 for a Send record lands here: the failure is counted, and both the
        // queued record and its row stay for another attempt. A Flexible record counts as failed
        // and as dropped.
        statistics_.Increase(done->Category, StatisticCounter::SendFailed);
        if (head && head->Category == static_cast<int>(LogSendStrategy::Flexible)) {
            // Rows come back without retries: a Flexible record is given up at its first failure.
            queues_.SendingQueue.TryPop();
            statistics_.Increase(done->Category, StatisticCounter::DropData);
            DeleteRow(done->Category, done->DbId);
        }
    }
    // This lets the uploader send again, so it comes after the queue has been popped; cleared
    // earlier, the finished record could still be at the head and be posted twice.
    strategy->SetCurrentEntity(std::nullopt);
    return !queues_.CompletedTask.Empty();
}

// The category must be one that strategies_ knows, since the pointer is not checked here;
// OnPostDataCompleted has done so. If the delete throws, the row and its count stay as they are.
void LogSendingStep::DeleteRow(int category, long long id) {
    Strategy* strategy = strategies_.Get(category);
    try {
        const int deleted = store_.DeleteRow(strategy->Category(), id);
        if (deleted > 0) strategy->SetDBDataCount(strategy->DBDataCount() - deleted);
    } catch (const DatabaseException& e) {
        engine::Log::Error(std::string("[WLogClient] DeleteRow ex:") + e.what());
    }
}

bool LogSendingStep::ReadSendingLogs() {
    // Queued rows are still in their tables, so reading again before the queue is empty would
    // queue the same rows twice.
    if (!queues_.SendingQueue.Empty()) return true;
    const std::string gameCd = records_.GameCd();
    for (Strategy& strategy : strategies_) {
        // Each strategy gets only the places left by those before it: 4 DeviceInit rows leave 6
        // for Send, and 10 end the loop.
        const int room =
            LogUploadQueues::MaxSendingCacheCount - static_cast<int>(queues_.SendingQueue.Size());
        if (room <= 0) break;
        // The try covers a single table, so a failed read is logged and the remaining strategies
        // still get their turn.
        try {
            for (TableEntity& row : store_.ReadFirstRows(strategy.Category(), room, gameCd)) {
                row.CurrentRetryCount = 0;
                queues_.SendingQueue.Push(std::move(row));
            }
        } catch (const DatabaseException& e) {
            engine::Log::Error(std::string("[WLogClient] ReadSendingLogs ex:") + e.what());
        }
    }
    return !queues_.SendingQueue.Empty();
}

}  // namespace QV::Log
