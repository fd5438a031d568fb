/*
 * Downloads a set of resource files, checks each one, renames it into place and records it in the
 * installed list. Candidates are added first; UpdateResources queues them and needs a download
 * manager and a finished resource check before it. Update drains the worker queue and starts files
 * as agents come free, and the manager's handlers feed their events back through that queue. A
 * finished file is hashed on a pool thread, and its outcome returns to the queue, where it is
 * recorded, retried or given up. The recursive lock state_ guards the shared state; the pool jobs
 * work without it, and Reset and Shutdown wait for them. Listeners are told through the module's
 * own queue.
 */
#include "download/resource/ResourceUpdater.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/layout/VerifiedFileTable.h"
#include "download/manager/FileStream.h"
#include "download/native/NativeDownloadService.h"
#include "download/resource/ResourceManager.h"
#include "engine/content/AtomicFile.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace fs = std::filesystem;

namespace {

// Reported when a group ends with a verified file although another file failed earlier, so that no
// single error code applies.
constexpr int kCodeGiveUp = 1000;
// The one code on which HandleFailure moves to the next CDN.
constexpr int kCodeTimeout = 1001;
// HTTP status for a range that cannot be served. It is taken to mean that the server has no range
// support, and files are then fetched whole.
constexpr int kCodeRangeRefused = 416;
// HandleFailure tests for a check failure with a range from this code to kCodeHash, so the three
// values have to stay next to each other.
constexpr int kCodeException = 5000;
constexpr int kCodeLength = 5001;
constexpr int kCodeHash = 5002;
// Files of this priority or a higher number wait until StartSilenceDownload opens the queue for
// them.
constexpr int kSilencePriority = 3;

// A steady clock suits measuring spans, as changes to the system time do not move it; the value is
// no calendar time.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "/data/a.bin" gives "/data/a.bin.download". The check reads and renames this file, so the suffix
// has to match the one the downloads write to.
std::string PartialPath(const std::string& path) {
    return QVUtility::Format("{0}.download", path);
}

}  // namespace

// The worker queue is held by shared_ptr because pool jobs keep a reference to it. The engine
// thread id is taken from the constructing thread and used later to create the native service.
ResourceUpdater::ResourceUpdater(ResourceManager& resourceManager)
    : resourceManager_(resourceManager),
      threadModule_(std::make_shared<EngineThreadModule>(resourceManager.WorkerThreadId())),
      engineThreadId_(NativeDownloadService::CurrentThreadId()) {
    const std::string root = resourceManager.ReadWritePath();
    readWriteVersionListFileName_ =
        QVUtility::Path::GetRegularPath(root + "/" + std::string(VerifiedFileTable::kInstalledListName));
    // The temporary name lies in the same folder as the list, so replacing the list is a rename
    // within one directory.
    readWriteVersionListTempFileName_ = QVUtility::Format("{0}.{1}", readWriteVersionListFileName_, "tmp");
    recordInfoFileName_ = QVUtility::Path::GetRegularPath(root + "/RecordInfo.dat");
    recordInfoTempFileName_ = QVUtility::Format("{0}.{1}", recordInfoFileName_, "tmp");
    // The handlers are kept as members because Shutdown has to remove the same ones that
    // SetDownloadManager added.
    startHandler_ = {this, &ResourceUpdater::OnDownloadStart};
    updateHandler_ = {this, &ResourceUpdater::OnDownloadUpdate};
    successHandler_ = {this, &ResourceUpdater::OnDownloadSuccess};
    failureHandler_ = {this, &ResourceUpdater::OnDownloadFailure};
}

// Blocks until the pool jobs are done, since they hold a plain pointer to this object.
ResourceUpdater::~ResourceUpdater() {
    Shutdown();
}

// Queues an event for the module's thread. The job holds the handlers weakly, so an event still
// queued when the updater is gone is dropped. Whatever raise needs must be captured by value,
// because it runs after the calling method has returned.
template <typename F>
void ResourceUpdater::PostMain(F&& raise) {
    resourceManager_.ThreadModule().RunOnNextFrame(
        [events = std::weak_ptr<Events>(events_), raise = std::forward<F>(raise)] {
            if (const std::shared_ptr<Events> alive = events.lock()) raise(*alive);
        });
}

// OnVerified reads this handler under the same lock. Without one it skips the end of a successful
// run altogether, the native message included, so set it before the update starts.
void ResourceUpdater::SetResourceUpdateAllComplete(UpdateAllCompleteHandler handler) {
    std::lock_guard lock(state_);
    events_->allComplete = std::move(handler);
}

void ResourceUpdater::Require() const {
    if (downloadManager_ == nullptr) throw StageworkException("You must set download manager first.");
    if (!checkResourcesComplete_) throw StageworkException("You must check resources complete first.");
}

// Also called by GiveUp and RetryDownload with state_ already held, which works because the mutex
// is recursive. Setting the value it already has does nothing, so the manager is told about
// changes alone.
void ResourceUpdater::SetPaused(bool paused) {
    std::lock_guard lock(state_);
    if (paused_.load() == paused) return;
    paused_.store(paused);
    if (downloadManager_ != nullptr) downloadManager_->SetPaused(paused);
    // Update stops sending progress while paused, so the last message is sent from here, with a
    // speed of 0.
    if (paused && nativeService_) {
        ProgressRecorder& recorder = resourceManager_.DownloadRecorder();
        nativeService_->SendShowMessageEngineThread(recorder.CurrentLength(), recorder.TotalLength(), 0);
    }
}

// Counts the files asked for through UpdateResource that are neither verified nor given up.
int ResourceUpdater::UpdateWaitingWhilePlayingCount() const {
    std::lock_guard lock(state_);
    return static_cast<int>(updateWaitingInfoWhilePlaying_.size());
}

// Includes files being downloaded now; a file leaves this queue when its check starts.
int ResourceUpdater::UpdateWaitingCount() const {
    std::lock_guard lock(state_);
    return static_cast<int>(updateWaitingInfo_.size());
}

// Keeps a plain pointer, so the manager stays with its owner and has to outlive its use here, up
// to Shutdown.
void ResourceUpdater::SetDownloadManager(IDownloadManager* downloader) {
    if (downloader == nullptr) throw StageworkException("Download manager is invalid.");
    std::lock_guard lock(state_);
    downloadManager_ = downloader;
    downloader->AddDownloadStart(startHandler_);
    downloader->AddDownloadUpdate(updateHandler_);
    downloader->AddDownloadSuccess(successHandler_);
    downloader->AddDownloadFailure(failureHandler_);
}

void ResourceUpdater::AddResourceUpdate(const ResourceName& resourceName, int32_t length,
                                        const std::string& md5, int32_t compressedLength,
                                        const std::string& compressedMd5, const std::string& resourcePath) {
    // The module joined the name to the root through its guard; a path from elsewhere is refused.
    const std::optional<std::string_view> below = BelowRoot(resourcePath, resourceManager_.ReadWritePath());
    if (!below || !StaysInsideRoot(*below)) {
        Log::Error(UnsafeNameMessage(resourceName.Name()));
        return;
    }
    // The range switch is read here for the record and again in UpdateResources for the run.
    auto record = std::make_shared<UpdateInfo>(resourceName, length, md5, compressedLength, compressedMd5,
                                               resourcePath, WDownload::ForceDisableRangeDownload());
    std::lock_guard lock(state_);
    updateCandidateInfo_.emplace(resourceName, std::move(record));
    ++candidateInfoCount_;
    // Lower numbers are more urgent: one file at or below the first-pack priority is enough to
    // mark that pack as incomplete.
    if (resourceName.Priority() <= ResourceManager::FirstPackPriority) needUpdateFirstPackage_.store(true);
}

