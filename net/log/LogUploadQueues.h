#pragma once
// What the two halves of the log upload share: the sending queue (refilled by the service step, looked at by
// the upload step) and the finished uploads (appended by the main thread, applied by the service step).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "net/log/TableEntity.h"

namespace QV::Log {

// The log service's error_code values.
enum class LogErrorCode : int64_t {
    Ok = 0,
    InternalError = 101,
    InvalidParameters = 102,
    AccessDenied = 103,
    ExceedMaxDataSizeLimit = 104,
};

// Outcomes besides the service's codes and HTTP statuses.
inline constexpr int64_t kPostDataSuccess = 0;
inline constexpr int64_t kNetworkError = -1;
inline constexpr int64_t kParseRspFailed = -2;

// One upload's identity and outcome, copied with the outcome to the service step.
struct RequestIdentifier {
    int Category = 0;
    int64_t DbId = 0;
    int64_t ErrorCode = 0;
    bool ForceDeleteSql = false;  // give the record up whatever the outcome

    // "Category:{0} DbId:{1} ErrorCode:{2}"
    std::string ToString() const;
    // The service refused the record for good (101 to 104).
    bool CheckIsInteralError() const { return ErrorCode >= 101 && ErrorCode <= 104; }
};

// A FIFO any thread may use; one lock, short critical sections.
template <typename T>
class ConcurrentFifo {
  public:
    void Push(T value) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(value));
    }
    // A copy of the head, or none.
    std::optional<T> Front() const {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        return items_.front();
    }
    std::optional<T> TryPop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }
    size_t Size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    bool Empty() const { return Size() == 0; }

  private:
    mutable std::mutex mutex_;
    std::deque<T> items_;  // guarded by mutex_
};

struct LogUploadQueues {
    static constexpr int MaxSendingCacheCount = 10;

    ConcurrentFifo<TableEntity> SendingQueue;
    ConcurrentFifo<RequestIdentifier> CompletedTask;
};

}  // namespace QV::Log
