#pragma once
// The module's resource updater: queues the files a check found out of date by priority group, hands them to
// the download manager whole or in range slices, checks each finished partial file on the pool (length, MD5)
// before renaming it over its target, and writes the installed list and "RecordInfo.dat" in batches through
// "<name>.tmp" files renamed over the old ones.
//
// Threads: one lock (state_) guards every field; the module's worker takes it for a whole step, the main
// thread for each operation. The download manager's handlers run under the manager's lock, so they only copy
// the event into the updater's worker queue, which the next step drains under state_: the order is always
// state_ before the manager's lock. Events to the module are queued to its main-thread queue and reach the
// delegates through a shared record that outlives the updater.

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/common/GroupInfo.h"
#include "download/common/ResourceInfo.h"
#include "download/common/ResourceName.h"
#include "download/common/ResourceNameComparer.h"
#include "download/lists/LocalVersionList.h"
#include "download/lists/RecordInfo.h"
#include "download/manager/IDownloadManager.h"
#include "download/manager/UpdateInfo.h"
#include "download/native/INativeDownloadService.h"
#include "download/resource/IResourceUpdater.h"
#include "frame/root/EngineThreadModule.h"

namespace QVFramework::Download {

class ResourceManager;

enum class NativeProgressMode { FirstPack = 0, SilencePack = 1, AllPack = 2 };

class ResourceUpdater final : public IResourceUpdater {
  public:
    static constexpr int kGenerateReadWriteVersionListLength = 1048576;
    static constexpr int kMaxContinuousFailedFiles = 5;

    // On the main thread, after the module's worker has started.
    explicit ResourceUpdater(ResourceManager& resourceManager);
    ~ResourceUpdater() override;

    int UpdateRetryCount() const override { return updateRetryCount_.load(); }
    void SetUpdateRetryCount(int count) override { updateRetryCount_.store(count); }
    bool Paused() const override { return paused_.load(); }
    void SetPaused(bool paused) override;
    int UpdateWaitingWhilePlayingCount() const override;
    int UpdateWaitingCount() const override;
    int UpdateCandidateCount() const override { return candidateInfoCount_.load(); }
    bool NeedUpdateFirstPackage() const override { return needUpdateFirstPackage_.load(); }
    // Read only while the worker is held (ResourceManager::HoldWorkerTicks).
    const std::map<int32_t, ResourceGroup>& GroupsInfos() const override { return groupInfos_; }

    UpdateStartHandler ResourceUpdateStart() const override { return events_->start; }
    void SetResourceUpdateStart(UpdateStartHandler handler) override { events_->start = std::move(handler); }
    UpdateChangedHandler ResourceUpdateChanged() const override { return events_->changed; }
    void SetResourceUpdateChanged(UpdateChangedHandler handler) override {
        events_->changed = std::move(handler);
    }
    UpdateSuccessHandler ResourceUpdateSuccess() const override { return events_->success; }
    void SetResourceUpdateSuccess(UpdateSuccessHandler handler) override {
        events_->success = std::move(handler);
    }
    UpdateFailureHandler ResourceUpdateFailure() const override { return events_->failure; }
    void SetResourceUpdateFailure(UpdateFailureHandler handler) override {
        events_->failure = std::move(handler);
    }
    UpdateAllCompleteHandler ResourceUpdateAllComplete() const override { return events_->allComplete; }
    void SetResourceUpdateAllComplete(UpdateAllCompleteHandler handler) override;
    GroupUpdatedHandler ResourceGroupUpdated() const override { return events_->groupUpdated; }
    void SetResourceGroupUpdated(GroupUpdatedHandler handler) override {
        events_->groupUpdated = std::move(handler);
    }