// Starts the list again from the module's table of installed files; without a table it stays
// empty. MergeAndEncode later appends to it, so it has to be complete before the first file of a
// run is verified.
void ResourceUpdater::RebuildVersionList() {
    versionList_.manifiest.clear();
    if (const ResourceManager::ReadWriteInfoTable* table = resourceManager_.ReadWriteResourceInfos()) {
        versionList_.manifiest.reserve(table->size());
        for (const auto& [name, info] : *table) {
            Resource entry;
            entry.path = ListText(name.Name());
            entry.md5 = ListText(info.Md5());
            entry.size = info.Length();
            versionList_.manifiest.push_back(std::move(entry));
        }
    }
}

// Lifts the second condition of Require, even when no list is to be written. When one is, it is
// written on the calling thread before this returns.
void ResourceUpdater::CheckResourceComplete(bool needGenerateReadWriteVersionList) {
    std::lock_guard lock(state_);
    checkResourcesComplete_ = true;
    if (!needGenerateReadWriteVersionList) return;
    RebuildVersionList();
    std::error_code error;
    // An error is not looked at here: if the folder is missing, the write that follows fails and
    // logs it.
    fs::create_directories(fs::path(readWriteVersionListTempFileName_).parent_path(), error);
    GenerateReadWriteVersionList();
}

// The map entry is created by the first file of its priority, so priorities beyond the preset 1 to
// 3 get a group too.
void ResourceUpdater::AddGroupFile(const ResourceName& name, int64_t length) {
    ResourceGroup& group = groupInfos_[name.Priority()];
    group.Priority = name.Priority();
    group.TotalLength += length;
    group.TotalCount += 1;
}

// Queues the candidates, adds the progress of earlier runs to the group totals and opens the
// reporting. The downloads themselves start from Update.
void ResourceUpdater::UpdateResources(const std::string& versionMD5, int32_t downloadedCount,
                                      int64_t downloadedLength,
                                      const std::map<int32_t, GroupRecordInfo>* groupRecordInfos) {
    std::lock_guard lock(state_);
    lastStartTimeMs_ = NowMs();
    if (WDownload::ForceDisableRangeDownload()) {
        rangeDownloadValid_ = false;
        Log::ReportInfo("UpdateResources", "User force disabled big file range download", false);
    } else {
        // Turned on again for each run, as a 416 in an earlier one may have turned it off.
        rangeDownloadValid_ = true;
    }
    Require();
    groupInfos_.clear();
    // The three groups exist even without files. An empty one counts as complete (0 of 0), so its
    // listeners are still told and it does not hold up the groups after it.
    for (int32_t priority : {1, 2, 3}) groupInfos_[priority].Priority = priority;
    for (const auto& [name, record] : updateCandidateInfo_) {
        // The queue shares the record with the candidate map. A file that leaves the queue after a
        // failure is still a candidate, which is what RetryDownload relies on.
        updateWaitingInfo_.emplace(name, record);
        AddGroupFile(name, record->Length());
    }
    recordInfo_ = RecordInfo{};
    recordInfo_.versionMD5 = versionMD5;
    recordInfo_.downloadedCount = downloadedCount;
    recordInfo_.downloadedLength = downloadedLength;
    if (groupRecordInfos != nullptr) recordInfo_.groupRecordInfos = *groupRecordInfos;
    // Earlier downloads count in both the done and the total figures. With 3 files of 300 bytes
    // queued and 2 files of 200 bytes recorded, the group starts at 200 of 500 bytes and 2 of 5
    // files.
    for (const auto& [priority, record] : recordInfo_.groupRecordInfos) {
        const auto found = groupInfos_.find(priority);
        if (found == groupInfos_.end()) continue;
        found->second.CurrentLength += record.downloadedLength;
        found->second.TotalLength += record.downloadedLength;
        found->second.SuccessCount += record.downloadedCount;
        found->second.TotalCount += record.downloadedCount;
    }
    RebuildVersionList();
    failureFlag_ = false;
    // Announces the groups that are complete from the start, since no finished file would trigger
    // that for them.
    threadModule_->RunOnNextFrame([this] {
        std::lock_guard inner(state_);
        TryNotifyGroupDownloaded();
    });
    // The result may be empty, hence the test before each use of the service.
    nativeService_ = NativeDownloadService::Create(engineThreadId_);
    if (nativeService_) nativeService_->StartDownload();
    nativeProgressMode_ =
        WDownload::DisableSilenceUpdate() ? NativeProgressMode::AllPack : NativeProgressMode::FirstPack;
    // Group 2 is reported when group 1 completes, and group 3 by StartSilenceDownload.
    ReportGroupAssetsStart(1);
    resourceManager_.WakeWorker();
}

// Empties the queue alone: downloads under way go on, and the files stay candidates for a later
// retry.
void ResourceUpdater::StopUpdateResources() {
    std::lock_guard lock(state_);
    Require();
    updateWaitingInfo_.clear();
}

// Fetches one file ahead of the queue, without regard to free agents or the gate for silent files.
// It is matched by name text, so the priority given by the caller does not matter; a name that is
// no candidate is ignored.
void ResourceUpdater::UpdateResource(const ResourceName& resourceName) {
    std::lock_guard lock(state_);
    Require();
    for (const auto& [name, record] : updateCandidateInfo_) {
        if (name.Name() != resourceName.Name()) continue;
        // The insert fails for a file already asked for, so repeated requests start one download.
        if (updateWaitingInfoWhilePlaying_.insert(record.get()).second) DownloadResource(record);
        return;
    }
}

// Queues again whatever is still a candidate: files given up come back, verified ones do not.
void ResourceUpdater::RetryDownload() {
    std::lock_guard lock(state_);
    lastStartTimeMs_ = NowMs();
    alreadyFailed_ = false;
    failureFlag_ = false;
    updateWaitingInfo_.clear();
    for (const auto& [name, record] : updateCandidateInfo_) {
        // Clears the downloading mark, which would otherwise make DownloadResource skip the file.
        record->ResetDownloadState();
        updateWaitingInfo_.emplace(name, record);
    }
    // A group that ended Failed is counted again, so it can complete and be announced after the retry.
    for (auto& [priority, group] : groupInfos_) {
        group.FailedCount = 0;
        if (group.State == GroupDownloadState::Failed) group.State = GroupDownloadState::Idle;
    }
    // GiveUp left the updater paused, and Update starts no files until this is undone.
    SetPaused(false);
    threadModule_->RunOnNextFrame([this] {
        std::lock_guard inner(state_);
        TryNotifyGroupDownloaded();
    });
    if (nativeService_) nativeService_->StartDownload();
    resourceManager_.WakeWorker();
}

// Zero or less means no cap, as DispatchReadyFiles applies the number when it is positive. The
// lock ends before the log call.
void ResourceUpdater::UpdateAgentCount(int agentCount) {
    {
        std::lock_guard lock(state_);
        maxAgentCount_ = agentCount;
    }
    Log::ReportInfo("ResourceUpdater", QVUtility::Format("Agent count changed to {0}", agentCount), false);
}

