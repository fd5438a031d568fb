#pragma once
// The resource-manager module: the centre of a content update. It owns the worker thread
// "WDownload.ResourceManager" that ticks the resource updater and the download manager, the sub-objects of
// one run (speed checker, remote-list processor, check, updater) and the tables they share; it turns the
// updater's callbacks into its own events and sequences the first pack's promotion against later group
// completions. Main thread, but for GetNextCdn, PauseUpdateResources, QueueThreadSyncAction, the recorder and
// SetDoingCopyFiles, which the worker also calls.
//
// Shutdown order: the sub-objects are shut down and dropped, then the worker is told to quit and joined.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "download/common/ResourceInfo.h"
#include "download/common/ResourceName.h"
#include "download/common/ResourceNameComparer.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "download/lists/ReadOnlyVersionListSerializer.h"
#include "download/lists/RecordInfo.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "download/manager/EventHandlerList.h"
#include "download/resource/IResourceUpdater.h"
#include "download/resource/ProgressRecorder.h"
#include "download/resource/ResourceUpdateEventArgs.h"
#include "download/resource/VersionListProcessor.h"
#include "frame/foundation/StageworkAction.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/StageworkModule.h"

namespace QVFramework::Download {

class IDownloadManager;
class IResourceHelper;
class ResourceChecker;
class UpdateSpeedChecker;

class ResourceManager final : public StageworkModule {
  public:
    static constexpr std::string_view kWorkerThreadName = "WDownload.ResourceManager";
    static constexpr std::string_view HotUpdateCopy = "WDownloadCopyTempFiles";
    static constexpr std::string_view HotUpdateVersionKey = "WDownloadFirstPackVersion";
    static constexpr std::string_view UpdatingVersionKey = "WDownloadUpdatingVersion";
    static constexpr std::string_view CacheFolder = "DownloadCache";
    static constexpr int FirstPackPriority = 2;
    static constexpr bool EnableThreadUpdate = true;
    static constexpr int64_t TicksPerMillisecond = 10000;
    static constexpr int64_t TicksPerSecond = 10000000;

    using ResourceInfoTable = std::unordered_map<ResourceName, ResourceInfo, ResourceNameComparer::Hash,
                                                 ResourceNameComparer::Equal>;
    using ReadWriteInfoTable = std::map<ResourceName, ReadWriteResourceInfo, ResourceNameComparer::Less>;
    using GroupRecords = std::map<int32_t, GroupRecordInfo>;
    // (checkSuccess, movedCount, removedCount, updateCount, updateTotalLength, updateTotalCompressedLength,
    // downloadedCount, downloadedSize, groupRecordInfos: null when no recorded progress applies)
    using CheckResourcesCompleteCallback = std::function<void(
        bool, int32_t, int32_t, int32_t, int64_t, int64_t, int32_t, int64_t, const GroupRecords*)>;
    // Makes the run's updater (SetupResourceUpdater) in a test; none installed: the ResourceUpdater. A
    // factory that returns null leaves the run without an updater.
    using UpdaterFactory = std::function<std::unique_ptr<IResourceUpdater>(ResourceManager&)>;
    // Promotes the staging folder and calls back once with the outcome, on the main thread.
    using Promotion = std::function<void(std::function<void(bool)>)>;

    template <typename Args>
    using UpdateHandler = StageworkAction<ResourceManager&, const Args&>;

    // Read by the updater's reports; set by the controller's StartDownload(deepCheck).
    static bool DeepCheckMode() { return deepCheckMode_.load(); }
    static void SetDeepCheckMode(bool deepCheck) { deepCheckMode_.store(deepCheck); }
    // File checks running on the pool; the updater holds back dispatch while too many run.
    static int CurrentWorkerCount() { return currentWorkerCount_.load(); }
    static void AddCurrentWorkerCount(int delta) { currentWorkerCount_.fetch_add(delta); }
    static void SetUpdaterFactory(UpdaterFactory factory);

    // Starts the worker.
    ResourceManager();
    ~ResourceManager() override;

