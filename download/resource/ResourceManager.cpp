/*
 * Runs a resource update from version list to finished files by owning one helper per stage and
 * passing results between them. SetupResourceUpdater builds and wires the version-list processor,
 * checker and updater; a check then queues files in the updater, drops the first two helpers, and
 * leaves the updater to report groups and the end of the run. A worker thread ticks the updater
 * and the download manager under tickGuard_, so code that swaps either pointer takes that lock.
 * Group completions that arrive while the first pack is being copied are queued and raised after
 * it. Each Drop method detaches handlers before it shuts a helper down.
 */
#include "download/resource/ResourceManager.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/resource/ResourceChecker.h"
#include "download/resource/ResourceUpdater.h"
#include "download/resource/UpdateSpeedChecker.h"
#include "engine/content/Prefs.h"
#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace {

// A function-local static, built on first use, so it can be set from any static initializer. It
// starts empty, which MakeUpdater takes as "use the real updater".
ResourceManager::UpdaterFactory& Factory() {
    static ResourceManager::UpdaterFactory factory;
    return factory;
}

// The real updater, unless a test installed another factory.
std::unique_ptr<IResourceUpdater> MakeUpdater(ResourceManager& module) {
    if (Factory()) return Factory()(module);
    return std::make_unique<ResourceUpdater>(module);
}

}  // namespace

// Process-wide, and read only when SetupResourceUpdater builds an updater: a factory set later
// does not touch one that already exists. An empty function brings the real updater back.
void ResourceManager::SetUpdaterFactory(UpdaterFactory factory) {
    Factory() = std::move(factory);
}

ResourceManager::ResourceManager() : threadModule_(std::make_shared<EngineThreadModule>()) {
    // Started in the body rather than the initializer list, so the members the loop uses at once
    // (locks, queue, pointers) are already constructed.
    worker_ = std::thread([this] { WorkerLoop(); });
}

// Shutdown may already have run. A second pass finds null helpers and a thread that is no longer
// joinable, so it does nothing more.
ResourceManager::~ResourceManager() {
    Shutdown();
}

// One pass runs the queued actions, ticks the updater, ticks the download manager, then sleeps up
// to 2 ms. The updater goes first, so downloads it adds in a pass can be picked up by the manager
// in the same pass.
void ResourceManager::WorkerLoop() {
    updateThreadId_.store(static_cast<int32_t>(::gettid()));
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(kWorkerThreadName.substr(0, 15)).c_str());
    auto lastTimeStamp = std::chrono::steady_clock::now();
    std::deque<std::function<void()>> actions;
    for (;;) {
        {
            // Actions are swapped out under the lock and run after it is released, so an action
            // may itself call QueueThreadSyncAction without deadlock; what it adds runs in the
            // next pass. The quit flag is tested before the swap, so actions still queued at
            // shutdown are not run.
            std::lock_guard lock(wakeMutex_);
            if (quitThread_) return;
            actions.swap(threadSyncActions_);
            wakeRequested_ = false;
        }
        for (std::function<void()>& action : actions) Log::Guarded(action);
        actions.clear();

        const auto now = std::chrono::steady_clock::now();
        // Measured with the steady clock, so a change of the system time cannot give a negative or
        // huge step. A pass 2 ms after the last gives 0.002, passed as both the scaled and the
        // real time, since the worker has no time scale.
        const float elapsed = std::chrono::duration<float>(now - lastTimeStamp).count();
        lastTimeStamp = now;
        {
            // Held for both ticks: while it is taken, neither pointer can be replaced or cleared
            // by the main thread. A long tick therefore makes PauseUpdateResources, RetryDownload
            // and the Drop methods wait.
            std::lock_guard guard(tickGuard_);
            if (resourceUpdater_) Log::Guarded([&] { resourceUpdater_->Update(elapsed, elapsed); });
            if (downloadManager_ != nullptr)
                Log::Guarded([&] { downloadManager_->ThreadUpdate(elapsed, elapsed); });
        }

        std::unique_lock lock(wakeMutex_);
        // The predicate is tested before sleeping, so a wake or an action that came during the
        // ticks starts the next pass at once. Without one, the pass starts after the 2 ms timeout.
        wakeCv_.wait_for(lock, std::chrono::milliseconds(2),
                         [this] { return quitThread_ || wakeRequested_ || !threadSyncActions_.empty(); });
    }
}