// Opens the queue for files of kSilencePriority and above, which DispatchReadyFiles holds back
// until then.
void ResourceUpdater::StartSilenceDownload() {
    std::lock_guard lock(state_);
    enableSilenceUpdate_ = true;
    // In AllPack mode the display already covers these files, so the mode is left as it is.
    if (nativeProgressMode_ == NativeProgressMode::FirstPack) {
        nativeProgressMode_ = NativeProgressMode::SilencePack;
        if (nativeService_) nativeService_->StartDownload();
    }
    lastStartTimeMs_ = NowMs();
    ReportGroupAssetsStart(kSilencePriority);
    resourceManager_.WakeWorker();
}

// Hands out a pointer to one shared copy that a later call overwrites, so a caller copies what it
// wants to keep.
const GroupInfo* ResourceUpdater::GetGroupInfo(int group) {
    std::lock_guard lock(state_);
    const auto found = groupInfos_.find(group);
    if (found != groupInfos_.end()) {
        const ResourceGroup& g = found->second;
        cacheGroupInfo_ = GroupInfo{g.Priority,   g.SuccessCount,  g.FailedCount,
                                    g.TotalCount, g.CurrentLength, g.TotalLength};
    }
    return &cacheGroupInfo_;
}

void ResourceUpdater::WaitForChecks(std::unique_lock<std::recursive_mutex>& lock) {
    // Checks do not take state_, so waiting under it is safe; their outcomes are dropped by the generation.
    (void)lock;
    std::unique_lock checks(checksMutex_);
    // Returns at once when no check runs; the condition also covers wake-ups without cause.
    checksDone_.wait(checks, [this] { return runningChecks_ == 0; });
}

// Drops the state of a run. Callers first wait for the pool jobs and write out cachedUpdateInfo_,
// which is not touched here.
void ResourceUpdater::Clear() {
    // Outcomes still in the queue carry the old number and are ignored. A check started under
    // generation 4 finds 5 here and does nothing.
    ++generation_;
    updateWaitingInfo_.clear();
    updateCandidateInfo_.clear();
    candidateInfoCount_.store(0);
    // This set and checking_ hold plain pointers to the records, so they are emptied together with
    // the maps that own them.
    updateWaitingInfoWhilePlaying_.clear();
    dirtyUpdateInfos_.clear();
    checking_.clear();
    groupInfos_.clear();
    alreadyFailed_ = false;
    if (nativeService_) nativeService_->Dispose();
    nativeService_.reset();
}

// The order matters: running checks end first, then the verified files are written to the lists,
// and after that the state they came from is dropped.
void ResourceUpdater::Reset() {
    std::unique_lock lock(state_);
    WaitForChecks(lock);
    // After a write under way on the pool, the batch still waiting is written now, not lost.
    if (!cachedUpdateInfo_.empty()) GenerateReadWriteVersionList();
    // Needed for an empty batch too, since a background write may still be running.
    WaitForListWrite();
    Clear();
    versionList_.manifiest.clear();
    versionList_.version.clear();
    rangeDownloadValid_ = true;
}

void ResourceUpdater::Shutdown() {
    std::unique_lock lock(state_);
    // Removed before the waits, so that no new events come in meanwhile. The handlers do not take
    // state_, so holding it here cannot lock up against one that runs under the manager's lock.
    // The pointer is kept, and the destructor comes through here again, so the manager has to
    // outlive the updater.
    if (downloadManager_ != nullptr) {
        downloadManager_->RemoveDownloadStart(startHandler_);
        downloadManager_->RemoveDownloadUpdate(updateHandler_);
        downloadManager_->RemoveDownloadSuccess(successHandler_);
        downloadManager_->RemoveDownloadFailure(failureHandler_);
    }
    WaitForChecks(lock);
    if (!cachedUpdateInfo_.empty()) GenerateReadWriteVersionList();
    // The background job uses this object until it reports its end, so the destructor may not go
    // on before that.
    WaitForListWrite();
    Clear();
}

// The manager's handlers: they run under its lock, so they copy the event into the worker queue only.

void ResourceUpdater::OnDownloadStart(IDownloadManager& sender, const DownloadStartEventArgs& e) {
    (void)sender;
    // The pointer form of any_cast gives null for another type instead of throwing, so downloads
    // without one of our records are passed over. DownloadResource stores exactly this type.
    const auto* record = std::any_cast<RecordPtr>(&e.UserData());
    if (record == nullptr) return;
    // HandleStart narrows the length to 32 bits: 2147483647 still passes, one more throws.
    if (e.CurrentLength() > std::numeric_limits<int32_t>::max())
        throw StageworkException(QVUtility::Format("File '{0}' is too large.", e.DownloadPath()));
    // The values are copied because the event is lent for the duration of the call, while the job
    // runs at a later drain of the queue.
    threadModule_->RunOnNextFrame(
        [this, record = *record, path = e.DownloadPath(), uri = e.DownloadUri(), length = e.CurrentLength()] {
            std::lock_guard lock(state_);
            HandleStart(record, path, uri, length);
        });
}

void ResourceUpdater::OnDownloadUpdate(IDownloadManager& sender, const DownloadUpdateEventArgs& e) {
    (void)sender;
    const auto* record = std::any_cast<RecordPtr>(&e.UserData());
    if (record == nullptr) return;
    threadModule_->RunOnNextFrame([this, record = *record, serial = e.SerialId(), path = e.DownloadPath(),
                                   uri = e.DownloadUri(), length = e.CurrentLength(), delta = e.DeltaLength(),
                                   slice = e.GetDownloadInfo()] {
        std::lock_guard lock(state_);
        HandleUpdate(record, serial, path, uri, length, delta, slice);
    });
}

void ResourceUpdater::OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e) {
    (void)sender;
    const auto* record = std::any_cast<RecordPtr>(&e.UserData());
    if (record == nullptr) return;
    threadModule_->RunOnNextFrame([this, record = *record, path = e.DownloadPath(), uri = e.DownloadUri(),
                                   slice = e.GetDownloadInfo()] {
        std::lock_guard lock(state_);
        HandleSuccess(record, path, uri, slice);
    });
}

void ResourceUpdater::OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e) {
    (void)sender;
    const auto* record = std::any_cast<RecordPtr>(&e.UserData());
    if (record == nullptr) return;
    Failure failure{e.SerialId(),     e.DownloadPath(), e.DownloadUri(),
                    e.ErrorMessage(), e.ErrorCode(),    nullptr};
    // The slice is kept for range downloads alone. HandleFailure reads a set slice as the failure
    // of one part, and an empty one as that of the whole file.
    if (e.GetDownloadInfo() && e.GetDownloadInfo()->IsRangeDownload()) failure.slice = e.GetDownloadInfo();
    threadModule_->RunOnNextFrame([this, record = *record, failure = std::move(failure)] {
        std::lock_guard lock(state_);
        HandleFailure(record, failure);
    });
}

// Changes no state, just forwards the event. The narrowing cast relies on the limit tested in
// OnDownloadStart.
void ResourceUpdater::HandleStart(const RecordPtr& record, const std::string& path, const std::string& uri,
                                  int64_t currentLength) {
    PostMain([name = record->GetResourceName(), path, uri, length = static_cast<int32_t>(currentLength),
              compressed = record->CompressedLength(), retry = record->RetryCount()](Events& events) {
        if (events.start) events.start(name, path, uri, length, compressed, retry);
    });
}