    int Priority() const override { return 0; }
    // Ticks the speed checker, then drains the main-thread queue.
    void Update(float elapseSeconds, float realElapseSeconds) override;
    // Drops the sub-objects and the tables, then ends and joins the worker.
    void Shutdown() override;
    // Resets the check, the processor and the updater, drops the speed checker; the worker keeps running.
    void Reset();

    // Set-up. Misuse throws StageworkException with the module's texts. The helper is kept, not owned: its
    // owner keeps it alive while checks run.
    void SetResourceHelper(IResourceHelper* helper);
    void SetReadOnlyPath(const std::string& path);
    void SetReadWritePath(const std::string& path);
    void SetupResourceUpdater();
    // The manager outlives the module (its module shuts down after this one); adds maxAgentCount helpers
    // from WDownload::HttpAgentHelper().
    void SetDownloadManager(IDownloadManager* downloadManager, int maxAgentCount);
    int UpdateRetryCount() const;
    void SetUpdateRetryCount(int count);
    const std::string& UpdatePrefixUri() const { return updatePrefixUri_; }
    void SetUpdatePrefixUri(std::string prefix) { updatePrefixUri_ = std::move(prefix); }
    // Filled by the controller from the version record, in its order; not changed during a run.
    std::vector<std::string>& CdnUrls() { return cdnUrls_; }
    const std::vector<std::string>& CdnUrls() const { return cdnUrls_; }

    // One run.
    void StartSpeedCheck(const std::string& fileName);
    void UpdateVersionList(const std::string& vsn, int versionListLength, const std::string& md5,
                           int compressedLength, const std::string& compressedMd5,
                           std::shared_ptr<UpdateVersionListCallbacks> updateVersionListCallbacks);
    CheckVersionListResult CheckVersionList(const std::string& latestInternalResourceVersion,
                                            const std::string& md5);
    void CheckResources(const std::string& versionMD5, CheckResourcesCompleteCallback callback);
    void DeepCheckResources(const std::string& versionMD5, CheckResourcesCompleteCallback callback);
    void UpdateResources(const std::string& version, const std::string& versionMD5, int32_t downloadedCount,
                         int64_t downloadedLength, const GroupRecords* groupRecordInfos);
    void UpdateResource(const std::string& resourceName);
    // Any thread.
    void PauseUpdateResources(bool flag);
    void StopUpdateResources();
    void StartSilenceUpdate();
    void UpdateAgentCount(int agentCount);
    void RetryDownload(int group, bool retryCopyFiles, const std::string& cdn);
    // The server after currentCdn (UpdatePrefixUri when empty) in CdnUrls, wrapping; the first for one not
    // listed; "" for an empty list. Any thread.
    std::string GetNextCdn(const std::string& currentCdn) const;
    // allCompleted is not used.
    void SaveHotUpdateVersion(bool allCompleted);

    // The worker runs `action` at the start of its next pass; actions run in the order queued, each under
    // its own guard. Any thread.
    void QueueThreadSyncAction(std::function<void()> action);
    // Any thread: the worker makes its next pass at once.
    void WakeWorker();
    // While held, the worker ticks neither the updater nor the download manager.
    std::unique_lock<std::recursive_mutex> HoldWorkerTicks() const {
        return std::unique_lock<std::recursive_mutex>(tickGuard_);
    }
    // The worker's thread id (the kernel's), 0 until it started.
    int32_t UpdateThreadId() const { return updateThreadId_.load(); }
    std::thread::id WorkerThreadId() const { return worker_.get_id(); }
    // Set by the updater on the worker when group 2 is complete, cleared once the promotion has reported.
    bool DoingCopyFiles() const { return doingCopyFiles_.load(); }
    void SetDoingCopyFiles(bool doing) { doingCopyFiles_.store(doing); }
    // The component's CopyTempDownloadFiles(false, ...) unless replaced.
    void SetPromotion(Promotion promotion) { promotion_ = std::move(promotion); }

