#pragma once
// The state machine of one content update run: it drives the resource-manager module through the version
// list, the server race, the check, the carrier consent, the update and the promotion, turns outcomes into
// states, completion codes and reports, and hands the scripts a progress snapshot on every state change and
// every half second. Main thread; the module's callbacks only write fields the next frame acts on.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "download/common/DetailInfo.h"
#include "download/common/DownloadState.h"
#include "download/manager/EventHandlerList.h"
#include "download/resource/ResourceManager.h"
#include "download/resource/ResourceUpdateEventArgs.h"
#include "frame/root/IStageworkComponent.h"
#include "frame/util/JsonValue.h"
#include "net/rpc/WNetUtility.h"

namespace QVFramework::Download {

class DownloadManager;
class IResourceHelper;

// One failed file (or the version list) as the failure reports name it.
struct ReportFailInfo {
    int errorCode = 0;
    std::string downloadUrl;
    std::string reason;
};

class DownloaderComponent final : public IStageworkComponent {
  public:
    static constexpr float kSnapshotInterval = 0.5f;  // unscaled seconds
    static constexpr float kNoNetworkLimit = 15.0f;   // real frame seconds in Update or RetryUpdate
    static constexpr std::string_view kDefaultSpeedCheckFile = "test10k";
    static constexpr std::string_view kVersionFileKey = "VersionFile";

    using AvailableSpace = std::function<int64_t(const std::string& readWriteRoot)>;
    using VersionChecker = std::function<int(const std::string&, const std::string&)>;

    DownloaderComponent() = default;
    ~DownloaderComponent() override;
    DownloaderComponent(const DownloaderComponent&) = delete;
    DownloaderComponent& operator=(const DownloaderComponent&) = delete;