void ResourceUpdater::HandleUpdate(const RecordPtr& record, int32_t serialId, const std::string& path,
                                   const std::string& uri, int64_t currentLength, int64_t deltaLength,
                                   const std::shared_ptr<DownloadInfo>& slice) {
    // Progress of any file ends the streak of failed files that HandleFailure counts.
    continuousFailedFileCount_ = 0;
    ProgressRecorder& recorder = resourceManager_.DownloadRecorder();
    recorder.RecordDeltaLength(deltaLength);
    // More bytes than expected cannot be the right file. With 1000 needed, 1000 passes and 1001
    // stops the download, deletes the partial and is treated as a failure.
    if (record->CompressedLength() < currentLength) {
        if (downloadManager_ != nullptr) downloadManager_->RemoveDownload(serialId);
        // Releases the record's hold on the partial file before the file is deleted.
        record->Release(true);
        std::error_code error;
        fs::remove(PartialPath(path), error);
        // The bytes just thrown away were counted already, so they are taken back or the total
        // would drift upward.
        recorder.RecordDeltaLength(-currentLength);
        Failure failure{serialId,
                        path,
                        uri,
                        QVUtility::Format("When download update, downloaded length is larger than compressed "
                                          "length, need '{0}', downloaded '{1}'.",
                                          record->CompressedLength(), currentLength),
                        kCodeException,
                        nullptr};
        HandleFailure(record, failure);
        return;
    }
    // Notes that the slice progress needs saving. Update saves once per file and pass, however
    // many events came in between.
    if (record->GetDownloadInfo() != nullptr && slice && slice->IsRangeDownload()) {
        const ResourceName& name = record->GetResourceName();
        bool dirty = false;
        for (const ResourceName& each : dirtyUpdateInfos_) dirty = dirty || each.Name() == name.Name();
        if (!dirty) dirtyUpdateInfos_.push_back(name);
    }
    // The length is at most the compressed length here, as larger values returned above.
    PostMain([name = record->GetResourceName(), path, uri, length = static_cast<int32_t>(currentLength),
              compressed = record->CompressedLength()](Events& events) {
        if (events.changed) events.changed(name, path, uri, length, compressed);
    });
}

// One pass of the worker. The queue is drained even while paused, so outcomes and failures are
// handled; starting files, saving slices and showing progress wait until the pause ends.
void ResourceUpdater::Update(float elapseSeconds, float realElapseSeconds) {
    std::lock_guard lock(state_);
    threadModule_->Update(elapseSeconds, realElapseSeconds);
    if (paused_.load()) return;
    // With too many pool jobs running, the rest of the pass is skipped, so no further files arrive
    // to be checked.
    if (ResourceManager::CurrentWorkerCount() > WDownload::MaxWorkerCount()) return;
    DispatchReadyFiles();
    if (!dirtyUpdateInfos_.empty()) {
        for (const ResourceName& name : dirtyUpdateInfos_) {
            // A file that has left the queue since then is being checked or was given up, so its
            // slice progress is not saved.
            const auto found = updateWaitingInfo_.find(name);
            if (found != updateWaitingInfo_.end()) found->second->SaveDownloadInfo();
        }
        dirtyUpdateInfos_.clear();
    }
    // Uses unscaled time and sends progress roughly once a second, on the first pass that goes
    // beyond 1.0.
    updateTimeEscaped_ += realElapseSeconds;
    if (updateTimeEscaped_ > 1.0f) {
        updateTimeEscaped_ = 0;
        UpdateNativeProgress();
    }
}

// Starts as many files as there is room for and leaves the rest for later passes.
void ResourceUpdater::DispatchReadyFiles() {
    if (updateWaitingInfo_.empty() || downloadManager_ == nullptr) return;
    // Tasks the manager has yet to start will take agents as well: 5 free agents and 2 waiting
    // tasks leave room for 3.
    int free = downloadManager_->FreeAgentCount() - downloadManager_->WaitingTaskCount();
    // With a cap, the room is what the cap leaves: a cap of 4 with 3 agents working gives 1.
    if (free > 0 && maxAgentCount_ > 0) free = maxAgentCount_ - downloadManager_->WorkingAgentCount();
    if (free <= 0) return;
    int added = 0;
    // DownloadResource may finish a file at once (all slices on disk), which changes the queue.
    std::vector<RecordPtr> walk;
    for (const auto& [name, record] : updateWaitingInfo_) {
        // Stopping at the first silent file, instead of skipping it, relies on the map being
        // ordered by priority.
        if (name.Priority() >= kSilencePriority && !enableSilenceUpdate_) break;
        walk.push_back(record);
    }
    for (const RecordPtr& record : walk) {
        // A sliced file adds one task per slice and is not split over passes. With room for 3, a
        // file of 8 slices still adds 8, and the loop ends there.
        added += DownloadResource(record);
        if (added >= free) break;
    }
}

// Gives the number of tasks handed to the manager, 0 for a file that is already loading or being
// checked. Callers hold state_ and have made sure that a manager is set.
int ResourceUpdater::DownloadResource(const RecordPtr& record) {
    if (record->Downloading() || checking_.count(record.get()) != 0) return 0;
    record->SetDownloading(true);
    // After a timeout the replacement CDN serves each file started from then on, until GiveUp
    // clears it.
    const std::string prefix = !retryCdn_.empty() ? retryCdn_ : resourceManager_.UpdatePrefixUri();
    record->SetCurrentCdn(prefix);
    const std::string uri = QVUtility::Path::GetRemotePath(prefix + "/" + record->Md5());
    if (RangeDownloadInfo* ranges = record->GetDownloadInfo(); ranges != nullptr && rangeDownloadValid_) {
        // The slices open the partial file themselves: its folder must be there first.
        std::error_code error;
        fs::create_directories(fs::path(record->ResourcePath()).parent_path(), error);
        int count = 0;
        for (const std::shared_ptr<DownloadInfo>& slice : ranges->DownloadInfos) {
            // Finished and running slices are passed over, so a retry fetches just the ones that
            // failed or had not begun.
            const DownloadInfo::State state = slice->DownloadSate();
            if (state != DownloadInfo::State::None && state != DownloadInfo::State::Failed) continue;
            slice->SetDownloadSate(DownloadInfo::State::Downloading);
            // The record travels as user data; that is how the handlers find their file again, and
            // it keeps the record alive meanwhile.
            downloadManager_->AddDownload(record->ResourcePath(), uri, "", 0, std::any(record),
                                          threadModule_.get(), slice);
            ++count;
        }
        // Every slice already on disk (a run cut between the last write and its completion): check it now.
        if (count == 0 && record->RemainRangeCount() <= 0 && record->RetryMaxRangeCount() == 0)
            StartCheck(record, record->ResourcePath(), uri);
        return count;
    }
    // Ranges were switched off after this file had been cut up. Its slices go first, so that the
    // handlers treat what follows as a whole-file download.
    if (record->GetDownloadInfo() != nullptr) record->SetRangeNotValid();
    auto whole = std::make_shared<DownloadInfo>();
    whole->SetTotalLength(record->CompressedLength());
    downloadManager_->AddDownload(record->ResourcePath(), uri, "", 0, std::any(record), threadModule_.get(),
                                  std::move(whole));
    return 1;
}