    void Update(float elapseSeconds, float realElapseSeconds) override;
    void SetDownloadManager(IDownloadManager* downloader) override;
    void AddResourceUpdate(const ResourceName& resourceName, int32_t length, const std::string& md5,
                           int32_t compressedLength, const std::string& compressedMd5,
                           const std::string& resourcePath) override;
    void CheckResourceComplete(bool needGenerateReadWriteVersionList) override;
    void UpdateResources(const std::string& versionMD5, int32_t downloadedCount, int64_t downloadedLength,
                         const std::map<int32_t, GroupRecordInfo>* groupRecordInfos) override;
    void StopUpdateResources() override;
    void UpdateResource(const ResourceName& resourceName) override;
    void RetryDownload() override;
    void UpdateAgentCount(int agentCount) override;
    void Reset() override;
    void Shutdown() override;
    const GroupInfo* GetGroupInfo(int group) override;
    void StartSilenceDownload() override;

    // Seconds every updater of the process spent writing the lists (merge, encoding, files), for the
    // throughput benchmark's share of it.
    static double ListWriteSeconds() { return static_cast<double>(listWriteNanos_.load()) / 1e9; }
    static void AddListWriteTime(std::chrono::steady_clock::duration spent) {
        listWriteNanos_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    }
    // Of those, the seconds the worker itself was held by list writes (waiting for one and writing).
    static double BlockingListWriteSeconds() {
        return static_cast<double>(blockingListWriteNanos_.load()) / 1e9;
    }
    // Tests: the next list writes fail as a full disk would (count of writes to fail).
    void FailNextListWritesForTest(int count) { failListWrites_.store(count); }
    const std::string& ReadWriteVersionListFileName() const { return readWriteVersionListFileName_; }
    const std::string& RecordInfoFileName() const { return recordInfoFileName_; }

  private:
    using RecordPtr = std::shared_ptr<UpdateInfo>;
    using RecordMap = std::map<ResourceName, RecordPtr, ResourceNameComparer::Less>;
    struct Events {
        UpdateStartHandler start;
        UpdateChangedHandler changed;
        UpdateSuccessHandler success;
        UpdateFailureHandler failure;
        UpdateAllCompleteHandler allComplete;
        GroupUpdatedHandler groupUpdated;
    };
    // A download failure or a failed check, as the handlers see it.
    struct Failure {
        int32_t serialId = 0;
        std::string downloadPath;
        std::string downloadUri;
        std::string message;
        int32_t code = 0;
        std::shared_ptr<DownloadInfo> slice;  // null: the whole file
    };
    // The outcome of a pool check.
    struct CheckOutcome {
        int32_t code = 0;  // 0: passed and renamed into place
        std::string message;
    };

