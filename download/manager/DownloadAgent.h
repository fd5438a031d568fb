#pragma once
// One agent of the download manager, over one helper: starts a task (resuming from the partial file or the
// slice), writes the helper's bytes, watches for a stall, finishes the file and reports through the four
// callbacks the manager sets. Runs under the manager's lock, on whichever thread holds it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "download/manager/DownloadTask.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "frame/foundation/ITaskAgent.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework::Download {

class DownloadManager;
class FileStream;

class DownloadAgent final : public ITaskAgent<DownloadTask> {
  public:
    // The manager keeps both alive for the agent's life.
    DownloadAgent(IDownloadAgentHelper* helper, DownloadManager* owner);
    ~DownloadAgent() override;
    DownloadAgent(const DownloadAgent&) = delete;
    DownloadAgent& operator=(const DownloadAgent&) = delete;

    DownloadTask* Task() const override { return task_; }
    // Subscribes to the helper's four events.
    void Initialize() override;
    void Update(float elapseSeconds, float realElapseSeconds) override;
    // Disposes, then unsubscribes from the helper.
    void Shutdown() override;
    StartTaskStatus Start(DownloadTask* task) override;
    void Reset() override;
    // Disposes the helper and releases the stream; a second call does nothing.
    void Dispose();

    IDownloadAgentHelper* Helper() const { return helper_; }
    float WaitTime() const { return waitTime_; }
    void SetWaitTime(float seconds) { waitTime_ = seconds; }
    int64_t StartLength() const { return startLength_; }
    int64_t DownloadedLength() const { return downloadedLength_; }
    int64_t SavedLength() const { return savedLength_; }
    int64_t CurrentLength() const { return startLength_ + downloadedLength_; }

    void Pause(bool pause);
    // The task is being removed while the manager walks its agents: the request stops now and nothing more
    // is reported for it; the pool frees the agent once the walk is over.
    void Abandon();
    // The posted completion of a task already complete on disk; nothing unless the agent still runs that
    // task.
    void CompleteImmediately(int32_t serialId);

    StageworkAction<DownloadAgent&> DownloadAgentStart;
    StageworkAction<DownloadAgent&, int32_t> DownloadAgentUpdate;
    StageworkAction<DownloadAgent&, int64_t> DownloadAgentSuccess;
    StageworkAction<DownloadAgent&, const std::string&, int32_t, int32_t> DownloadAgentFailure;

  private:
    void OnDownloadAgentHelperUpdateBytes(IDownloadAgentHelper& sender,
                                          const DownloadAgentHelperUpdateBytesEventArgs& e);
    void OnDownloadAgentHelperUpdateLength(IDownloadAgentHelper& sender,
                                           const DownloadAgentHelperUpdateLengthEventArgs& e);
    void OnDownloadAgentHelperComplete(IDownloadAgentHelper& sender,
                                       const DownloadAgentHelperCompleteEventArgs& e);
    void OnDownloadAgentHelperError(IDownloadAgentHelper& sender, const DownloadAgentHelperErrorEventArgs& e);

    void SyncWriteData(int32_t offset, int32_t length, std::span<const uint8_t> bytes);
    void DoDownloadComplete(int64_t length);
    // An error of the agent's own, through the same path as the helper's.
    void Fail(const std::string& errorMessage, int32_t errorCode);
    void ReleaseStream(bool deleteDownload);
    void PostImmediateCompletion();

    float waitTime_ = 0;  // seconds since the last sign of life
    IDownloadAgentHelper* helper_;
    DownloadTask* task_ = nullptr;
    std::shared_ptr<FileStream> fileStream_;
    int32_t waitFlushSize_ = 0;  // bytes written since the last flush
    // 64-bit, unlike the 32-bit lengths they mirror: a file past 2 GiB fails its checks instead of wrapping.
    int64_t startLength_ = 0;
    int64_t downloadedLength_ = 0;
    int64_t savedLength_ = 0;
    bool disposed_ = false;
    bool abandoned_ = false;
    std::filesystem::path tempPath_;
    DownloadManager* owner_;
};

}  // namespace QVFramework::Download