void ResourceUpdater::HandleSuccess(const RecordPtr& record, const std::string& path, const std::string& uri,
                                    const std::shared_ptr<DownloadInfo>& slice) {
    continuousFailedFileCount_ = 0;
    // A slice that finished after ranges were switched off: the whole-file download replaces it.
    if (slice && slice->IsRangeDownload() && record->GetDownloadInfo() == nullptr) return;
    // Each slice lowers the count and the last one goes on to the check: with 4 slices the first
    // three return at 3, 2 and 1.
    if (record->GetDownloadInfo() != nullptr) {
        if (slice) slice->SetDownloadSate(DownloadInfo::State::Success);
        if (record->DecrementRemainRangeCount() > 0) return;
        std::erase_if(dirtyUpdateInfos_,
                      [&](const ResourceName& n) { return n.Name() == record->GetResourceName().Name(); });
    }
    StartCheck(record, path, uri);
}

// Moves a complete download to a pool thread for checking. A record already in checking_ is turned
// away, so a file has one check at a time.
void ResourceUpdater::StartCheck(const RecordPtr& record, const std::string& path, const std::string& uri) {
    if (!checking_.insert(record.get()).second) return;
    // Out of the queue while it is checked; HandleCheckOutcome puts it back if the check fails.
    updateWaitingInfo_.erase(record->GetResourceName());
    resourceManager_.DownloadRecorder().RecordedFileDownloadComplete(1);
    // The slices are done with the partial file: its stream closes before the check reads and renames it.
    record->Release(true);
    {
        // Raised before the job is handed over, so WaitForChecks cannot miss a job that has yet to
        // begin.
        std::lock_guard checks(checksMutex_);
        ++runningChecks_;
    }
    ResourceManager::AddCurrentWorkerCount(1);
    // Read here under state_, because the pool thread must not look at the record's changing
    // state.
    const bool sliced = record->GetDownloadInfo() != nullptr;
    ThreadedRunner::RunShortLiving(
        [this, queue = threadModule_, generation = generation_, sliced](RecordPtr& rec, std::string& p,
                                                                        std::string& u) {
            // Hashing and renaming run without state_, so Update and the callers are not held up
            // by a large file.
            const CheckOutcome outcome = CheckAndInstall(*rec, sliced);
            // Runs only if this updater drains its queue again; a dropped updater never does.
            queue->RunOnNextFrame([this, generation, rec, p, u, outcome] {
                std::lock_guard lock(state_);
                if (generation == generation_) HandleCheckOutcome(rec, p, u, outcome);
            });
            ResourceManager::AddCurrentWorkerCount(-1);
            resourceManager_.WakeWorker();
            // Has to come last: once the count reaches 0, a waiting Reset or Shutdown goes on and
            // the updater may be destroyed.
            std::lock_guard checks(checksMutex_);
            if (--runningChecks_ == 0) checksDone_.notify_all();
        },
        record, path, uri);
}

// Runs on a pool thread and gives code 0 when the file is in place. The failure paths delete the
// partial, so the next try starts from nothing.
ResourceUpdater::CheckOutcome ResourceUpdater::CheckAndInstall(const UpdateInfo& record, bool sliced) {
    const std::string target = record.ResourcePath();
    const std::string partial = PartialPath(target);
    std::error_code error;
    try {
        // Brings a sliced partial to the exact length, dropping whatever lies beyond it. A shorter
        // file would be filled with zeros and pass the length test, so for sliced files the hash
        // is what decides.
        if (sliced) fs::resize_file(partial, static_cast<uintmax_t>(record.CompressedLength()));
        const uintmax_t size = fs::file_size(partial);
        if (static_cast<int64_t>(size) != record.CompressedLength()) {
            fs::remove(partial, error);
            return {kCodeLength,
                    QVUtility::Format("Resource compressed length error, need '{0}', downloaded '{1}'.",
                                      record.CompressedLength(), static_cast<int64_t>(size))};
        }
        // Files are installed as downloaded, with no unpacking step, so both lengths and both
        // hashes have to agree.
        if (record.Length() != record.CompressedLength() || record.Md5() != record.CompressedMd5())
            throw StageworkException("no support for compressed assets bundle now");
        std::string hash;
        {
            // The inner block closes the stream before the partial is opened again and renamed.
            std::ifstream stream(partial, std::ios::binary);
            if (!stream) throw StageworkException("Can not open '" + partial + "'.");
            hash = QVUtility::MD5Hash(stream);
        }
        if (hash != record.Md5()) {
            fs::remove(partial, error);
            return {kCodeHash, QVUtility::Format("Resource hash code error, need '{0}', downloaded '{1}'.",
                                                 record.Md5(), hash)};
        }
        {
            // Flushed before the rename, so a kill leaves the old file or the whole new one.
            FileStream stream(partial, FileStream::Mode::Open);
            stream.Flush();
        }
        // Replaces an existing target in one step, after the length and the hash have matched.
        fs::rename(partial, target);
        return {};
    } catch (const std::exception& e) {
        // This overload reports through the error code, so the cleanup cannot throw out of the
        // handler.
        fs::remove(partial, error);
        return {kCodeException, QVUtility::Format("Update resource '{0}' with error message '{1}'.", target,
                                                  std::string(e.what()))};
    }
}

// Takes the outcome back on the worker queue under state_. The file leaves checking_ first, or
// DownloadResource would refuse to start it again.
void ResourceUpdater::HandleCheckOutcome(const RecordPtr& record, const std::string& path,
                                         const std::string& uri, const CheckOutcome& outcome) {
    checking_.erase(record.get());
    record->SetDownloading(false);
    if (outcome.code == 0) {
        try {
            // Recording the file may throw, for instance for a name missing from the resource
            // table; that goes the way of a failed download.
            OnVerified(record, path, uri);
        } catch (const std::exception& e) {
            HandleFailure(record, {0, path, uri,
                                   QVUtility::Format("Update resource '{0}' with error message '{1}'.", path,
                                                     std::string(e.what())),
                                   kCodeException, nullptr});
        }
        return;
    }
    // The partial is gone: a sliced file starts every slice again, with fresh counts; its own count limits
    // it.
    if (RangeDownloadInfo* ranges = record->GetDownloadInfo(); ranges != nullptr)
        record->CreateFileRangeInfos(static_cast<int>(record->FileRanges().size()));
    // StartCheck took the file out of the queue. It has to be back before HandleFailure, which
    // leaves it there for a retry or removes it for good.
    updateWaitingInfo_.emplace(record->GetResourceName(), record);
    HandleFailure(record, {0, path, uri, outcome.message, outcome.code, nullptr});
}