    void Require() const;
    template <typename F>
    void PostMain(F&& raise);
    void OnDownloadStart(IDownloadManager& sender, const DownloadStartEventArgs& e);
    void OnDownloadUpdate(IDownloadManager& sender, const DownloadUpdateEventArgs& e);
    void OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e);
    void OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e);
    void HandleStart(const RecordPtr& record, const std::string& path, const std::string& uri,
                     int64_t currentLength);
    void HandleUpdate(const RecordPtr& record, int32_t serialId, const std::string& path,
                      const std::string& uri, int64_t currentLength, int64_t deltaLength,
                      const std::shared_ptr<DownloadInfo>& slice);
    void HandleSuccess(const RecordPtr& record, const std::string& path, const std::string& uri,
                       const std::shared_ptr<DownloadInfo>& slice);
    void HandleFailure(const RecordPtr& record, const Failure& failure);
    void HandleCheckOutcome(const RecordPtr& record, const std::string& path, const std::string& uri,
                            const CheckOutcome& outcome);
    void DispatchReadyFiles();
    int DownloadResource(const RecordPtr& record);
    void StartCheck(const RecordPtr& record, const std::string& path, const std::string& uri);
    static CheckOutcome CheckAndInstall(const UpdateInfo& record, bool sliced);
    void OnVerified(const RecordPtr& record, const std::string& path, const std::string& uri);
    bool OnGroupDownloaded(const ResourceName& name, bool success, int64_t length);
    void TryNotifyGroupDownloaded();
    void GiveUp(int32_t priority, int32_t code);
    void RebuildVersionList();
    // Merges the batch into the cumulative list and record and writes both at once, after any write under
    // way on the pool.
    // `flushFolder`: the renames made durable before it returns (see WriteListBytes).
    void GenerateReadWriteVersionList(bool flushFolder = true);
    // The same on the pool, so that the worker goes on dispatching; while one runs, the batch waits for the
    // next occasion (a due write when it ends, or the last file, which waits for it).
    void GenerateReadWriteVersionListInBackground();
    bool ListWriteDue(int waiting) const;
    // The merged list and record as bytes, and where they go.
    struct ListBytes;
    bool MergeAndEncode(ListBytes& bytes);
    // Any thread; touches no updater.
    static void WriteListBytes(const ListBytes& bytes);
    void WaitForListWrite();
    void UpdateNativeProgress();
    void ReportGroupAssetsStart(int32_t group);
    void ReportGroupAssetsCompleted(const ResourceGroup& group);
    void ReportGroupAssetsFailed(int32_t priority, int32_t code);
    double MillisecondsSinceLastStart();
    void AddGroupFile(const ResourceName& name, int64_t length);
    void WaitForChecks(std::unique_lock<std::recursive_mutex>& lock);
    void Clear();

    static inline std::atomic<int64_t> listWriteNanos_{0};
    static inline std::atomic<int64_t> blockingListWriteNanos_{0};

    ResourceManager& resourceManager_;
    mutable std::recursive_mutex state_;
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
    // Bound to the module's worker; the pool and the manager's handlers queue into it.
    std::shared_ptr<EngineThreadModule> threadModule_;
    int engineThreadId_ = 0;
    uint64_t generation_ = 0;  // a Reset or Shutdown drops the outcomes of checks begun before it
    RecordMap updateWaitingInfo_;
    std::set<UpdateInfo*> updateWaitingInfoWhilePlaying_;
    std::set<UpdateInfo*> checking_;  // files whose check runs on the pool
    RecordMap updateCandidateInfo_;
    std::map<int32_t, ResourceGroup> groupInfos_;
    std::atomic<int> candidateInfoCount_{0};
    std::vector<ResourceName> dirtyUpdateInfos_;
    bool rangeDownloadValid_ = true;
    RecordInfo recordInfo_;
    IDownloadManager* downloadManager_ = nullptr;
    bool checkResourcesComplete_ = false;
    int currentGenerateReadWriteVersionListLength_ = 0;
    std::atomic<int> updateRetryCount_{3};
    bool failureFlag_ = false;
    std::string readWriteVersionListFileName_;
    std::string readWriteVersionListTempFileName_;
    std::string recordInfoFileName_;
    std::string recordInfoTempFileName_;
    int64_t lastStartTimeMs_ = 0;
    bool enableSilenceUpdate_ = false;
    std::unique_ptr<INativeDownloadService> nativeService_;
    GroupInfo cacheGroupInfo_;
    int continuousFailedFileCount_ = 0;
    bool alreadyFailed_ = false;
    int maxAgentCount_ = 0;
    NativeProgressMode nativeProgressMode_ = NativeProgressMode::FirstPack;
    std::string retryCdn_;
    std::atomic<bool> needUpdateFirstPackage_{false};
    std::atomic<bool> paused_{false};
    float updateTimeEscaped_ = 0;
    LocalVersionList versionList_;
    std::vector<std::pair<ResourceName, ReadWriteResourceInfo>> cachedUpdateInfo_;  // the unwritten batch
    std::atomic<int> failListWrites_{0};
    // The list write on the pool: whether one runs, and the wake-up of a caller waiting for it to end.
    // Shared, so that the write's end never touches a dropped updater.
    struct ListWrite {
        std::mutex mutex;
        std::condition_variable done;
        bool running = false;  // guarded by mutex
    };
    std::shared_ptr<ListWrite> listWrite_ = std::make_shared<ListWrite>();
    // Checks on the pool: how many run, and the wake-up of a caller waiting for none.
    std::mutex checksMutex_;
    std::condition_variable checksDone_;
    int runningChecks_ = 0;  // guarded by checksMutex_
    IDownloadManager::DownloadStartHandler startHandler_;
    IDownloadManager::DownloadUpdateHandler updateHandler_;
    IDownloadManager::DownloadSuccessHandler successHandler_;
    IDownloadManager::DownloadFailureHandler failureHandler_;
};

}  // namespace QVFramework::Download