// May be called from any thread; an empty action is ignored. Actions run on the worker in the
// order queued, before that pass's ticks and without tickGuard_.
void ResourceManager::QueueThreadSyncAction(std::function<void()> action) {
    if (!action) return;
    {
        std::lock_guard lock(wakeMutex_);
        threadSyncActions_.push_back(std::move(action));
    }
    wakeCv_.notify_one();
}

void ResourceManager::WakeWorker() {
    {
        // The flag is set under the mutex the worker waits with, so a wake cannot fall between its
        // test of the predicate and its sleep. Several wakes before the next pass merge into one.
        std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wakeCv_.notify_one();
}

void ResourceManager::Update(float elapseSeconds, float realElapseSeconds) {
    // Frees checkers dropped since the last frame before anything else runs. A checker dropped
    // inside its own Update below stays in the retired list until the next frame, so it is not
    // destroyed while its code is still on the stack.
    ReleaseRetiredSpeedCheckers();
    if (speedChecker_) speedChecker_->Update(elapseSeconds, realElapseSeconds);
    threadModule_->Update(elapseSeconds, realElapseSeconds);
}

// Helpers go first, then the download manager pointer, then the thread. Must not be called on the
// worker, which would then try to join itself.
void ResourceManager::Shutdown() {
    DropProcessor();
    DropChecker();
    DropUpdater();
    resourceInfos_.reset();
    DropSpeedChecker();
    ReleaseRetiredSpeedCheckers();
    {
        // Once this lock has been held, the worker can no longer reach the manager. The wake-up
        // captures this object, so it is cleared before the pointer is forgotten; the manager
        // itself is not deleted here.
        std::lock_guard guard(tickGuard_);
        if (auto* manager = dynamic_cast<QVFramework::Download::DownloadManager*>(downloadManager_))
            manager->SetWakeUp({});
        downloadManager_ = nullptr;
    }
    {
        std::lock_guard lock(wakeMutex_);
        quitThread_ = true;
    }
    wakeCv_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// Clears the helpers' state but keeps the objects and their handlers, so they can be used again
// without SetupResourceUpdater. A speed check is the exception: it is dropped and has to be
// started anew.
void ResourceManager::Reset() {
    if (resourceChecker_) resourceChecker_->Reset();
    if (versionListProcessor_) versionListProcessor_->Reset();
    if (resourceUpdater_) resourceUpdater_->Reset();
    DropSpeedChecker();
}

void ResourceManager::SetResourceHelper(IResourceHelper* helper) {
    if (helper == nullptr) throw StageworkException("Resource helper is invalid.");
    resourceHelper_ = helper;
}

void ResourceManager::SetReadOnlyPath(const std::string& path) {
    if (path.empty()) throw StageworkException("Read-only path is invalid.");
    // StartCheck raises this flag. Paths of queued files are built from the roots, so changing a
    // root after that would split one run over two folders.
    if (refuseSetFlag_) throw StageworkException("You can not set read-only path at this time.");
    readOnlyPath_ = path;
}

void ResourceManager::SetReadWritePath(const std::string& path) {
    if (path.empty()) throw StageworkException("Read-write path is invalid.");
    if (refuseSetFlag_) throw StageworkException("You can not set read-write path at this time.");
    readWritePath_ = path;
}

// Can be called again: each helper is dropped before its successor is made. The download manager
// may be set before or after this call, since it is handed on here when known and by
// SetDownloadManager otherwise.
void ResourceManager::SetupResourceUpdater() {
    updatableSerializer_ = std::make_unique<UpdatableVersionSerializer>();
    readOnlySerializer_ = std::make_unique<QVFramework::Download::ReadOnlyVersionListSerializer>();
    readWriteSerializer_ = std::make_unique<LocalVersionListSerializer>();
    readWriteSerializerV2_ = std::make_unique<LocalVersionListSerializerV2>();

    DropProcessor();
    versionListProcessor_ = std::make_unique<VersionListProcessor>(*this);
    versionListProcessor_->VersionListUpdateSuccess = [this](const std::string& path,
                                                             const std::string& uri) {
        OnVersionListProcessorUpdateSuccess(path, uri);
    };
    versionListProcessor_->VersionListUpdateFailure = [this](const std::string& uri,
                                                             const std::string& message, int code) {
        OnVersionListProcessorUpdateFailure(uri, message, code);
    };
    if (downloadManager_ != nullptr) versionListProcessor_->SetDownloadManager(downloadManager_);

    DropChecker();
    resourceChecker_ = std::make_unique<ResourceChecker>(*this);
    resourceChecker_->ResourceNeedUpdate = [this](const ResourceName& name, int32_t length,
                                                  const std::string& md5, int32_t compressedLength,
                                                  const std::string& compressedMd5) {
        OnCheckerResourceNeedUpdate(name, length, md5, compressedLength, compressedMd5);
    };
    resourceChecker_->ResourceCheckComplete = [this](bool success, int32_t moved, int32_t removed,
                                                     int32_t updates, int64_t total, int64_t compressed,
                                                     int32_t downloadedCount, int64_t downloadedSize,
                                                     const GroupRecords* records) {
        OnCheckerResourceCheckComplete(success, moved, removed, updates, total, compressed, downloadedCount,
                                       downloadedSize, records);
    };

    DropUpdater();
    std::unique_ptr<IResourceUpdater> updater = MakeUpdater(*this);
    // An installed factory may return null; the module then works without an updater, and the
    // calls that need one do nothing, return a default or throw.
    if (updater) {
        updater->SetResourceUpdateStart({this, &ResourceManager::OnUpdaterResourceUpdateStart});
        updater->SetResourceUpdateChanged({this, &ResourceManager::OnUpdaterResourceUpdateChanged});
        updater->SetResourceUpdateSuccess({this, &ResourceManager::OnUpdaterResourceUpdateSuccess});
        updater->SetResourceUpdateFailure({this, &ResourceManager::OnUpdaterResourceUpdateFailure});
        updater->SetResourceUpdateAllComplete({this, &ResourceManager::OnUpdaterResourceUpdateAllComplete});
        updater->SetResourceGroupUpdated({this, &ResourceManager::OnResourceGroupUpdate});
        if (downloadManager_ != nullptr) updater->SetDownloadManager(downloadManager_);
    }
    // Published only after its handlers and download manager are set, so the worker never ticks a
    // half-wired updater.
    std::lock_guard guard(tickGuard_);
    resourceUpdater_ = std::move(updater);
}

void ResourceManager::SetDownloadManager(IDownloadManager* downloadManager, int maxAgentCount) {
    if (downloadManager == nullptr) throw StageworkException("Download manager is invalid.");
    if (versionListProcessor_) versionListProcessor_->SetDownloadManager(downloadManager);
    if (resourceUpdater_) resourceUpdater_->SetDownloadManager(downloadManager);
    const WDownload::AgentHelperFactory makeHelper = WDownload::HttpAgentHelper();
    // Each call adds this many agents, even for a manager that was set before: two calls with 3
    // add 6. Zero or less adds none.
    for (int i = 0; i < maxAgentCount; ++i) downloadManager->AddDownloadAgentHelper(makeHelper());
    std::lock_guard guard(tickGuard_);
    // Only the concrete DownloadManager has a wake-up; other implementations are served by the 2
    // ms timeout. A manager being replaced loses its wake-up, so it no longer calls into this
    // object.
    if (auto* previous = dynamic_cast<QVFramework::Download::DownloadManager*>(downloadManager_);
        previous != nullptr && downloadManager_ != downloadManager)
        previous->SetWakeUp({});
    downloadManager_ = downloadManager;
    // A chunk the network side hands over gets its tick at once, not at the end of the 2 ms wait.
    if (auto* manager = dynamic_cast<QVFramework::Download::DownloadManager*>(downloadManager))
        manager->SetWakeUp([this] { WakeWorker(); });
}

int ResourceManager::UpdateRetryCount() const {
    return resourceUpdater_ ? resourceUpdater_->UpdateRetryCount() : 0;
}

void ResourceManager::SetUpdateRetryCount(int count) {
    // The setter throws without an updater, while the getter above returns 0, so a value cannot be
    // lost silently.
    if (!resourceUpdater_) throw StageworkException("You can not use UpdateRetryCount at this time.");
    resourceUpdater_->SetUpdateRetryCount(count);
}

void ResourceManager::StartSpeedCheck(const std::string& fileName) {
    // Starting a new race drops the one under way, which then reports no winner to this module.
    DropSpeedChecker();
    speedChecker_ = std::make_unique<UpdateSpeedChecker>(*this);
    if (downloadManager_ != nullptr) speedChecker_->SetDownloadManager(downloadManager_);
    speedChecker_->OnSpeedCheckCompleted = [this](const std::string& url, int timeInMs) {
        OnSpeedCheckerCompleted(url, timeInMs);
    };
    speedChecker_->StartSpeedCheck(*threadModule_, fileName);
}

void ResourceManager::OnSpeedCheckerCompleted(const std::string& cdnUrl, int timeInMs) {
    cdnSelectTimeInMs_ = timeInMs;
    selectCdnUrl_ = cdnUrl;
    // With no winner the first configured address is used, or an empty prefix when none is
    // configured. selectCdnUrl_ keeps the empty answer, so the two can differ: for addresses A and
    // B and no winner, the prefix is A and the selection is empty.
    updatePrefixUri_ = cdnUrl.empty() ? (cdnUrls_.empty() ? std::string() : cdnUrls_.front()) : cdnUrl;
    const std::string winner = cdnUrl;  // the handlers may start another race
    const UpdateSpeedChecker* completing = speedChecker_.get();
    speedCheckCompleted_.Invoke(winner, timeInMs);
    // A handler may have started another race, which put a new checker here; only the finished one
    // is dropped. The comparison holds because a replaced checker stays allocated in the retired
    // list, so its address cannot be reused by the new one.
    if (speedChecker_.get() == completing) DropSpeedChecker();
}

// Retires the checker at once but leaves its destruction to ReleaseRetiredSpeedCheckers, because
// this is also reached from the checker's own completion callback.
void ResourceManager::DropSpeedChecker() {
    if (!speedChecker_) return;
    speedChecker_->Retire();
    retiredSpeedCheckers_.push_back(std::move(speedChecker_));
}

void ResourceManager::ReleaseRetiredSpeedCheckers() {
    if (retiredSpeedCheckers_.empty()) return;
    std::vector<std::unique_ptr<UpdateSpeedChecker>> retired;
    // Swapped into a local list first, so a checker retired during these Shutdown calls goes to
    // the emptied member list and does not disturb the loop.
    retired.swap(retiredSpeedCheckers_);
    for (auto& checker : retired) checker->Shutdown();
}

void ResourceManager::UpdateVersionList(const std::string& vsn, int versionListLength, const std::string& md5,
                                        int compressedLength, const std::string& compressedMd5,
                                        std::shared_ptr<UpdateVersionListCallbacks> callbacks) {
    if (!callbacks) throw StageworkException("Update version list callbacks is invalid.");
    if (!versionListProcessor_) throw StageworkException("You can not use UpdateVersionList at this time.");
    // Stored before the processor starts, so a result reported from within the call below finds
    // its callbacks. A new request replaces the callbacks of the previous one.
    updateVersionListCallbacks_ = std::move(callbacks);
    versionListProcessor_->UpdateVersionList(vsn, versionListLength, md5, compressedLength, compressedMd5,
                                             *threadModule_);
}

void ResourceManager::OnVersionListProcessorUpdateSuccess(const std::string& downloadPath,
                                                          const std::string& downloadUri) {
    // The local copy keeps the callbacks alive if the called function starts another request or
    // finishes a check, both of which replace or clear the member.
    const std::shared_ptr<UpdateVersionListCallbacks> callbacks = updateVersionListCallbacks_;
    if (callbacks) callbacks->UpdateVersionListSuccessCallback()(downloadPath, downloadUri);
}

void ResourceManager::OnVersionListProcessorUpdateFailure(const std::string& downloadUri,
                                                          const std::string& errorMessage, int errorCode) {
    const std::shared_ptr<UpdateVersionListCallbacks> callbacks = updateVersionListCallbacks_;
    if (callbacks && callbacks->UpdateVersionListFailureCallback())
        callbacks->UpdateVersionListFailureCallback()(downloadUri, errorMessage, errorCode);
}

CheckVersionListResult ResourceManager::CheckVersionList(const std::string& latestInternalResourceVersion,
                                                         const std::string& md5) {
    if (!versionListProcessor_) throw StageworkException("You can not use CheckVersionList at this time.");
    return versionListProcessor_->CheckVersionList(latestInternalResourceVersion, md5);
}

void ResourceManager::CheckResources(const std::string& versionMD5, CheckResourcesCompleteCallback callback) {
    StartCheck(versionMD5, std::move(callback), false);
}

void ResourceManager::DeepCheckResources(const std::string& versionMD5,
                                         CheckResourcesCompleteCallback callback) {
    StartCheck(versionMD5, std::move(callback), true);
}

// Both kinds of check start here. The arguments are tested before any state changes, so a refused
// call leaves the paths settable and an earlier callback in place.
void ResourceManager::StartCheck(const std::string& versionMD5, CheckResourcesCompleteCallback callback,
                                 bool deep) {
    if (!callback) throw StageworkException("Check resources complete callback is invalid.");
    if (!resourceChecker_) throw StageworkException("You can not use CheckResources at this time.");
    refuseSetFlag_ = true;
    downloadRecorder_.Reset(0, 0);
    // Set before the check begins, so a check that completes within the call still reaches it.
    // OnCheckerResourceCheckComplete clears it.
    checkResourcesCompleteCallback_ = std::move(callback);
    if (deep)
        resourceChecker_->DeepCheckResources(versionMD5);
    else
        resourceChecker_->CheckResources(versionMD5);
}

// Replaces both tables, so pointers into the old ones become invalid. Space is reserved up front
// for the full resource list, which avoids growing the table while it is filled.
void ResourceManager::CreateResourceTables(size_t capacity) {
    resourceInfos_ = std::make_unique<ResourceInfoTable>();
    resourceInfos_->reserve(capacity);
    readWriteResourceInfos_ = std::make_unique<ReadWriteInfoTable>();
}

void ResourceManager::OnCheckerResourceNeedUpdate(const ResourceName& resourceName, int32_t length,
                                                  const std::string& md5, int32_t compressedLength,
                                                  const std::string& compressedMd5) {
    // Files up to the first-pack priority go to the cache folder under the read-write root, to be
    // moved into place by StartPromotion; later groups are written straight to their final path.
    const std::string relative = resourceName.Priority() <= FirstPackPriority
                                     ? std::string(CacheFolder) + "/" + resourceName.Name()
                                     : resourceName.Name();
    // The name comes from a downloaded list, so it is resolved against the root first. No result
    // means the path would leave the root: the file is logged and not queued.
    const std::optional<std::string> target = PathInsideRoot(readWritePath_, relative);
    if (!target) {
        Log::Error(UnsafeNameMessage(resourceName.Name()));
        return;
    }
    if (resourceUpdater_)
        resourceUpdater_->AddResourceUpdate(resourceName, length, md5, compressedLength, compressedMd5,
                                            QVUtility::Path::GetRegularPath(*target));
}

void ResourceManager::OnCheckerResourceCheckComplete(bool checkSuccess, int32_t movedCount,
                                                     int32_t removedCount, int32_t updateCount,
                                                     int64_t updateTotalLength,
                                                     int64_t updateTotalCompressedLength,
                                                     int32_t downloadedCount, int64_t downloadedSize,
                                                     const GroupRecords* groupRecordInfos) {
    // The check is over, so its helpers go before the caller hears of it. Another check or
    // version-list request from the callback throws until SetupResourceUpdater has built new ones.
    DropProcessor();
    updateVersionListCallbacks_.reset();
    DropChecker();
    if (resourceUpdater_) resourceUpdater_->CheckResourceComplete(removedCount > 0 || movedCount > 0);
    // With nothing to download the updater goes too: later UpdateResources calls do nothing, and
    // RetryDownload reports a failed run at once.
    if (updateCount <= 0) {
        DropUpdater();
        readWriteResourceInfos_.reset();
    }
    // Files finished in an earlier run count towards the total and are then recorded as done. With
    // 3 files of 300 bytes to fetch and 2 of 200 already there, the total is 5 files and 500
    // bytes, of which 2 files and 200 bytes are recorded.
    downloadRecorder_.Reset(updateCount + downloadedCount, updateTotalLength + downloadedSize);
    downloadRecorder_.RecordDeltaLength(downloadedSize);
    downloadRecorder_.RecordedFileDownloadComplete(downloadedCount);
    downloadRecorder_.RecordSuccessDeltaLength(downloadedSize);
    // Moved out and cleared before the call, so it runs once and a callback stored during the call
    // is not overwritten afterwards.
    const CheckResourcesCompleteCallback callback = std::move(checkResourcesCompleteCallback_);
    checkResourcesCompleteCallback_ = nullptr;
    if (callback)
        callback(checkSuccess, movedCount, removedCount, updateCount, updateTotalLength,
                 updateTotalCompressedLength, downloadedCount, downloadedSize, groupRecordInfos);
}

void ResourceManager::UpdateResources(const std::string& version, const std::string& versionMD5,
                                      int32_t downloadedCount, int64_t downloadedLength,
                                      const GroupRecords* groupRecordInfos) {
    (void)version;
    if (resourceUpdater_)
        resourceUpdater_->UpdateResources(versionMD5, downloadedCount, downloadedLength, groupRecordInfos);
}

void ResourceManager::UpdateResource(const std::string& resourceName) {
    if (resourceName.empty()) throw StageworkException("Resource name is invalid.");
    // The caller gives only a name, so it is built with priority 0. Without an updater the request
    // is ignored.
    if (resourceUpdater_) resourceUpdater_->UpdateResource(ResourceName(resourceName, 0));
}

void ResourceManager::PauseUpdateResources(bool flag) {
    // Waits for the running tick, so the flag does not change in the middle of one.
    std::lock_guard guard(tickGuard_);
    if (resourceUpdater_) resourceUpdater_->SetPaused(flag);
}

void ResourceManager::StopUpdateResources() {
    if (resourceUpdater_) resourceUpdater_->StopUpdateResources();
}

void ResourceManager::StartSilenceUpdate() {
    if (resourceUpdater_) resourceUpdater_->StartSilenceDownload();
}

void ResourceManager::UpdateAgentCount(int agentCount) {
    if (resourceUpdater_) resourceUpdater_->UpdateAgentCount(agentCount);
}

// Steps through the addresses in a ring. With A, B and C, the one after C is index (2 + 1) % 3 =
// 0, so A; a single address follows itself. An empty argument stands for the prefix in use, and an
// address not in the list gives the first.
std::string ResourceManager::GetNextCdn(const std::string& currentCdn) const {
    if (cdnUrls_.empty()) return std::string();
    const std::string& current = currentCdn.empty() ? updatePrefixUri_ : currentCdn;
    for (size_t i = 0; i < cdnUrls_.size(); ++i)
        if (cdnUrls_[i] == current) return cdnUrls_[(i + 1) % cdnUrls_.size()];
    return cdnUrls_.front();
}

void ResourceManager::SaveHotUpdateVersion(bool allCompleted) {
    (void)allCompleted;
    // Read before the key is overwritten below, because the refresh needs both the old and the new
    // version.
    const std::string oldVersion = engine::Prefs::GetString(HotUpdateVersionKey, "");
    if (QVFramework::Download::ResourceComponent* component = WDownload::ResourceComponent())
        component->RefreshResourceInfos(oldVersion, internalResourceVersion_);
    engine::Prefs::SetString(UpdatingVersionKey, "");
    engine::Prefs::SetString(HotUpdateVersionKey, internalResourceVersion_);
    engine::Prefs::Save();
}

// Tries the installed promotion, then the component, and hands the result function to exactly one
// of them. With neither, it is called with false before this method returns, so callers must have
// their state ready first.
void ResourceManager::StartPromotion(std::function<void(bool)> onResult) {
    if (promotion_) {
        promotion_(std::move(onResult));
    } else if (QVFramework::Download::ResourceComponent* component = WDownload::ResourceComponent()) {
        component->CopyTempDownloadFiles(false, std::move(onResult));
    } else {
        onResult(false);  // nothing can promote without the local layout
    }
}

void ResourceManager::RunPendingActions() {
    std::deque<std::function<void()>> actions;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapped out under the lock and run outside it, so an action may queue another without
        // deadlock. Actions run in the order they were queued.
        actions.swap(pendingAction_);
    }
    for (std::function<void()>& action : actions) action();
}

// The first pack is saved, copied and only then reported; a later group that finishes during the
// copy waits in the queue. If group FirstPackPriority + 1 ends while files are being copied, its
// completion is raised after that of the first pack.
void ResourceManager::OnResourceGroupUpdate(const ResourceGroup& groupInfo) {
    const int group = groupInfo.Priority;
    if (group == FirstPackPriority) {
        SaveHotUpdateVersion(false);
        startCopyTempFolder_.Invoke();
        StartPromotion([this](bool result) {
            // After a failed copy the downloads stay paused until RetryDownload is called with
            // retryCopyFiles and that copy succeeds.
            if (!result) PauseUpdateResources(true);
            groupCompleted_.Invoke(FirstPackPriority, result);
            completeCopyTempFolder_.Invoke(result, false);
            // Lowered before the queue runs, so completions that arrive from now on are raised
            // directly instead of being added to a queue nobody empties.
            doingCopyFiles_.store(false);
            RunPendingActions();
        });
    } else if (group > FirstPackPriority && doingCopyFiles_.load()) {
        std::lock_guard lock(pendingMutex_);
        pendingAction_.push_back([this, group] { groupCompleted_.Invoke(group, true); });
    } else {
        groupCompleted_.Invoke(group, true);
    }
}

void ResourceManager::OnUpdaterResourceUpdateAllComplete(bool failureFlag, int32_t group) {
    // Held back during a copy, because CompleteAll drops the updater and removes empty folders
    // under the root the copy is working in.
    if (doingCopyFiles_.load()) {
        std::lock_guard lock(pendingMutex_);
        pendingAction_.push_back([this, failureFlag, group] { CompleteAll(failureFlag, group); });
        return;
    }
    CompleteAll(failureFlag, group);
}

void ResourceManager::CompleteAll(bool failureFlag, int32_t group) {
    // Only a run without failures is taken down. After a failure the updater and its table stay,
    // so RetryDownload can continue with the same files.
    if (!failureFlag) {
        DropUpdater();
        readWriteResourceInfos_.reset();
        // The error-code form makes a missing or unreadable folder count as "not a directory"
        // instead of throwing before the event below is raised.
        std::error_code error;
        if (!readWritePath_.empty() && std::filesystem::is_directory(readWritePath_, error))
            QVUtility::Path::RemoveEmptyDirectory(readWritePath_);
    }
    // Raised last: after a successful run, handlers already see the module without an updater, so
    // waiting counts read 0 and ResourceGroups is null.
    Raise(updateAllComplete_, failureFlag, group);
}

void ResourceManager::RetryDownload(int group, bool retryCopyFiles, const std::string& cdn) {
    if (!resourceUpdater_) {
        // No updater means nothing can be retried, so the caller gets the failed completion event
        // rather than silence.
        Raise(updateAllComplete_, true, group);
        return;
    }
    // Repeats only the copy of the first pack, not its download. The second argument of the
    // completion event is true here and false for the first attempt, so handlers can tell them
    // apart.
    if (retryCopyFiles) {
        startCopyTempFolder_.Invoke();
        StartPromotion([this](bool result) {
            completeCopyTempFolder_.Invoke(result, true);
            groupCompleted_.Invoke(FirstPackPriority, result);
            if (result) {
                // Success lifts the pause set by the failed copy and then raises the queued
                // completions. Another failure leaves the downloads paused and the queue
                // untouched.
                PauseUpdateResources(false);
                RunPendingActions();
            }
        });
        return;
    }
    if (!cdn.empty())
        Log::ReportInfo("RetryUpdate", "cdn changed from " + updatePrefixUri_ + " to " + cdn, false);
    // The updater reads the prefix in its ticks on the worker.
    std::lock_guard guard(tickGuard_);
    // An empty address keeps the current prefix. The change and the retry share one lock, so no
    // tick runs between them with the new address and the old state.
    if (!cdn.empty()) updatePrefixUri_ = cdn;
    resourceUpdater_->RetryDownload();
}

template <typename Args, typename... Values>
void ResourceManager::Raise(const EventHandlerList<ResourceManager&, const Args&>& handlers,
                            Values&&... values) {
    // Without handlers no argument object is created, which matters for progress events raised
    // often during a download.
    if (handlers.Empty()) return;
    // The object is pooled and goes back after the handlers return, on the throwing path as well.
    // Handlers must copy what they need and not keep the reference.
    Args* e = Args::Create(std::forward<Values>(values)...);
    try {
        handlers.Invoke(*this, *e);
    } catch (...) {
        ReferencePool::Release(e);
        throw;
    }
    ReferencePool::Release(e);
}

void ResourceManager::OnUpdaterResourceUpdateStart(const ResourceName& resourceName,
                                                   const std::string& downloadPath,
                                                   const std::string& downloadUri, int32_t currentLength,
                                                   int32_t compressedLength, int32_t retryCount) {
    Raise(updateStart_, resourceName.Name(), downloadPath, downloadUri, currentLength, compressedLength,
          retryCount);
}

void ResourceManager::OnUpdaterResourceUpdateChanged(const ResourceName& resourceName,
                                                     const std::string& downloadPath,
                                                     const std::string& downloadUri, int32_t currentLength,
                                                     int32_t compressedLength) {
    Raise(updateChanged_, resourceName.Name(), downloadPath, downloadUri, currentLength, compressedLength);
}

void ResourceManager::OnUpdaterResourceUpdateSuccess(const ResourceName& resourceName,
                                                     const std::string& downloadPath,
                                                     const std::string& downloadUri, int32_t length,
                                                     int32_t compressedLength) {
    Raise(updateSuccess_, resourceName.Name(), downloadPath, downloadUri, length, compressedLength);
}

void ResourceManager::OnUpdaterResourceUpdateFailure(const ResourceName& resourceName,
                                                     const std::string& downloadUri, int32_t retryCount,
                                                     int32_t totalRetryCount, const std::string& errorMessage,
                                                     int32_t errorCode) {
    Raise(updateFailure_, resourceName.Name(), downloadUri, retryCount, totalRetryCount, errorMessage,
          errorCode);
}

void ResourceManager::DropUpdater() {
    if (!resourceUpdater_) return;
    // Detached before Shutdown, so stopping the transfers does not raise these events for a run
    // that is being dropped.
    resourceUpdater_->SetResourceUpdateStart(nullptr);
    resourceUpdater_->SetResourceUpdateChanged(nullptr);
    resourceUpdater_->SetResourceUpdateSuccess(nullptr);
    resourceUpdater_->SetResourceUpdateFailure(nullptr);
    resourceUpdater_->SetResourceUpdateAllComplete(nullptr);
    resourceUpdater_->Shutdown();
    std::unique_ptr<IResourceUpdater> dropped;
    {
        std::lock_guard guard(tickGuard_);
        // Moved out under the lock but destroyed after it is released, at the end of the method:
        // the worker can no longer reach the updater, and its destructor does not hold up the
        // ticks.
        dropped = std::move(resourceUpdater_);
    }
    if (readWriteResourceInfos_) readWriteResourceInfos_->clear();
}

void ResourceManager::DropChecker() {
    if (!resourceChecker_) return;
    // Cleared before Shutdown, so a check that is cut short adds no files and reports no
    // completion.
    resourceChecker_->ResourceNeedUpdate = nullptr;
    resourceChecker_->ResourceCheckComplete = nullptr;
    resourceChecker_->Shutdown();
    resourceChecker_.reset();
}

void ResourceManager::DropProcessor() {
    if (!versionListProcessor_) return;
    versionListProcessor_->VersionListUpdateSuccess = nullptr;
    versionListProcessor_->VersionListUpdateFailure = nullptr;
    versionListProcessor_->Shutdown();
    versionListProcessor_.reset();
}

const std::map<int32_t, ResourceGroup>* ResourceManager::ResourceGroups() const {
    // Points into the updater, so it must not be kept past a call that may drop the updater, such
    // as the end of a successful run.
    return resourceUpdater_ ? &resourceUpdater_->GroupsInfos() : nullptr;
}

float ResourceManager::CurrentSpeed() const {
    return downloadManager_ != nullptr ? downloadManager_->CurrentSpeed() : 0.0f;
}

int32_t ResourceManager::DeepCheckedFileCount() const {
    return resourceChecker_ ? resourceChecker_->ProcessedFileCount() : 0;
}

int32_t ResourceManager::TotalCheckFileCount() const {
    // Gives 1 rather than 0 without a checker, so progress taken as checked files over total is 0
    // / 1 = 0 and not a division by zero.
    return resourceChecker_ ? resourceChecker_->TotalFileCount() : 1;
}

int ResourceManager::UpdateWaitingCount() const {
    return resourceUpdater_ ? resourceUpdater_->UpdateWaitingCount() : 0;
}

int ResourceManager::UpdateWaitingWhilePlayingCount() const {
    return resourceUpdater_ ? resourceUpdater_->UpdateWaitingWhilePlayingCount() : 0;
}

int ResourceManager::UpdateCandidateCount() const {
    return resourceUpdater_ ? resourceUpdater_->UpdateCandidateCount() : 0;
}

bool ResourceManager::Paused() const {
    return resourceUpdater_ ? resourceUpdater_->Paused() : false;
}

bool ResourceManager::NeedUpdateFirstPackage() const {
    // Without an updater the answer is true, the cautious one: nothing here can show that the
    // first pack is complete.
    return resourceUpdater_ ? resourceUpdater_->NeedUpdateFirstPackage() : true;
}

const GroupInfo* ResourceManager::GetGroupInfo(int group) const {
    return resourceUpdater_ ? resourceUpdater_->GetGroupInfo(group) : nullptr;
}

}  // namespace QVFramework::Download
