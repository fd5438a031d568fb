#pragma once
// One download of the manager's task pool: where the file goes, where it comes from, and the slice or the
// expected length. Pooled through ReferencePool.

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "download/manager/DownloadInfo.h"
#include "frame/foundation/TaskBase.h"

namespace QVFramework {
class EngineThreadModule;
}

namespace QVFramework::Download {

enum class DownloadTaskStatus : uint8_t { Todo = 0, Doing = 1, Done = 2, Error = 3, Pause = 4 };

class DownloadTask final : public TaskBase {
  public:
    // A pooled task with the next serial id (the first of the process is 1). Any thread: the serial is
    // atomic. downloadInfo null: DownloadInfo::Default(); the prefer length is its total length.
    static DownloadTask* Create(std::string downloadPath, std::string downloadUri, std::string tag,
                                int32_t priority, std::any userData, int32_t flushSize, float timeout,
                                EngineThreadModule* mainThread, std::shared_ptr<DownloadInfo> downloadInfo);

    DownloadTaskStatus Status() const { return status_; }
    void SetStatus(DownloadTaskStatus status) { status_ = status; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int32_t FlushSize() const { return flushSize_; }
    float Timeout() const { return timeout_; }
    // Where an immediate completion is posted; may be null. Kept alive by the caller of AddDownload.
    EngineThreadModule* MainThread() const { return mainThread_; }
    int64_t PreferLength() const { return preferLength_; }
    const std::shared_ptr<DownloadInfo>& GetDownloadInfo() const { return downloadInfo_; }

    std::string Description() const override { return downloadPath_; }
    void Clear() override;

  private:
    static std::atomic<int32_t> s_Serial;

    DownloadTaskStatus status_ = DownloadTaskStatus::Todo;
    std::string downloadPath_;
    std::string downloadUri_;
    int32_t flushSize_ = 0;
    float timeout_ = 0;
    EngineThreadModule* mainThread_ = nullptr;
    int64_t preferLength_ = 0;
    std::shared_ptr<DownloadInfo> downloadInfo_;
};

}  // namespace QVFramework::Download
