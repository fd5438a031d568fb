#pragma once
// The file and byte progress of one update run: written by the module on the main thread and by the updater
// off it, under the recorder's lock; read without waiting by anyone.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace QVFramework::Download {

class ProgressRecorder {
  public:
    ProgressRecorder(int32_t fileCount, int64_t length);
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    // Bytes received (negative takes back a failed file's bytes); progress = current / total, 0 for total 0.
    void RecordDeltaLength(int64_t deltaLength);
    // Bytes verified; success progress the same way.
    void RecordSuccessDeltaLength(int64_t deltaLength);
    void RecordedFileDownloadComplete(int32_t count);
    // New totals; the current count, the current and the success lengths back to 0. Both progress values keep
    // their last value until the next record.
    void Reset(int32_t fileCount, int64_t length);

    int32_t TotalFileCount() const { return totalFileCount.load(std::memory_order_relaxed); }
    int64_t TotalLength() const { return totalLength.load(std::memory_order_relaxed); }
    int32_t CurrentFileCount() const { return currentFileCount.load(std::memory_order_relaxed); }
    int64_t CurrentLength() const { return currentLength.load(std::memory_order_relaxed); }
    float Progress() const { return progress.load(std::memory_order_relaxed); }
    int64_t SuccessLength() const { return successLength.load(std::memory_order_relaxed); }
    float SuccessProgress() const { return successProgress.load(std::memory_order_relaxed); }

  private:
    std::mutex lock_;
    // Written under lock_ (Reset aside), read without it.
    std::atomic<int32_t> totalFileCount;
    std::atomic<int64_t> totalLength;
    std::atomic<int32_t> currentFileCount{0};
    std::atomic<int64_t> currentLength{0};
    std::atomic<float> progress{0};
    std::atomic<int64_t> successLength{0};
    std::atomic<float> successProgress{0};
};

}  // namespace QVFramework::Download