// Books a file that is now in place: its state, the lists, the group and, with the last file, the
// end of the run.
void ResourceUpdater::OnVerified(const RecordPtr& record, const std::string& path, const std::string& uri) {
    const ResourceName& name = record->GetResourceName();
    if (updateCandidateInfo_.count(name) == 0) return;  // verified before: a download from before a retry
    ProgressRecorder& recorder = resourceManager_.DownloadRecorder();
    recorder.RecordSuccessDeltaLength(record->Length());
    // The name comes from the record, which the caller keeps alive, so it can be used after the
    // map has dropped its entry.
    updateCandidateInfo_.erase(name);
    --candidateInfoCount_;
    updateWaitingInfoWhilePlaying_.erase(record.get());
    if (ResourceManager::ResourceInfoTable* infos = resourceManager_.ResourceInfos()) {
        const auto found = infos->find(name);
        if (found == infos->end()) throw StageworkException("Resource '" + name.Name() + "' is not known.");
        found->second.MarkReady();
    }
    // Only a file that passed its checks is trusted by the path resolution.
    if (QVFramework::Download::ResourceComponent* component = WDownload::ResourceComponent())
        component->VerifiedFiles().Add(name.Name(), record->Length(), record->Md5());
    // Waits here for the next list write. The compressed lengths are summed beside it, as a large
    // enough batch makes a write due.
    cachedUpdateInfo_.emplace_back(name, ReadWriteResourceInfo(record->Length(), record->Md5()));
    currentGenerateReadWriteVersionListLength_ += record->CompressedLength();
    const int waiting = static_cast<int>(updateWaitingInfo_.size());
    // The last file's lists are written before the run's end is posted; earlier batches on the pool.
    if (candidateInfoCount_.load() < 1)
        GenerateReadWriteVersionList(false);
    else if (ListWriteDue(waiting))
        GenerateReadWriteVersionListInBackground();
    if (candidateInfoCount_.load() <= 0)
        Log::ReportInfo("ResourceUpdateAllComplete", "All files download completed", false);

    // Posted ahead of the group and run events below, so the file's own success is queued first.
    PostMain([name, path, uri, length = record->Length(),
              compressed = record->CompressedLength()](Events& events) {
        if (events.success) events.success(name, path, uri, length, compressed);
    });
    const bool groupDone = OnGroupDownloaded(name, true, record->Length());
    if (waiting <= 0 && candidateInfoCount_.load() > 0 && !failureFlag_) {
        Log::Error("Logic error in resource download completed");
        return;
    }
    // A download that was under way when the run gave up still counts, but the run has ended already.
    if (alreadyFailed_) return;
    // The group ended well with this file, but an earlier failure means the run as a whole cannot
    // succeed.
    if (groupDone && failureFlag_) {
        GiveUp(name.Priority(), kCodeGiveUp);
        return;
    }
    // The run ends once either the candidates or the queue are used up. An empty queue with
    // candidates left gets this far just when files have failed, and the flag then reports that.
    if ((candidateInfoCount_.load() > 0 && waiting > 0) || !events_->allComplete) return;
    const bool flag = failureFlag_;
    if (nativeService_) {
        if (flag)
            nativeService_->ShowFailed();
        else
            nativeService_->ShowSuccess();
    }
    Log::ReportInfo("ResourceUpdateAllComplete",
                    QVUtility::Format("OnDownloadedFileVerifySuccess ResourceUpdateAllComplete with {0} "
                                      "candidateInfoCount {1} waitingCount {2}",
                                      flag ? "True" : "False", candidateInfoCount_.load(), waiting),
                    false);
    PostMain([flag, priority = name.Priority()](Events& events) {
        if (events.allComplete) events.allComplete(flag, priority);
    });
}

// Decides between three ways on: try the file again, drop it and continue, or give up the run.
void ResourceUpdater::HandleFailure(const RecordPtr& record, const Failure& failure) {
    const ResourceName& name = record->GetResourceName();
    RangeDownloadInfo* ranges = record->GetDownloadInfo();
    // Another slice of a file that lost its slices (a 416): its whole-file download is already queued.
    if (failure.slice && ranges == nullptr) return;
    if (ranges != nullptr)
        std::erase_if(dirtyUpdateInfos_, [&](const ResourceName& n) { return n.Name() == name.Name(); });
    // Posted for each failure handled, also one that is retried, and with the retry count as it
    // was before this failure raises it.
    PostMain([name, uri = failure.downloadUri, retry = record->RetryCount(), total = updateRetryCount_.load(),
              message = failure.message, code = failure.code](Events& events) {
        if (events.failure) events.failure(name, uri, retry, total, message, code);
    });
    // Codes 5000 to 5002 without a slice concern the file as a whole. After a failed check the
    // slices have been made anew, so they are not marked as failed below.
    const bool checkFailure = failure.code >= kCodeException && failure.code <= kCodeHash && !failure.slice;
    if (ranges != nullptr && !checkFailure) {
        if (failure.slice) {
            failure.slice->SetDownloadSate(DownloadInfo::State::Failed);
        } else {
            // With no slice named, the whole file failed, and marking each slice lets
            // DownloadResource queue them all again.
            for (const std::shared_ptr<DownloadInfo>& slice : ranges->DownloadInfos)
                slice->SetDownloadSate(DownloadInfo::State::Failed);
        }
    }
    // Switches ranges off for the files started later in the run, not just this one. The local
    // pointer is reset because SetRangeNotValid takes the slices away, and the code below then
    // follows the whole-file path.
    if (failure.code == kCodeRangeRefused) {
        rangeDownloadValid_ = false;
        record->SetRangeNotValid();
        ranges = nullptr;
        Log::ReportInfo("OnDownloadFailure",
                        "Server not support range download,download url is " + failure.downloadUri +
                            " path is " + failure.downloadPath,
                        false);
    }
    // A check failure is counted on the file itself, whatever its slices.
    const bool canRetry = checkFailure && ranges != nullptr
                              ? record->RetryCount() < updateRetryCount_.load()
                              : record->CheckRetryCount(updateRetryCount_.load(), failure.slice.get());
    // A long enough streak of dropped files ends the retries even for files that have tries left.
    if (continuousFailedFileCount_ <= kMaxContinuousFailedFiles && canRetry) {
        // A timeout points at the host, so the file and those started after it move to the next
        // CDN; other errors stay on the current one.
        if (failure.code == kCodeTimeout) {
            std::string next = resourceManager_.GetNextCdn(record->CurrentCdn());
            record->SetCurrentCdn(next);
            retryCdn_ = std::move(next);
        }
        if (failure.slice && ranges != nullptr && ranges->DownloadInfos.size() > 1) {
            // Other slices may still run: only this slice goes again, at the next dispatch.
            record->IncreaseRetryCount(failure.slice.get());
            record->SetDownloading(false);
        } else {
            record->SetDownloading(false);
            if (checkFailure && ranges != nullptr)
                record->SetRetryCount(record->RetryCount() + 1);
            else
                record->IncreaseRetryCount(failure.slice.get());
        }
        // Files in the normal queue are picked up by DispatchReadyFiles. One requested through
        // UpdateResource is started here, without waiting for room.
        if (updateWaitingInfoWhilePlaying_.count(record.get()) != 0) DownloadResource(record);
        return;
    }
    // From here on the file is dropped for this run. It remains a candidate, so RetryDownload can
    // bring it back.
    ++continuousFailedFileCount_;
    failureFlag_ = true;
    record->SetDownloading(false);
    // A later retry of the run gives the file its full number of tries again.
    record->SetRetryCount(0);
    updateWaitingInfo_.erase(name);
    updateWaitingInfoWhilePlaying_.erase(record.get());
    const bool groupDone = OnGroupDownloaded(name, false, record->Length());
    if (alreadyFailed_) return;
    const int waiting = static_cast<int>(updateWaitingInfo_.size());
    // The run continues past a dropped file just when that file was the last of its group, others
    // are waiting and the streak is short; otherwise it is given up.
    if (groupDone && waiting != 0 && continuousFailedFileCount_ <= kMaxContinuousFailedFiles - 1 &&
        candidateInfoCount_.load() != 0)
        return;
    GiveUp(name.Priority(), failure.code);
}

