/*
 * Carries one task at a time from start to finish. Start opens the target stream and sends the
 * request; the helper's events then bring chunks to SyncWriteData and the end to
 * DoDownloadComplete, while errors, timeouts included, meet in OnDownloadAgentHelperError. Three
 * counters tie this together: startLength_ is what was there before the request, savedLength_
 * grows with each write, and at the end startLength_ plus the reported length has to equal
 * savedLength_. Reset makes the agent ready for another task.
 */
#include "download/manager/DownloadAgent.h"

#include <exception>
#include <string>
#include <system_error>

#include "download/common/ErrorCode.h"
#include "download/common/Log.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/FileStream.h"
#include "download/manager/PooledRecord.h"
#include "download/manager/UpdateInfo.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

// The code reported when the lengths agreed but finishing the file, or the success handler, threw.
constexpr int32_t kFinishFailure = 1000;

const char* StatusName(DownloadTaskStatus status) {
    switch (status) {
        case DownloadTaskStatus::Todo:
            return "Todo";
        case DownloadTaskStatus::Doing:
            return "Doing";
        case DownloadTaskStatus::Done:
            return "Done";
        case DownloadTaskStatus::Error:
            return "Error";
        case DownloadTaskStatus::Pause:
            return "Pause";
    }
    return "";
}

// Sets the task's Done flag when the scope ends, also when a handler throws: a task left without it would
// hold its agent for good.
class DoneOnExit {
  public:
    explicit DoneOnExit(DownloadTask* task) : task_(task) {}
    ~DoneOnExit() {
        if (task_ != nullptr) task_->SetDone(true);
    }
    DoneOnExit(const DoneOnExit&) = delete;
    DoneOnExit& operator=(const DoneOnExit&) = delete;

  private:
    DownloadTask* task_;
};

}  // namespace

DownloadAgent::DownloadAgent(IDownloadAgentHelper* helper, DownloadManager* owner)
    : helper_(helper), owner_(owner) {
    if (helper_ == nullptr) throw StageworkException("Download agent helper is invalid.");
}

DownloadAgent::~DownloadAgent() = default;

// The helper now holds this agent's address, and the destructor does not unsubscribe, so Shutdown
// has to run before the agent is destroyed.
void DownloadAgent::Initialize() {
    helper_->AddDownloadAgentHelperUpdateBytes({this, &DownloadAgent::OnDownloadAgentHelperUpdateBytes});
    helper_->AddDownloadAgentHelperUpdateLength({this, &DownloadAgent::OnDownloadAgentHelperUpdateLength});
    helper_->AddDownloadAgentHelperComplete({this, &DownloadAgent::OnDownloadAgentHelperComplete});
    helper_->AddDownloadAgentHelperError({this, &DownloadAgent::OnDownloadAgentHelperError});
}

void DownloadAgent::Shutdown() {
    Dispose();
    // Handlers are removed by equality, so these pairs have to match the ones added in Initialize.
    helper_->RemoveDownloadAgentHelperUpdateBytes({this, &DownloadAgent::OnDownloadAgentHelperUpdateBytes});
    helper_->RemoveDownloadAgentHelperUpdateLength({this, &DownloadAgent::OnDownloadAgentHelperUpdateLength});
    helper_->RemoveDownloadAgentHelperComplete({this, &DownloadAgent::OnDownloadAgentHelperComplete});
    helper_->RemoveDownloadAgentHelperError({this, &DownloadAgent::OnDownloadAgentHelperError});
}