    // Progress and state for the controller.
    ProgressRecorder& DownloadRecorder() { return downloadRecorder_; }
    const std::map<int32_t, ResourceGroup>* ResourceGroups() const;
    float CurrentSpeed() const;
    int32_t DeepCheckedFileCount() const;
    int32_t TotalCheckFileCount() const;
    int UpdateWaitingCount() const;
    int UpdateWaitingWhilePlayingCount() const;
    int UpdateCandidateCount() const;
    bool Paused() const;
    bool NeedUpdateFirstPackage() const;
    int WorkerCount() const { return CurrentWorkerCount(); }
    const std::string& ReadOnlyPath() const { return readOnlyPath_; }
    const std::string& ReadWritePath() const { return readWritePath_; }
    const GroupInfo* GetGroupInfo(int group) const;
    IResourceHelper* ResourceHelper() const { return resourceHelper_; }
    IDownloadManager* DownloadManager() const { return downloadManager_; }
    EngineThreadModule& ThreadModule() { return *threadModule_; }
    // For pool work that may end after the module is gone: it then queues into a queue nobody drains.
    std::shared_ptr<EngineThreadModule> SharedThreadModule() const { return threadModule_; }
    IResourceUpdater* Updater() const { return resourceUpdater_.get(); }
    ResourceChecker* Checker() const { return resourceChecker_.get(); }
    const std::string& ApplicableGameVersion() const { return applicableGameVersion_; }
    void SetApplicableGameVersion(std::string version) { applicableGameVersion_ = std::move(version); }
    const std::string& InternalResourceVersion() const { return internalResourceVersion_; }
    void SetInternalResourceVersion(std::string version) { internalResourceVersion_ = std::move(version); }
    int32_t CdnSelectTimeInMs() const { return cdnSelectTimeInMs_; }
    const std::string& SelectCdnUrl() const { return selectCdnUrl_; }

    // The run's tables: made by the check as it reads the remote list; null before and after Shutdown.
    ResourceInfoTable* ResourceInfos() const { return resourceInfos_.get(); }
    ReadWriteInfoTable* ReadWriteResourceInfos() const { return readWriteResourceInfos_.get(); }
    void CreateResourceTables(size_t capacity);

    UpdatableVersionSerializer* UpdatableVersionListSerializer() const { return updatableSerializer_.get(); }
    QVFramework::Download::ReadOnlyVersionListSerializer* ReadOnlyVersionListSerializer() const {
        return readOnlySerializer_.get();
    }
    LocalVersionListSerializer* ReadWriteVersionListSerializer() const { return readWriteSerializer_.get(); }
    LocalVersionListSerializerV2* ReadWriteVersionListSerializerV2() const {
        return readWriteSerializerV2_.get();
    }