    void Update(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    // Takes both modules (made when absent), hands them the roots, servers and settings; stays Idle.
    void InitComponent(IResourceHelper* helper, const QV::WNet::Utility::WNetUtility::RspVsn& vsnConfig,
                       int maxAgentCount, const std::string& readWritePath, const std::string& readOnlyPath);

    void StartDownload(bool deepCheck);
    void RetryDownload();
    void ForcePauseDownload();
    void ResumeDownload();
    void ConfirmStartInCarrierNet();
    void StartSilenceUpdate();
    void DownloadSingleFile(const std::string& resourceName);
    void StopUpdateResources();

    // Refreshed in place; the same object each time.
    const DetailInfo& GetDetailInfo();
    const GroupInfo* GetGroupInfo(int group) const;
    bool Paused() const;
    float GetTotalTime() const { return updateTime_; }
    static int GetNetworkState();

    DownloadState State() const { return state_; }
    DownloadState PreviousState() const { return previousState_; }
    int ErrorCode() const { return errorCode_; }
    int CurrentNetwork() const { return currentNetwork_; }
    float CurrentSpeed() const;
    const std::string& UpdatePrefixUri() const { return updatePrefixUri_; }
    void SetUpdatePrefixUri(std::string prefix);
    int UpdateRetryCount() const { return updateRetryCount_; }
    void SetUpdateRetryCount(int count);
    ResourceManager* Module() const { return resourceManager_; }
    DownloadManager* Downloads() const { return downloadManager_; }

    void SetAvailableSpace(AvailableSpace function) { getAvailableSpace_ = std::move(function); }
    void SetCustomVersionChecker(VersionChecker checker) { customVersionChecker_ = std::move(checker); }

    EventHandlerList<const DetailInfo&> OnDownloadUpdate;
    EventHandlerList<bool, int> OnDownloadCompleted;
    EventHandlerList<const ResourceUpdateSuccessEventArgs&> OnResourceUpdated;
    EventHandlerList<> OnNetworkChangeToCarrier;
    EventHandlerList<int64_t, bool> OnConfirmDownloadInCarrier;

  private:
    void SetState(DownloadState state);
    void SetCurrentNetwork(int network);
    void Enter(DownloadState previous);
    void EnterFinished(DownloadState previous, int successCode);
    void Promote(DownloadState step, int successCode);
    void SaveVersion();

    void OnSpeedCheckCompleted(const std::string& cdnUrl, int timeInMs);
    void OnVersionListSuccess();
    void OnVersionListFailure(const std::string& downloadUri, const std::string& errorMessage, int errorCode);
    void OnCheckComplete(bool checkSuccess, int32_t updateCount, int64_t updateTotalLength,
                         int32_t downloadedCount, int64_t downloadedSize,
                         const ResourceManager::GroupRecords* groupRecordInfos);
    void OnResourceSuccess(const ResourceUpdateSuccessEventArgs& e);
    void OnResourceFailure(const ResourceUpdateFailureEventArgs& e);
    void OnAllComplete(const ResourceUpdateAllCompleteEventArgs& e);
    void OnStartCopyTempFolder();
    void OnCompleteCopyTempFolder(bool result, bool retry);
    ResourceManager::CheckResourcesCompleteCallback CheckCallback();

    std::string CdnAddress(const std::string& url) const;
    void ReportSuccess();
    void ReportFailure(DownloadState step);
    void Report(std::string_view event, JsonDictionary fields, std::string_view kind) const;

    AvailableSpace getAvailableSpace_;
    VersionChecker customVersionChecker_;
    float notReachableNetTimer_ = 0;
    float lastUpdateTime_ = 0;
    float unscaledNow_ = 0;  // the sum of the real frame times seen
    ResourceManager* resourceManager_ = nullptr;
    DownloadManager* downloadManager_ = nullptr;
    std::string updatePrefixUri_;
    int updateRetryCount_ = 3;
    float updateTime_ = 0;
    std::string latestVersion_;
    std::string speedCheckFile_{kDefaultSpeedCheckFile};
    std::string versionFileName_;
    std::string versionFileMD5_;
    int versionFileLength_ = 0;
    bool alreadyUpdateResources_ = false;
    int32_t downloadedCount_ = 0;
    int64_t downloadedLength_ = 0;
    ResourceManager::GroupRecords groupRecordInfos_;
    int32_t updateCount_ = 0;
    int64_t updateTotalLength_ = 0;
    mutable std::mutex failMutex_;
    std::map<std::string, ReportFailInfo> failInfos_;
    bool forcePauseDownload_ = false;
    int64_t cacheDownloadedFileCount_ = 0;
    int64_t cacheDownloadedFileSize_ = 0;
    std::string selectCdn_;
    int64_t selectCdnTimeInMs_ = 0;
    int errorCode_ = 0;
    int failedGroup_ = 0;
    DownloadState state_ = DownloadState::Idle;
    DownloadState previousState_ = DownloadState::Idle;
    int currentNetwork_ = 2;
    DetailInfo info_;
    std::vector<DownloadState> entered_;  // states set since the last frame's snapshots
    bool needDownloadRemoteVersion_ = false;
    bool needDeepCheckVersion_ = false;
    bool retrySpeedCheck_ = false;
    bool shutdown_ = false;
    mutable std::mutex endPointMutex_;
    std::map<std::string, std::string> ipEndPoints_;  // host -> remote IP last connected to
    std::vector<std::string> hookedHosts_;
    // The module's handlers and the single calls' callbacks reach the component through it; cleared on
    // destruction so late deliveries find nothing.
    std::shared_ptr<DownloaderComponent*> alive_ = std::make_shared<DownloaderComponent*>(this);
};

// The state's name as the logs spell it ("Update", "CopyTempFiles").
std::string_view DownloadStateName(DownloadState state);
// A reachability (0, 1, 2) as the network logs spell it ("ReachableViaLocalAreaNetwork").
std::string_view NetworkReachabilityName(int network);

}  // namespace QVFramework::Download