void DownloadAgent::Dispose() {
    if (disposed_) return;
    // Set before the helper is disposed, so a call coming back in from there returns at once and
    // late chunks are dropped.
    disposed_ = true;
    helper_->Dispose();
    try {
        ReleaseStream(false);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

void DownloadAgent::Update(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    if (abandoned_) return;
    if (task_ != nullptr && task_->Status() == DownloadTaskStatus::Doing) {
        // Time counts only while the task is Doing, so a paused task cannot time out. Helper
        // events set it back to zero.
        waitTime_ += realElapseSeconds;
        if (waitTime_ >= task_->Timeout()) Fail("Download Timeout StateMsg: Error", ErrorCode::HttpTimeout);
    }
    helper_->Update();
}

StartTaskStatus DownloadAgent::Start(DownloadTask* task) {
    if (task == nullptr) throw StageworkException("Task is invalid.");
    // Being removed while the manager walks its agents: left waiting, and dropped once the walk is over.
    if (owner_->IsRemovalPending(task->SerialId())) return StartTaskStatus::HasToWait;
    // Also reached from Pause(false), so everything that depends on the request is set anew here
    // and the lengths are taken again from the slice or the file.
    waitTime_ = 0;
    task_ = task;
    task_->SetStatus(DownloadTaskStatus::Doing);
    tempPath_ = QVUtility::Format("{0}.download", task_->DownloadPath());
    try {
        const std::shared_ptr<DownloadInfo>& info = task_->GetDownloadInfo();
        std::error_code ec;
        if (info->IsRangeDownload()) {
            fileStream_ = info->GetFileStream();
            if (fileStream_ == nullptr) throw std::runtime_error("The partial file's stream is invalid.");
            // Both start equal, so the final check holds when nothing more is written: a slice
            // resumed at 1000 has 1000 + 0 == 1000.
            startLength_ = savedLength_ = info->StartPosition();
            downloadedLength_ = 0;
            // The end is exclusive, so equal positions mean that the slice is complete and no
            // request is needed. Completion is posted through the manager instead of being run
            // inside Start.
            if (info->StartPosition() == info->EndPosition()) {
                PostImmediateCompletion();
                return StartTaskStatus::CanResume;
            }
        } else if (std::filesystem::exists(tempPath_, ec)) {
            fileStream_ = std::make_shared<FileStream>(tempPath_, FileStream::Mode::Open);
            // New bytes are appended. A partial file of 300 bytes gives startLength_ =
            // savedLength_ = 300, and the request asks for the rest from there.
            fileStream_->SeekToEnd();
            startLength_ = savedLength_ = fileStream_->Position();
            downloadedLength_ = 0;
            // A preferred length below 1 never takes this shortcut; the request is then sent
            // whatever the file's size.
            if (task_->PreferLength() >= 1 && startLength_ >= task_->PreferLength()) {
                PostImmediateCompletion();
                return StartTaskStatus::CanResume;
            }
        } else {
            const std::filesystem::path directory =
                std::filesystem::path(task_->DownloadPath()).parent_path();
            if (!directory.empty()) std::filesystem::create_directories(directory);
            fileStream_ = std::make_shared<FileStream>(tempPath_, FileStream::Mode::Create);
            startLength_ = savedLength_ = downloadedLength_ = 0;
        }
        if (DownloadAgentStart) DownloadAgentStart(*this);
        if (abandoned_ || task_ == nullptr) return StartTaskStatus::CanResume;  // removed by a start handler
        const std::string& uri = task_->DownloadUri();
        if (info->IsRangeDownload())
            helper_->Download(uri, startLength_, info->EndPosition() - 1, task_->UserData());
        else if (startLength_ > 0)
            helper_->Download(uri, startLength_, task_->UserData());
        else
            helper_->Download(uri, task_->UserData());
        return StartTaskStatus::CanResume;
    } catch (const std::exception& e) {
        // Covers exceptions from the start handler and the helper too, not only file errors. Fail
        // has already marked the task and reported it when the status is returned.
        Fail(e.what(), ErrorCode::WriteFileError);
        return StartTaskStatus::UnknownError;
    }
}

void DownloadAgent::Reset() {
    // The request stops before the stream goes, so that no chunk is written to a released stream.
    helper_->Reset();
    try {
        ReleaseStream(false);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    // Cleared only after ReleaseStream, which asks the task whether the stream belongs to a slice.
    task_ = nullptr;
    waitTime_ = 0;
    waitFlushSize_ = 0;
    startLength_ = downloadedLength_ = savedLength_ = 0;
    abandoned_ = false;
}

void DownloadAgent::Abandon() {
    if (abandoned_) return;
    // Set before the helper is reset, so events raised during the reset are ignored. Stream and
    // task stay in place until Reset.
    abandoned_ = true;
    helper_->Reset();
}

void DownloadAgent::Pause(bool pause) {
    if (task_ == nullptr || task_->Status() == DownloadTaskStatus::Todo) return;
    try {
        if (pause) {
            if (task_->Status() == DownloadTaskStatus::Doing) {
                // Stop the request, mark the pause, then let go of the stream: a chunk that still
                // arrives finds the Pause status and is dropped. Resuming goes through Start,
                // which opens the stream again.
                helper_->Reset();
                task_->SetStatus(DownloadTaskStatus::Pause);
                ReleaseStream(false);
            } else {
                Log::Error(QVUtility::Format("Try pause a download task with status {0}",
                                             StatusName(task_->Status())));
            }
        } else if (task_->Status() == DownloadTaskStatus::Error ||
                   task_->Status() == DownloadTaskStatus::Pause) {
            Start(task_);
        } else {
            Log::Error(
                QVUtility::Format("Try resume a download task with status {0}", StatusName(task_->Status())));
        }
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

void DownloadAgent::PostImmediateCompletion() {
    // The serial id travels along because the agent may have moved on to another task by the time
    // the completion runs.
    owner_->PostImmediateCompletion(this, task_->SerialId(), task_->MainThread());
}

void DownloadAgent::CompleteImmediately(int32_t serialId) {
    if (abandoned_ || task_ == nullptr || task_->SerialId() != serialId ||
        task_->Status() != DownloadTaskStatus::Doing)
        return;
    waitTime_ = 0;
    // Zero new bytes: Start left startLength_ equal to savedLength_, so the length check passes
    // and the usual finish follows.
    DoDownloadComplete(0);
}

void DownloadAgent::OnDownloadAgentHelperUpdateBytes(IDownloadAgentHelper& sender,
                                                     const DownloadAgentHelperUpdateBytesEventArgs& e) {
    (void)sender;
    // The wait restarts even for a chunk that the test below drops.
    waitTime_ = 0;
    owner_->ResetAllAgentWaitTime();
    if (disposed_ || abandoned_ || task_ == nullptr || task_->Status() == DownloadTaskStatus::Pause) return;
    try {
        SyncWriteData(e.Offset(), e.Length(), e.GetBytes());
    } catch (const std::exception& ex) {
        // An exception from the update handler ends here as well and fails the task as a write
        // error.
        Fail(ex.what(), ErrorCode::WriteFileError);
    }
}

void DownloadAgent::SyncWriteData(int32_t offset, int32_t length, std::span<const uint8_t> bytes) {
    const std::shared_ptr<DownloadInfo>& info = task_->GetDownloadInfo();
    const bool range = info->IsRangeDownload();
    if (fileStream_ == nullptr) throw std::runtime_error("Cannot access a closed file.");
    const uint8_t* chunk = bytes.data() + offset;
    if (range) {
        std::string md5 = helper_->GetMd5();
        // An empty value is skipped, so it does not overwrite one stored earlier.
        if (!md5.empty()) info->SetMd5(std::move(md5));
        const int64_t start = info->StartPosition();
        const int64_t end = info->EndPosition();
        if (end < start) {
            Log::Error(QVUtility::Format("start {0} end {1}", start, end));
            return;
        }
        // A chunk may end exactly at the end position but not pass it: with start 1000 and end
        // 2000, 1000 bytes fit and 1001 fail the task before anything is written.
        if (start + length > end) {
            Log::Error(QVUtility::Format("start position {0} length {1} end {2}", start, length, end));
            Fail("Length bigger than needed", ErrorCode::AgentWrongFileSize);
            return;
        }
        // Written at the slice's own position, not wherever the stream stands.
        fileStream_->WriteAt(start, chunk, static_cast<size_t>(length));
    } else {
        fileStream_->Write(chunk, static_cast<size_t>(length));
    }
    waitFlushSize_ += length;
    savedLength_ += length;
    // With a flush size of 1000 and chunks of 400, the third chunk brings the count to 1200,
    // flushes, and counting restarts at 0.
    if (waitFlushSize_ >= task_->FlushSize()) {
        fileStream_->Flush();
        waitFlushSize_ = 0;
    }
    // Moved only after the write and any flush succeeded, so a throw leaves the slice at its old
    // position and a resume fetches that chunk again.
    if (range) info->SetStartPosition(info->StartPosition() + length);
    downloadedLength_ += length;
    waitTime_ = 0;
    // Comes last, so the handler sees lengths that already include this chunk.
    if (DownloadAgentUpdate) DownloadAgentUpdate(*this, length);
}

void DownloadAgent::OnDownloadAgentHelperUpdateLength(IDownloadAgentHelper& sender,
                                                      const DownloadAgentHelperUpdateLengthEventArgs& e) {
    (void)sender;
    (void)e;
    // Only a sign of life; the bytes are counted when they are written.
    waitTime_ = 0;
}

void DownloadAgent::OnDownloadAgentHelperComplete(IDownloadAgentHelper& sender,
                                                  const DownloadAgentHelperCompleteEventArgs& e) {
    (void)sender;
    if (abandoned_) return;
    if (task_ == nullptr || task_->Status() == DownloadTaskStatus::Done ||
        task_->Status() == DownloadTaskStatus::Error) {
        engine::Log::Error(
            QVUtility::Format("error with task wrong status {0}", task_ ? StatusName(task_->Status()) : ""));
        return;
    }
    waitTime_ = 0;
    DoDownloadComplete(e.Length());
}

void DownloadAgent::DoDownloadComplete(int64_t length) {
    downloadedLength_ = length;
    // Example: 300 bytes at the start and 200 written make savedLength_ 500. A reported length of
    // 200 passes, 250 fails with 500 != 550.
    if (startLength_ + downloadedLength_ != savedLength_) {
        // Chunks arriving during a pause are dropped, so a mismatch is expected then and the task
        // stays paused.
        if (task_ != nullptr && task_->Status() == DownloadTaskStatus::Pause) return;
        Fail(QVUtility::Format("Internal download error with {0} != {1}", savedLength_,
                               startLength_ + downloadedLength_),
             ErrorCode::AgentWrongFileSize);
        return;
    }
    if (task_ == nullptr) throw StageworkException("Internal download error with m_Task == null.");
    // Kept locally because a callback may reset the agent and clear task_. The guard is declared
    // outside the try block, so Done is set only after whichever handler runs has returned.
    DownloadTask* task = task_;
    const DoneOnExit done(task);
    try {
        helper_->Reset();
        // The file has to be closed before the rename, which Windows can refuse for an open file.
        ReleaseStream(false);
        // A slice's file is the owner's to assemble, and so is an UpdateInfo's: both stay where they are.
        if (!UpdateInfo::IsUpdateInfo(task->UserData()) && !task->GetDownloadInfo()->IsRangeDownload())
            std::filesystem::rename(tempPath_, task->DownloadPath());  // replaces the old file in one step
        task->SetStatus(DownloadTaskStatus::Done);
        if (DownloadAgentSuccess) DownloadAgentSuccess(*this, length);
    } catch (const std::exception& e) {
        // The status becomes Done on this path too, unlike the Error status of a failed transfer;
        // the failure shows only through the callback.
        task->SetStatus(DownloadTaskStatus::Done);
        if (DownloadAgentFailure) DownloadAgentFailure(*this, e.what(), kFinishFailure, 0);
    }
}

void DownloadAgent::Fail(const std::string& errorMessage, int32_t errorCode) {
    // The delete flag is false, so the partial file stays and a later Start can resume from it.
    // The record lives until the handler has returned, which keeps the message it passes on valid.
    const PooledRecord<DownloadAgentHelperErrorEventArgs> record(
        DownloadAgentHelperErrorEventArgs::Create(false, errorMessage, errorCode, 0));
    OnDownloadAgentHelperError(*helper_, *record);
}

void DownloadAgent::OnDownloadAgentHelperError(IDownloadAgentHelper& sender,
                                               const DownloadAgentHelperErrorEventArgs& e) {
    (void)sender;
    if (abandoned_) return;
    helper_->Reset();
    // A timeout calls for ResetHttp on top of the normal reset.
    if (e.ErrorCode() == ErrorCode::HttpTimeout) helper_->ResetHttp();
    try {
        // Released before the removal below, so the file is no longer held open by this agent when
        // it is deleted.
        ReleaseStream(e.DeleteDownloading());
    } catch (const std::exception& ex) {
        Log::Error(ex.what());
    }
    std::error_code ec;
    if (e.DeleteDownloading() && std::filesystem::exists(tempPath_, ec))
        std::filesystem::remove(tempPath_, ec);
    if (task_ == nullptr) return;
    DownloadTask* task = task_;
    const DoneOnExit done(task);
    // Set before the callback, so the handler already sees Error; the Done flag follows when the
    // scope ends.
    task->SetStatus(DownloadTaskStatus::Error);
    if (DownloadAgentFailure) DownloadAgentFailure(*this, e.ErrorMessage(), e.ErrorCode(), e.ErrorLength());
}

void DownloadAgent::ReleaseStream(bool deleteDownload) {
    if (fileStream_ == nullptr) return;
    // Moved out first, so the member is empty even if closing throws and a second call does
    // nothing.
    std::shared_ptr<FileStream> stream = std::move(fileStream_);
    fileStream_.reset();
    if (task_ != nullptr && task_->GetDownloadInfo()->IsRangeDownload())
        task_->GetDownloadInfo()->Release(deleteDownload);
    else
        stream->Close();
}

}  // namespace QVFramework::Download