// Ends the run as failed: puts the queued records back to their starting state, stops the
// downloads, pauses and tells the listeners. The candidates are kept for RetryDownload.
void ResourceUpdater::GiveUp(int32_t priority, int32_t code) {
    retryCdn_.clear();
    // Set before anything else can finish: files that still come in are booked, but do not report
    // the end a second time.
    alreadyFailed_ = true;
    continuousFailedFileCount_ = 0;
    // The records are shared with the candidate map, so they are reset before the queue lets go of
    // them.
    for (const auto& [name, record] : updateWaitingInfo_) {
        record->SetCurrentCdn(std::string());
        record->ResetDownloadState();
    }
    updateWaitingInfo_.clear();
    updateWaitingInfoWhilePlaying_.clear();
    dirtyUpdateInfos_.clear();
    if (downloadManager_ != nullptr) downloadManager_->RemoveAllDownloads();
    SetPaused(true);
    if (nativeService_) nativeService_->ShowFailed();
    PostMain([priority](Events& events) {
        if (events.allComplete) events.allComplete(true, priority);
    });
    ReportGroupAssetsFailed(priority, code);
}

// Counts a file that was verified or dropped and tells whether its group has ended. A priority
// without a group counts as ended. Failed files count too: 4 verified and 1 dropped complete a
// group of 5, which then ends as Failed.
bool ResourceUpdater::OnGroupDownloaded(const ResourceName& name, bool success, int64_t length) {
    const auto found = groupInfos_.find(name.Priority());
    if (found == groupInfos_.end()) return true;
    ResourceGroup& group = found->second;
    if (success) {
        group.SuccessCount += 1;
        group.CurrentLength += length;
    } else {
        group.FailedCount += 1;
    }
    if (group.SuccessCount + group.FailedCount < group.TotalCount) return false;
    // Later states are left alone, so a group that was announced already is not announced again.
    if (group.State <= GroupDownloadState::Downloading)
        group.State = group.FailedCount > 0 ? GroupDownloadState::Failed : GroupDownloadState::Completed;
    TryNotifyGroupDownloaded();
    return true;
}

// Announces finished groups in ascending priority. It may be called at any time, as a group
// announced once is passed over.
void ResourceUpdater::TryNotifyGroupDownloaded() {
    for (auto& [key, group] : groupInfos_) {
        if (group.SuccessCount + group.FailedCount >= group.TotalCount &&
            group.State <= GroupDownloadState::Downloading)
            group.State = group.FailedCount > 0 ? GroupDownloadState::Failed : GroupDownloadState::Completed;
        // The first unfinished group ends the walk, so group 2 waits for group 1 even when its
        // files were done earlier. The comparison relies on the order of the states.
        if (group.State < GroupDownloadState::Completed) return;
        if (group.State != GroupDownloadState::Completed) continue;
        if (failureFlag_) {
            // Held back, not dropped: once a retry clears the failure the group is announced.
            Log::Error("Group completed but failed");
            continue;
        }
        // Marks the group as announced before the event is queued.
        group.State = GroupDownloadState::Callback;
        // The first pack is all this display was showing, so it can end, unless the silent
        // download has been enabled.
        if (key == ResourceManager::FirstPackPriority &&
            nativeProgressMode_ == NativeProgressMode::FirstPack && !enableSilenceUpdate_ && nativeService_)
            nativeService_->StopDownload();
        if (group.Priority == ResourceManager::FirstPackPriority) resourceManager_.SetDoingCopyFiles(true);
        // The event gets a copy, as the map may be changed or cleared before it is raised.
        PostMain([copy = group](Events& events) {
            if (events.groupUpdated) events.groupUpdated(copy);
        });
        ReportGroupAssetsCompleted(group);
    }
}

// Reading the span also restarts it, so each report covers the time since the last one. With a
// start at 1000, reports at 4000 and 5500 give 3000 and 1500.
double ResourceUpdater::MillisecondsSinceLastStart() {
    const int64_t now = NowMs();
    const double elapsed = static_cast<double>(now - lastStartTimeMs_);
    lastStartTimeMs_ = now;
    return elapsed;
}

// Sends nothing for a group that does not exist, which happens when the silent download starts
// before UpdateResources.
void ResourceUpdater::ReportGroupAssetsStart(int32_t group) {
    const auto found = groupInfos_.find(group);
    if (found == groupInfos_.end()) return;
    JsonDictionary fields;
    fields.Set("total_size", found->second.TotalLength);
    fields.Set("total_files", found->second.TotalCount);
    fields.Set("group", group);
    fields.Set("new_version", resourceManager_.InternalResourceVersion());
    fields.Set("repair", ResourceManager::DeepCheckMode() ? 1 : 0);
    Log::ReportInfoByEvent("group_update_start", fields, "event");
}

void ResourceUpdater::ReportGroupAssetsCompleted(const ResourceGroup& group) {
    // The second group has no start call of its own, so the end of the first marks its beginning.
    if (group.Priority == 1) ReportGroupAssetsStart(2);
    JsonDictionary fields;
    fields.Set("total_time", MillisecondsSinceLastStart());
    fields.Set("total_size", group.TotalLength);
    fields.Set("total_files", group.TotalCount);
    fields.Set("group", group.Priority);
    fields.Set("group_type", group.Priority <= ResourceManager::FirstPackPriority ? 1 : 2);
    fields.Set("domain", resourceManager_.SelectCdnUrl());
    fields.Set("resolve_time", resourceManager_.CdnSelectTimeInMs());
    Log::ReportInfoByEvent("group_update_success", fields, "event");
}

// Called last by GiveUp. The code is the one that ended the run, and the group is that of the file
// handled at that moment.
void ResourceUpdater::ReportGroupAssetsFailed(int32_t priority, int32_t code) {
    const auto found = groupInfos_.find(priority);
    if (found == groupInfos_.end()) return;
    const ResourceGroup& group = found->second;
    JsonDictionary fields;
    fields.Set("total_time", MillisecondsSinceLastStart());
    fields.Set("total_size", group.TotalLength);
    fields.Set("total_files", group.TotalCount);
    fields.Set("group", group.Priority);
    fields.Set("step_type", 5);
    fields.Set("error_type", code);
    fields.Set("extra", "");
    fields.Set("group_type", group.Priority <= ResourceManager::FirstPackPriority ? 1 : 2);
    fields.Set("domain", resourceManager_.SelectCdnUrl());
    fields.Set("resolve_time", resourceManager_.CdnSelectTimeInMs());
    Log::ReportInfoByEvent("group_update_fail", fields, "error");
}

void ResourceUpdater::UpdateNativeProgress() {
    if (!nativeService_) return;
    const float rawSpeed = resourceManager_.CurrentSpeed();
    // Converting infinity or NaN to an integer is undefined in C++, so such a speed is replaced by
    // the smallest 64-bit value.
    const int64_t speed =
        std::isfinite(rawSpeed) ? static_cast<int64_t>(rawSpeed) : std::numeric_limits<int64_t>::min();
    int64_t current = 0;
    int64_t total = 0;
    // A group that does not exist adds nothing, so the sums also work before a run has set up its
    // groups.
    const auto add = [&](int32_t priority) {
        const auto found = groupInfos_.find(priority);
        if (found == groupInfos_.end()) return;
        current += found->second.CurrentLength;
        total += found->second.TotalLength;
    };
    switch (nativeProgressMode_) {
        case NativeProgressMode::FirstPack:
            add(1);
            add(2);
            break;
        case NativeProgressMode::SilencePack:
            add(kSilencePriority);
            break;
        // Takes the recorder's figures, which grow with each received block, whereas the group
        // sums above grow when a file is verified.
        case NativeProgressMode::AllPack:
            current = resourceManager_.DownloadRecorder().CurrentLength();
            total = resourceManager_.DownloadRecorder().TotalLength();
            break;
    }
    nativeService_->SendShowMessage(current, total, speed);
}