    // Events; the first four are raised only when someone listens.
    void AddResourceUpdateStart(UpdateHandler<ResourceUpdateStartEventArgs> h) {
        updateStart_.Add(std::move(h));
    }
    void RemoveResourceUpdateStart(const UpdateHandler<ResourceUpdateStartEventArgs>& h) {
        updateStart_.Remove(h);
    }
    void AddResourceUpdateChanged(UpdateHandler<ResourceUpdateChangedEventArgs> h) {
        updateChanged_.Add(std::move(h));
    }
    void RemoveResourceUpdateChanged(const UpdateHandler<ResourceUpdateChangedEventArgs>& h) {
        updateChanged_.Remove(h);
    }
    void AddResourceUpdateSuccess(UpdateHandler<ResourceUpdateSuccessEventArgs> h) {
        updateSuccess_.Add(std::move(h));
    }
    void RemoveResourceUpdateSuccess(const UpdateHandler<ResourceUpdateSuccessEventArgs>& h) {
        updateSuccess_.Remove(h);
    }
    void AddResourceUpdateFailure(UpdateHandler<ResourceUpdateFailureEventArgs> h) {
        updateFailure_.Add(std::move(h));
    }
    void RemoveResourceUpdateFailure(const UpdateHandler<ResourceUpdateFailureEventArgs>& h) {
        updateFailure_.Remove(h);
    }
    void AddResourceUpdateAllComplete(UpdateHandler<ResourceUpdateAllCompleteEventArgs> h) {
        updateAllComplete_.Add(std::move(h));
    }
    void RemoveResourceUpdateAllComplete(const UpdateHandler<ResourceUpdateAllCompleteEventArgs>& h) {
        updateAllComplete_.Remove(h);
    }
    void AddSpeedCheckCompleted(StageworkAction<const std::string&, int> h) {
        speedCheckCompleted_.Add(std::move(h));
    }
    void RemoveSpeedCheckCompleted(const StageworkAction<const std::string&, int>& h) {
        speedCheckCompleted_.Remove(h);
    }
    void AddGroupResourceUpdateCompleted(StageworkAction<int, bool> h) { groupCompleted_.Add(std::move(h)); }
    void RemoveGroupResourceUpdateCompleted(const StageworkAction<int, bool>& h) {
        groupCompleted_.Remove(h);
    }
    void AddStartCopyTempFolder(StageworkAction<> h) { startCopyTempFolder_.Add(std::move(h)); }
    void RemoveStartCopyTempFolder(const StageworkAction<>& h) { startCopyTempFolder_.Remove(h); }
    void AddCompleteCopyTempFolder(StageworkAction<bool, bool> h) {
        completeCopyTempFolder_.Add(std::move(h));
    }
    void RemoveCompleteCopyTempFolder(const StageworkAction<bool, bool>& h) {
        completeCopyTempFolder_.Remove(h);
    }

    // The updater's callbacks, on the main thread.
    void OnUpdaterResourceUpdateStart(const ResourceName& resourceName, const std::string& downloadPath,
                                      const std::string& downloadUri, int32_t currentLength,
                                      int32_t compressedLength, int32_t retryCount);
    void OnUpdaterResourceUpdateChanged(const ResourceName& resourceName, const std::string& downloadPath,
                                        const std::string& downloadUri, int32_t currentLength,
                                        int32_t compressedLength);
    void OnUpdaterResourceUpdateSuccess(const ResourceName& resourceName, const std::string& downloadPath,
                                        const std::string& downloadUri, int32_t length,
                                        int32_t compressedLength);
    void OnUpdaterResourceUpdateFailure(const ResourceName& resourceName, const std::string& downloadUri,
                                        int32_t retryCount, int32_t totalRetryCount,
                                        const std::string& errorMessage, int32_t errorCode);
    void OnUpdaterResourceUpdateAllComplete(bool failureFlag, int32_t group);
    void OnResourceGroupUpdate(const ResourceGroup& groupInfo);

  private:
    void WorkerLoop();
    void DropUpdater();
    void DropChecker();
    void DropProcessor();
    void DropSpeedChecker();
    void ReleaseRetiredSpeedCheckers();
    void StartCheck(const std::string& versionMD5, CheckResourcesCompleteCallback callback, bool deep);
    void StartPromotion(std::function<void(bool)> onResult);
    void RunPendingActions();
    void CompleteAll(bool failureFlag, int32_t group);
    void OnSpeedCheckerCompleted(const std::string& cdnUrl, int timeInMs);
    void OnVersionListProcessorUpdateSuccess(const std::string& downloadPath, const std::string& downloadUri);
    void OnVersionListProcessorUpdateFailure(const std::string& downloadUri, const std::string& errorMessage,
                                             int errorCode);
    void OnCheckerResourceNeedUpdate(const ResourceName& resourceName, int32_t length, const std::string& md5,
                                     int32_t compressedLength, const std::string& compressedMd5);
    void OnCheckerResourceCheckComplete(bool checkSuccess, int32_t movedCount, int32_t removedCount,
                                        int32_t updateCount, int64_t updateTotalLength,
                                        int64_t updateTotalCompressedLength, int32_t downloadedCount,
                                        int64_t downloadedSize, const GroupRecords* groupRecordInfos);
    template <typename Args, typename... Values>
    void Raise(const EventHandlerList<ResourceManager&, const Args&>& handlers, Values&&... values);

