/*
 * Adds up byte and file counts and derives two ratios from them. Writers that change a sum hold
 * the lock, so the sum and its ratio are stored as a pair; readers take each atomic alone and may
 * briefly see a new sum beside the old ratio.
 */
#include "download/resource/ProgressRecorder.h"

namespace QVFramework::Download {

namespace {
float Ratio(int64_t part, int64_t total) {
    // Both sides are converted before dividing, as integer division would give 0 until the end: 50
    // of 200 gives 0.25.
    return total == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(total);
}
}  // namespace

ProgressRecorder::ProgressRecorder(int32_t fileCount, int64_t length)
    : totalFileCount(fileCount), totalLength(length) {}

void ProgressRecorder::RecordDeltaLength(int64_t deltaLength) {
    std::lock_guard guard(lock_);
    // The ratio is computed from this very sum under the lock. Otherwise two writers could store
    // their ratios in the wrong order and leave the older one standing.
    const int64_t now = currentLength.load(std::memory_order_relaxed) + deltaLength;
    currentLength.store(now, std::memory_order_relaxed);
    progress.store(Ratio(now, totalLength.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void ProgressRecorder::RecordSuccessDeltaLength(int64_t deltaLength) {
    std::lock_guard guard(lock_);
    const int64_t now = successLength.load(std::memory_order_relaxed) + deltaLength;
    successLength.store(now, std::memory_order_relaxed);
    successProgress.store(Ratio(now, totalLength.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void ProgressRecorder::RecordedFileDownloadComplete(int32_t count) {
    std::lock_guard guard(lock_);
    currentFileCount.fetch_add(count, std::memory_order_relaxed);
}

void ProgressRecorder::Reset(int32_t fileCount, int64_t length) {
    totalFileCount.store(fileCount, std::memory_order_relaxed);
    totalLength.store(length, std::memory_order_relaxed);
    currentFileCount.store(0, std::memory_order_relaxed);
    currentLength.store(0, std::memory_order_relaxed);
    successLength.store(0, std::memory_order_relaxed);
}

}  // namespace QVFramework::Download