// A write is due with the last candidate, when nothing is left in either queue, or when the batch
// has reached the size limit. Smaller batches wait, which spares rewriting the whole list for each
// file.
bool ResourceUpdater::ListWriteDue(int waiting) const {
    return candidateInfoCount_.load() < 1 ||
           static_cast<int>(updateWaitingInfoWhilePlaying_.size()) + waiting < 1 ||
           currentGenerateReadWriteVersionListLength_ >= kGenerateReadWriteVersionListLength;
}

// Callers may hold state_ meanwhile: the background job does its writing without that lock, so it
// can finish.
void ResourceUpdater::WaitForListWrite() {
    std::unique_lock lock(listWrite_->mutex);
    listWrite_->done.wait(lock, [this] { return !listWrite_->running; });
}

// A complete snapshot with contents, names and options, so that the pool thread writes without
// reading the updater's changing lists.
struct ResourceUpdater::ListBytes {
    std::string list;
    std::string record;
    std::string listFile, listTemp, recordFile, recordTemp;
    bool durable = true;  // the renames flushed before the write ends
    bool failForTest = false;
};

void ResourceUpdater::WriteListBytes(const ListBytes& bytes) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    bool written = false;
    if (bytes.failForTest) {
        error = "No space left on device";
    } else {
        // Both written and flushed before either replaces its file, the list renamed first: a kill between
        // the renames leaves a record that lags, never one ahead of the list. The renames of a run's writes
        // are not flushed (each would wait on one more journal commit of the whole disk, and the run's end
        // on the last one): a power loss may undo the latest, leaving earlier lists whole whose missing
        // files the next check fetches again. Reset, Shutdown and the check's rewrite flush them.
        written = engine::WriteFilesAtomic({{bytes.listFile, bytes.list, bytes.listTemp},
                                            {bytes.recordFile, bytes.record, bytes.recordTemp}},
                                           &error, bytes.durable);
    }
    // A failure is logged and not thrown. The temporary files go, and the next write carries the
    // same entries again.
    if (!written) {
        std::error_code ignored;
        fs::remove(bytes.listTemp, ignored);
        fs::remove(bytes.recordTemp, ignored);
        Log::Error(error);
    }
    AddListWriteTime(std::chrono::steady_clock::now() - started);
}

// Merged first: the list and the record are cumulative, so a failed write is made good by the next. False
// when encoding failed (logged); the lists are then left as they are.
bool ResourceUpdater::MergeAndEncode(ListBytes& bytes) {
    const auto started = std::chrono::steady_clock::now();
    // Has to come before the batch is cleared, as its size is the number of new files.
    recordInfo_.downloadedCount += static_cast<int32_t>(cachedUpdateInfo_.size());
    ResourceManager::ReadWriteInfoTable* table = resourceManager_.ReadWriteResourceInfos();
    for (const auto& [name, info] : cachedUpdateInfo_) {
        // An entry already in the table is kept as it is; the list and the totals below are
        // extended either way.
        if (table != nullptr && table->find(name) == table->end()) table->emplace(name, info);
        recordInfo_.downloadedLength += info.Length();
        Resource entry;
        entry.path = ListText(name.Name());
        entry.md5 = ListText(info.Md5());
        entry.size = info.Length();
        versionList_.manifiest.push_back(std::move(entry));
        GroupRecordInfo& group = recordInfo_.groupRecordInfos[name.Priority()];
        group.downloadedCount += 1;
        group.downloadedLength += info.Length();
    }
    // From here the entries live in the cumulative list alone, so an entry is merged once even if
    // encoding or writing fails.
    cachedUpdateInfo_.clear();
    versionList_.version = resourceManager_.InternalResourceVersion();
    currentGenerateReadWriteVersionListLength_ = 0;
    bool encoded = false;
    try {
        std::ostringstream list;
        if (LocalVersionListSerializer* serializer = resourceManager_.ReadWriteVersionListSerializer())
            serializer->Serialize(list, versionList_);
        bytes.list = list.str();
        bytes.record = QVUtility::Json::ToJson(recordInfo_);
        encoded = true;
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    bytes.listFile = readWriteVersionListFileName_;
    bytes.listTemp = readWriteVersionListTempFileName_;
    bytes.recordFile = recordInfoFileName_;
    bytes.recordTemp = recordInfoTempFileName_;
    // Makes the next few writes fail on request: each one uses up one unit, and WriteListBytes
    // then reports an error instead of writing.
    if (failListWrites_.load() > 0) {
        failListWrites_.fetch_sub(1);
        bytes.failForTest = true;
    }
    AddListWriteTime(std::chrono::steady_clock::now() - started);
    return encoded;
}

// Writes on the calling thread and returns when done. The time recorded as blocking includes the
// wait for a background write.
void ResourceUpdater::GenerateReadWriteVersionList(bool flushFolder) {
    const auto started = std::chrono::steady_clock::now();
    // Both ways of writing use the same temporary files, and an older list must not replace a
    // newer one, so they take turns.
    WaitForListWrite();
    ListBytes bytes;
    bytes.durable = flushFolder;
    if (MergeAndEncode(bytes)) WriteListBytes(bytes);
    blockingListWriteNanos_.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
            .count());
}

void ResourceUpdater::GenerateReadWriteVersionListInBackground() {
    {
        std::lock_guard lock(listWrite_->mutex);
        // The batch stays in cachedUpdateInfo_; the job that is running looks at it again when it
        // has finished.
        if (listWrite_->running) return;
        listWrite_->running = true;
    }
    auto bytes = std::make_shared<ListBytes>();
    bytes->durable = false;
    if (!MergeAndEncode(*bytes)) {
        // No job will start to lower the flag, so it is lowered here; otherwise WaitForListWrite
        // would block for good.
        std::lock_guard lock(listWrite_->mutex);
        listWrite_->running = false;
        listWrite_->done.notify_all();
        return;
    }
    // The job shares ownership of the write state and the queue, and the number of the current run
    // goes with it to the follow-up.
    ThreadedRunner::RunShortLiving(
        [write = listWrite_, queue = threadModule_, this, generation = generation_](
            std::shared_ptr<ListBytes>& b, int&, int&) {
            WriteListBytes(*b);
            // Files verified meanwhile may be due by now; runs only if this updater drains its queue again.
            queue->RunOnNextFrame([this, generation] {
                std::lock_guard lock(state_);
                // The follow-up is skipped after a Reset, with an empty batch, or while the batch
                // is too small to be due.
                if (generation == generation_ && !cachedUpdateInfo_.empty() &&
                    ListWriteDue(static_cast<int>(updateWaitingInfo_.size())))
                    GenerateReadWriteVersionListInBackground();
            });
            // Before the end is told: a caller waiting for it may drop the updater and the module next.
            resourceManager_.WakeWorker();
            std::lock_guard lock(write->mutex);
            write->running = false;
            write->done.notify_all();
        },
        bytes, 0, 0);
}

}  // namespace QVFramework::Download