    static inline std::atomic<bool> deepCheckMode_{false};
    static inline std::atomic<int> currentWorkerCount_{0};

    std::shared_ptr<EngineThreadModule> threadModule_;  // bound to the constructing (main) thread
    std::unique_ptr<ResourceInfoTable> resourceInfos_;
    std::unique_ptr<ReadWriteInfoTable> readWriteResourceInfos_;
    std::unique_ptr<UpdatableVersionSerializer> updatableSerializer_;
    std::unique_ptr<QVFramework::Download::ReadOnlyVersionListSerializer> readOnlySerializer_;
    std::unique_ptr<LocalVersionListSerializer> readWriteSerializer_;
    std::unique_ptr<LocalVersionListSerializerV2> readWriteSerializerV2_;
    std::string applicableGameVersion_;
    std::string internalResourceVersion_;
    int32_t cdnSelectTimeInMs_ = 0;
    std::string selectCdnUrl_;
    std::unique_ptr<ResourceChecker> resourceChecker_;
    std::unique_ptr<IResourceUpdater> resourceUpdater_;  // replaced and dropped under tickGuard_
    std::unique_ptr<VersionListProcessor> versionListProcessor_;
    std::unique_ptr<UpdateSpeedChecker> speedChecker_;
    // Checkers whose race is over: one may still be on the stack, and its shutdown takes the download
    // manager's lock, so they are shut down and deleted at the next frame.
    std::vector<std::unique_ptr<UpdateSpeedChecker>> retiredSpeedCheckers_;
    ProgressRecorder downloadRecorder_{0, 0};
    IResourceHelper* resourceHelper_ = nullptr;
    std::string readOnlyPath_;
    std::string readWritePath_;
    bool refuseSetFlag_ = false;
    std::vector<std::string> cdnUrls_;
    IDownloadManager* downloadManager_ = nullptr;  // set under tickGuard_
    std::shared_ptr<UpdateVersionListCallbacks> updateVersionListCallbacks_;
    CheckResourcesCompleteCallback checkResourcesCompleteCallback_;
    std::string updatePrefixUri_;  // written on the main thread under tickGuard_ once the updater runs
    Promotion promotion_;

    EventHandlerList<ResourceManager&, const ResourceUpdateStartEventArgs&> updateStart_;
    EventHandlerList<ResourceManager&, const ResourceUpdateChangedEventArgs&> updateChanged_;
    EventHandlerList<ResourceManager&, const ResourceUpdateSuccessEventArgs&> updateSuccess_;
    EventHandlerList<ResourceManager&, const ResourceUpdateFailureEventArgs&> updateFailure_;
    EventHandlerList<ResourceManager&, const ResourceUpdateAllCompleteEventArgs&> updateAllComplete_;
    EventHandlerList<const std::string&, int> speedCheckCompleted_;
    EventHandlerList<int, bool> groupCompleted_;
    EventHandlerList<> startCopyTempFolder_;
    EventHandlerList<bool, bool> completeCopyTempFolder_;

    // Actions held back while the first pack is promoted; drained on the main thread.
    std::mutex pendingMutex_;
    std::deque<std::function<void()>> pendingAction_;  // guarded by pendingMutex_
    std::atomic<bool> doingCopyFiles_{false};

    // The worker. Its ticks run under tickGuard_, which the main thread takes to replace the updater or the
    // download manager, and the worker takes again when a tick pauses the updater.
    mutable std::recursive_mutex tickGuard_;
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    std::deque<std::function<void()>> threadSyncActions_;  // guarded by wakeMutex_
    bool wakeRequested_ = false;                           // guarded by wakeMutex_
    bool quitThread_ = false;                              // guarded by wakeMutex_
    std::atomic<int32_t> updateThreadId_{0};
    std::thread worker_;
};

}  // namespace QVFramework::Download
