/*
 * Builds a download task by taking one from the ReferencePool, giving it a serial and filling in
 * every field, while Clear returns those fields to their starting values so nothing carries over
 * to the next download.
 */
#include "download/manager/DownloadTask.h"

#include "frame/foundation/ReferencePool.h"

namespace QVFramework::Download {

std::atomic<int32_t> DownloadTask::s_Serial{0};

DownloadTask* DownloadTask::Create(std::string downloadPath, std::string downloadUri, std::string tag,
                                   int32_t priority, std::any userData, int32_t flushSize, float timeout,
                                   EngineThreadModule* mainThread,
                                   std::shared_ptr<DownloadInfo> downloadInfo) {
    auto* task = ReferencePool::Acquire<DownloadTask>();
    // fetch_add returns the value before the addition, hence the + 1; simultaneous callers still
    // get different ids.
    task->Initialize(s_Serial.fetch_add(1) + 1, std::move(tag), priority, std::move(userData));
    task->downloadPath_ = std::move(downloadPath);
    task->downloadUri_ = std::move(downloadUri);
    task->flushSize_ = flushSize;
    task->timeout_ = timeout;
    task->mainThread_ = mainThread;
    // Settled before the prefer length is read from it, since a null argument could not be asked
    // for one.
    task->downloadInfo_ = downloadInfo ? std::move(downloadInfo) : DownloadInfo::Default();
    task->preferLength_ = task->downloadInfo_->TotalLength();
    return task;
}

void DownloadTask::Clear() {
    TaskBase::Clear();
    status_ = DownloadTaskStatus::Todo;
    downloadPath_.clear();
    downloadUri_.clear();
    flushSize_ = 0;
    timeout_ = 0;
    // Dropped too: a pooled task must not keep a slice (and through it the slice owner's file) alive.
    mainThread_ = nullptr;
    preferLength_ = 0;
    downloadInfo_.reset();
}

}  // namespace QVFramework::Download
