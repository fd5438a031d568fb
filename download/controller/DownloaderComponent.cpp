/*
 * Runs a resource update as a state machine driven once a frame. StartDownload sets the first
 * state, Update calls Enter for a state not yet acted on, and callbacks from the ResourceManager
 * choose the next one through SetState. The usual path is CheckVersion, SpeedCheck, UpdateVersion
 * if the list is out of date, CheckResource or DeepCheck, Update, then Success, where Promote has
 * the downloaded files copied. errorCode_ remembers why a run failed, and RetryDownload reads it
 * to decide where to go on. InitComponent must come before a run; Shutdown clears the module
 * pointers, which is why the methods test them for null.
 */
#include "download/controller/DownloaderComponent.h"

#include <utility>

#include "download/common/ErrorCode.h"
#include "download/common/Log.h"
#include "download/common/UrlParts.h"
#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/manager/DownloadManager.h"
#include "download/resource/VersionListProcessor.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/native/Internet.h"
#include "engine/web/ConnectHooks.h"
#include "frame/root/StageworkEntry.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

std::string WithoutNul(std::string text) {
    std::erase(text, '\0');
    return text;
}

using Codes = QVFramework::Download::ErrorCode;

// The results of engine::Internet::Reachability as GetNetworkState casts them to int;
// NetworkReachabilityName turns the same numbers into text, so both must change together.
constexpr int kNotReachable = 0;
constexpr int kCarrier = 1;
constexpr int kLocalArea = 2;

}  // namespace

std::string_view NetworkReachabilityName(int network) {
    switch (network) {
        case 0:
            return "NotReachable";
        case 1:
            return "ReachableViaCarrierDataNetwork";
        case 2:
            return "ReachableViaLocalAreaNetwork";
        default:
            return "Unknown";
    }
}

std::string_view DownloadStateName(DownloadState state) {
    switch (state) {
        case DownloadState::Idle:
            return "Idle";
        case DownloadState::SpeedCheck:
            return "SpeedCheck";
        case DownloadState::UpdateVersion:
            return "UpdateVersion";
        case DownloadState::CheckVersion:
            return "CheckVersion";
        case DownloadState::CheckResource:
            return "CheckResource";
        case DownloadState::Update:
            return "Update";
        case DownloadState::Success:
            return "Success";
        case DownloadState::AlreadyUpdated:
            return "AlreadyUpdated";
        case DownloadState::Failed:
            return "Failed";
        case DownloadState::Cancel:
            return "Cancel";
        case DownloadState::DeepCheck:
            return "DeepCheck";
        case DownloadState::RetryUpdate:
            return "RetryUpdate";
        case DownloadState::CopyTempFiles:
            return "CopyTempFiles";
    }
    return "Unknown";
}

// Writes null into the holder that the callbacks share through alive_: they can outlive this
// object and test it before calling in. After Shutdown the host list is already empty.
DownloaderComponent::~DownloaderComponent() {
    *alive_ = nullptr;
    for (const std::string& host : hookedHosts_) engine::ConnectHooks::Set(host, {});
}

// Connects this component to the ResourceManager and hands over servers, paths, retry settings and
// the target version. Fields missing from vsnConfig count as empty.
void DownloaderComponent::InitComponent(IResourceHelper* helper,
                                        const QV::WNet::Utility::WNetUtility::RspVsn& vsnConfig,
                                        int maxAgentCount, const std::string& readWritePath,
                                        const std::string& readOnlyPath) {
    resourceManager_ = StageworkEntry::GetModule<ResourceManager>();
    ResourceManager& module = *resourceManager_;
    // The lambdas below capture this shared holder and not this, so an event raised after the
    // destructor finds null and does nothing.
    const std::shared_ptr<DownloaderComponent*> alive = alive_;
    module.AddResourceUpdateStart([](ResourceManager&, const ResourceUpdateStartEventArgs&) {});
    module.AddResourceUpdateChanged([](ResourceManager&, const ResourceUpdateChangedEventArgs&) {});
    module.AddResourceUpdateSuccess([alive](ResourceManager&, const ResourceUpdateSuccessEventArgs& e) {
        if (*alive != nullptr) (*alive)->OnResourceSuccess(e);
    });
    module.AddResourceUpdateFailure([alive](ResourceManager&, const ResourceUpdateFailureEventArgs& e) {
        if (*alive != nullptr) (*alive)->OnResourceFailure(e);
    });
    module.AddResourceUpdateAllComplete(
        [alive](ResourceManager&, const ResourceUpdateAllCompleteEventArgs& e) {
            if (*alive != nullptr) (*alive)->OnAllComplete(e);
        });
    module.AddSpeedCheckCompleted([alive](const std::string& cdnUrl, int timeInMs) {
        if (*alive != nullptr) (*alive)->OnSpeedCheckCompleted(cdnUrl, timeInMs);
    });
    module.AddStartCopyTempFolder([alive] {
        if (*alive != nullptr) (*alive)->OnStartCopyTempFolder();
    });
    module.AddCompleteCopyTempFolder([alive](bool result, bool retry) {
        if (*alive != nullptr) (*alive)->OnCompleteCopyTempFolder(result, retry);
    });

    if (vsnConfig.cdnUrl)
        for (const std::string& url : *vsnConfig.cdnUrl) module.CdnUrls().push_back(url);
    {
        std::lock_guard lock(endPointMutex_);
        ipEndPoints_.clear();
    }
    // Which server of a name the client reached, for the reports' "ip".
    std::weak_ptr<DownloaderComponent*> weak = alive_;
    for (const std::string& url : module.CdnUrls()) {
        const std::string host = UrlParts::Parse(url).host;
        if (host.empty()) continue;
        // The weak reference does not keep the holder alive, so two tests are needed: that it
        // still exists and that it does not hold null. The map is written under endPointMutex_,
        // the lock CdnAddress reads with.
        engine::ConnectHooks::Set(host,
                                  [weak](const std::string& connectedHost, const std::string& ip, long) {
                                      const std::shared_ptr<DownloaderComponent*> owner = weak.lock();
                                      if (!owner || *owner == nullptr) return;
                                      std::lock_guard lock((*owner)->endPointMutex_);
                                      (*owner)->ipEndPoints_[connectedHost] = ip;
                                  });
        hookedHosts_.push_back(host);
    }

    module.SetResourceHelper(helper);
    module.SetReadOnlyPath(readOnlyPath.empty() ? engine::Application::StreamingAssetsPath() : readOnlyPath);
    module.SetReadWritePath(readWritePath.empty() ? engine::Application::PersistentDataPath()
                                                  : readWritePath);
    module.SetupResourceUpdater();

    downloadManager_ = StageworkEntry::GetModule<DownloadManager>();
    module.SetDownloadManager(downloadManager_, maxAgentCount);
    // The setters only store their values while there is no manager, so values set before this
    // call are passed on here.
    module.SetUpdatePrefixUri(updatePrefixUri_);
    module.SetUpdateRetryCount(updateRetryCount_);

    versionFileLength_ = 0;
    // The list is named by its MD5: both fields take the same text, one to find the list, the
    // other for UpdateResources.
    versionFileName_ = versionFileMD5_ = vsnConfig.md5.value_or("");
    latestVersion_ = vsnConfig.vsn.value_or("");
    module.SetApplicableGameVersion(latestVersion_);
    module.SetInternalResourceVersion(latestVersion_);
    const std::string speedCheckFile = vsnConfig.speedCheckFile.value_or("");
    speedCheckFile_ = speedCheckFile.empty() ? std::string(kDefaultSpeedCheckFile) : speedCheckFile;
}

// Records a change without doing its work; Enter does that in a later Update. Setting the current
// state again is ignored. With two changes between frames, say Update to CopyTempFiles to Update,
// previousState_ is CopyTempFiles, Enter runs once for Update, and entered_ holds both states for
// the snapshots.
void DownloaderComponent::SetState(DownloadState state) {
    if (state == state_) return;
    previousState_ = state_;
    state_ = state;
    entered_.push_back(state);
}

// Starts no check itself: the next Update finds previousState_ Idle and state_ CheckVersion, and
// that difference makes it call Enter.
void DownloaderComponent::StartDownload(bool deepCheck) {
    alreadyUpdateResources_ = false;
    forcePauseDownload_ = false;
    needDeepCheckVersion_ = deepCheck;
    cacheDownloadedFileCount_ = 0;
    cacheDownloadedFileSize_ = 0;
    lastUpdateTime_ = unscaledNow_;
    ResourceManager::SetDeepCheckMode(deepCheck);
    if (state_ == DownloadState::Success || state_ == DownloadState::Failed ||
        state_ == DownloadState::Cancel) {
        if (resourceManager_ != nullptr) resourceManager_->Reset();
        state_ = previousState_ = DownloadState::Idle;
    }
    if (state_ != DownloadState::Idle) {
        engine::Log::Error("Already downloading resources");
        return;
    }
    errorCode_ = 0;
    updateTime_ = 0;
    state_ = DownloadState::CheckVersion;
    previousState_ = DownloadState::Idle;
    // Drops states left from the last run, so the snapshots of this one begin with CheckVersion.
    entered_.assign(1, state_);
    JsonDictionary fields;
    fields.Set("repair", static_cast<int>(deepCheck));
    Report("update_ready", std::move(fields), "info");
}

void DownloaderComponent::Update(float /*elapseSeconds*/, float realElapseSeconds) {
    unscaledNow_ += realElapseSeconds;
    bool changed = false;
    if (previousState_ != state_) {
        const DownloadState previous = previousState_;
        // Must come before Enter: a SetState inside Enter makes the two fields differ again, so
        // the next frame enters the new state. Done afterwards, this would wipe out that change.
        previousState_ = state_;
        changed = true;
        Enter(previous);
    }
    if (state_ == DownloadState::Update || state_ == DownloadState::RetryUpdate) {
        // Real frame time: the run reports how long it downloaded.
        updateTime_ += realElapseSeconds;
        SetCurrentNetwork(GetNetworkState());
        if (currentNetwork_ == kNotReachable) {
            notReachableNetTimer_ += realElapseSeconds;
            // A short loss only pauses the downloads; the frames without network add up until they
            // pass kNoNetworkLimit.
            if (notReachableNetTimer_ > kNoNetworkLimit) {
                // The code can follow the state, because Enter reads errorCode_ for Failed in a
                // later frame.
                SetState(DownloadState::Failed);
                errorCode_ = Codes::NetworkUnreachable;
            }
        }
    }
    if (state_ == DownloadState::Idle) {
        entered_.clear();
        return;
    }
    // One snapshot per state entered, in order, also for states that callbacks left again before this frame.
    if (!entered_.empty()) {
        std::vector<DownloadState> entered;
        // Taken out first: a handler may change the state, and that entry then goes into the
        // emptied entered_ for the next frame, not into the vector being walked.
        entered.swap(entered_);
        for (const DownloadState state : entered) {
            // This writes the current state, so the entered one is put in afterwards. The first
            // frame of a run enters CheckVersion, which sets SpeedCheck, and handlers see both in
            // that order.
            GetDetailInfo();
            info_.state = static_cast<int>(state);
            info_.stateChanged = true;
            OnDownloadUpdate.Invoke(info_);
        }
        lastUpdateTime_ = unscaledNow_;
        return;
    }
    // A state acted on in this frame is shown at once, even if its own snapshot went out the frame
    // before; otherwise more than kSnapshotInterval must have passed.
    if (!changed && unscaledNow_ - lastUpdateTime_ <= kSnapshotInterval) return;
    GetDetailInfo();
    info_.stateChanged = false;
    OnDownloadUpdate.Invoke(info_);
    lastUpdateTime_ = unscaledNow_;
}

// Does the work of state_ when Update finds it new. previous is the state before it, which the
// failure reports name as the step. A state set in here waits for the next Update.
void DownloaderComponent::Enter(DownloadState previous) {
    ResourceManager* module = resourceManager_;
    switch (state_) {
        case DownloadState::SpeedCheck:
        case DownloadState::UpdateVersion: {
            if (GetNetworkState() == kNotReachable || module == nullptr) {
                Log::ReportInfo(DownloadStateName(state_), "Update failed with network unreachable", false);
                errorCode_ = Codes::NetworkUnreachable;
                SetState(DownloadState::Failed);
                break;
            }
            if (state_ == DownloadState::SpeedCheck) {
                module->StartSpeedCheck(speedCheckFile_);
                break;
            }
            const std::shared_ptr<DownloaderComponent*> alive = alive_;
            module->UpdateVersionList(
                latestVersion_, versionFileLength_, versionFileName_, versionFileLength_, versionFileName_,
                std::make_shared<UpdateVersionListCallbacks>(
                    [alive](const std::string&, const std::string&) {
                        if (*alive != nullptr) (*alive)->OnVersionListSuccess();
                    },
                    [alive](const std::string& uri, const std::string& message, int code) {
                        if (*alive != nullptr) (*alive)->OnVersionListFailure(uri, message, code);
                    }));
            break;
        }
        case DownloadState::CheckVersion: {
            if (module == nullptr) {
                SetState(DownloadState::Failed);
                break;
            }
            // The answer is there at once. SpeedCheck follows either way; OnSpeedCheckCompleted
            // later uses needDownloadRemoteVersion_ to choose between UpdateVersion and a resource
            // check.
            const CheckVersionListResult r = module->CheckVersionList(latestVersion_, versionFileName_);
            SetState(DownloadState::SpeedCheck);
            needDownloadRemoteVersion_ = r == CheckVersionListResult::NeedUpdate;
            Log::ReportInfo("CheckVersionList",
                            needDownloadRemoteVersion_ ? "Need update" : "Already latest version data",
                            false);
            break;
        }
        case DownloadState::CheckResource:
            if (module != nullptr) module->CheckResources(versionFileName_, CheckCallback());
            break;
        case DownloadState::DeepCheck:
            if (module != nullptr) module->DeepCheckResources(versionFileName_, CheckCallback());
            break;
        case DownloadState::Update:
            // OnCompleteCopyTempFolder can lead back to Update; the flag keeps that second entry
            // from calling UpdateResources and zeroing the time again.
            if (!alreadyUpdateResources_ && module != nullptr) {
                alreadyUpdateResources_ = true;
                module->UpdateResources(latestVersion_, versionFileMD5_, downloadedCount_, downloadedLength_,
                                        &groupRecordInfos_);
                updateTime_ = 0;
            }
            break;
        case DownloadState::Success:
            EnterFinished(previous, 0);
            break;
        case DownloadState::AlreadyUpdated:
            EnterFinished(previous, Codes::AlreadyUpdate);
            break;
        case DownloadState::Failed:
            OnDownloadCompleted.Invoke(false, errorCode_);
            ReportFailure(previous);
            break;
        case DownloadState::Cancel:
            // Reset before the handlers are told, so that a run started by one of them is not
            // reset after it began.
            if (module != nullptr) module->Reset();
            OnDownloadCompleted.Invoke(false, Codes::Cancel);
            break;
        case DownloadState::Idle:
        case DownloadState::RetryUpdate:
        case DownloadState::CopyTempFiles:
            break;
    }
}

void DownloaderComponent::EnterFinished(DownloadState previous, int successCode) {
    if (resourceManager_ != nullptr) resourceManager_->Reset();
    Promote(previous, successCode);
}

// Has the ResourceComponent copy the downloaded files and ends the run by its answer. step is
// named in a failure report; successCode goes to the handlers. A failure leaves MoveFailedAtEnd in
// errorCode_, on which RetryDownload calls Promote again.
void DownloaderComponent::Promote(DownloadState step, int successCode) {
    ResourceComponent* component = WDownload::ResourceComponent();
    const std::shared_ptr<DownloaderComponent*> alive = alive_;
    // Captures by value, as the answer may come after Promote has returned.
    const auto done = [alive, step, successCode](bool promoted) {
        if (*alive == nullptr) return;
        DownloaderComponent& self = **alive;
        if (promoted) {
            self.OnDownloadCompleted.Invoke(true, successCode);
            // Only in this branch, so a failed copy does not store the new version.
            self.SaveVersion();
            self.ReportSuccess();
            if (ResourceComponent* c = WDownload::ResourceComponent()) c->OnDownloadStateChanged();
        } else {
            self.errorCode_ = Codes::MoveFailedAtEnd;
            self.OnDownloadCompleted.Invoke(false, Codes::MoveFailedAtEnd);
            self.ReportFailure(step);
        }
    };
    if (component == nullptr) {
        done(false);  // nothing can promote without the local layout
        return;
    }
    component->CopyTempDownloadFiles(false, done);
}

void DownloaderComponent::SaveVersion() {
    engine::Prefs::SetString(ResourceManager::UpdatingVersionKey, "");
    engine::Prefs::SetString(ResourceManager::HotUpdateVersionKey, latestVersion_);
    engine::Prefs::Save();
}

// Goes on with the chosen server cdnUrl. A race started by RetryDownload leads back to the
// downloads, one in a fresh run to the version list or a resource check.
void DownloaderComponent::OnSpeedCheckCompleted(const std::string& cdnUrl, int timeInMs) {
    if (retrySpeedCheck_) {
        retrySpeedCheck_ = false;
        Log::ReportInfo("SpeedCheck", "Retry update with speed check", false);
        SetState(DownloadState::RetryUpdate);
        if (resourceManager_ != nullptr) resourceManager_->RetryDownload(failedGroup_, false, cdnUrl);
        return;
    }
    if (needDownloadRemoteVersion_) {
        SetState(DownloadState::UpdateVersion);
    } else {
        // With no list to fetch, version_check is reported here; on the other path
        // OnVersionListSuccess sends it once the list has arrived. With a current list, a run
        // started with deepCheck true goes to DeepCheck.
        SetState(needDeepCheckVersion_ ? DownloadState::DeepCheck : DownloadState::CheckResource);
        JsonDictionary fields;
        fields.Set("is_update", true);
        fields.Set("old_version", "");
        fields.Set("new_version", latestVersion_);
        fields.Set("repair", static_cast<int>(needDeepCheckVersion_));
        Report("version_check", std::move(fields), "info");
    }
    // Cleared only now, since the choice and the report above read them.
    needDownloadRemoteVersion_ = false;
    needDeepCheckVersion_ = false;
    JsonDictionary fields;
    fields.Set("domain", cdnUrl);
    fields.Set("resolve_time", timeInMs);
    fields.Set("connect_ip", "");
    fields.Set("connect_time", timeInMs);
    fields.Set("extra", "");
    fields.Set("protocol", "https");
    fields.Set("host", cdnUrl);
    fields.Set("port", cdnUrl);
    fields.Set("repair", 0);
    Report("network_preference", std::move(fields), "info");
    selectCdn_ = cdnUrl;
    selectCdnTimeInMs_ = timeInMs;
}

// The next Update starts the check against the new list. Failures noted so far are dropped, so an
// earlier failed try for the list does not appear in a later report.
void DownloaderComponent::OnVersionListSuccess() {
    SetState(DownloadState::CheckResource);
    {
        std::lock_guard lock(failMutex_);
        failInfos_.clear();
    }
    JsonDictionary fields;
    fields.Set("is_update", true);
    fields.Set("old_version", "");
    fields.Set("new_version", latestVersion_);
    fields.Set("repair", static_cast<int>(ResourceManager::DeepCheckMode()));
    Report("version_check", std::move(fields), "info");
}

// Notes the failure under kVersionFileKey beside those of resources, so ReportFailure sends it the
// same way. The note keeps the code passed in, while errorCode_ gets VersionFileDownloadFailed,
// which makes RetryDownload fetch the list again.
void DownloaderComponent::OnVersionListFailure(const std::string& downloadUri,
                                               const std::string& errorMessage, int errorCode) {
    const std::string message = WithoutNul(errorMessage);
    {
        std::lock_guard lock(failMutex_);
        failInfos_[std::string(kVersionFileKey)] = {errorCode, downloadUri, message};
    }
    Log::ReportInfo(
        "UpdateVersionFailedCallback",
        QVUtility::Format("errorMessage {0}  downloadUri {1} error {2}", message, downloadUri, errorCode),
        false);
    errorCode_ = Codes::VersionFileDownloadFailed;
    SetState(DownloadState::Failed);
}

// Serves the normal and the deep check alike, dropping the three arguments OnCheckComplete does
// not need. The holder is tested because the answer may come late.
ResourceManager::CheckResourcesCompleteCallback DownloaderComponent::CheckCallback() {
    return [alive = alive_](bool checkSuccess, int32_t, int32_t, int32_t updateCount,
                            int64_t updateTotalLength, int64_t, int32_t downloadedCount,
                            int64_t downloadedSize, const ResourceManager::GroupRecords* records) {
        if (*alive != nullptr)
            (*alive)->OnCheckComplete(checkSuccess, updateCount, updateTotalLength, downloadedCount,
                                      downloadedSize, records);
    };
}

// Decides what follows a check: fail, finish, wait for consent or download. RetryDownload also
// calls it, with the saved numbers, after a lack of storage.
void DownloaderComponent::OnCheckComplete(bool checkSuccess, int32_t updateCount, int64_t updateTotalLength,
                                          int32_t downloadedCount, int64_t downloadedSize,
                                          const ResourceManager::GroupRecords* groupRecordInfos) {
    if (!checkSuccess) {
        SetState(DownloadState::Failed);
        return;
    }
    if (updateCount == 0) {
        if (resourceManager_ != nullptr) resourceManager_->SaveHotUpdateVersion(true);
        SetState(DownloadState::AlreadyUpdated);
        return;
    }
    updateCount_ = updateCount;
    updateTotalLength_ = updateTotalLength;
    downloadedCount_ = downloadedCount;
    downloadedLength_ = downloadedSize;
    // RetryDownload passes the address of groupRecordInfos_ itself, and then there is nothing to
    // copy. Null means no records and empties the saved ones.
    if (groupRecordInfos != &groupRecordInfos_) {
        if (groupRecordInfos != nullptr)
            groupRecordInfos_ = *groupRecordInfos;
        else
            groupRecordInfos_.clear();
    }
    const int network = GetNetworkState();
    // The free space must be greater than the download plus the reserve: 900 to load with a
    // reserve of 100 fails at 1000 free and passes at 1001. Without getAvailableSpace_ the test is
    // skipped.
    if (getAvailableSpace_ && resourceManager_ != nullptr &&
        updateTotalLength_ + WDownload::RedundantSize() >=
            getAvailableSpace_(resourceManager_->ReadWritePath())) {
        SetState(DownloadState::Failed);
        errorCode_ = Codes::StorageNotEnough;
    } else if (network == kCarrier && !OnConfirmDownloadInCarrier.Empty()) {
        // The state is left alone here; from a check state, ConfirmStartInCarrierNet moves it to
        // Update. Without a handler nobody could be asked, so the download starts at once.
        OnConfirmDownloadInCarrier.Invoke(
            updateTotalLength_, resourceManager_ != nullptr && resourceManager_->NeedUpdateFirstPackage());
    } else {
        SetState(DownloadState::Update);
    }
    // Set directly, past SetCurrentNetwork: a carrier network already in use is then no change for
    // the first Update frame, which would otherwise pause the downloads and raise
    // OnNetworkChangeToCarrier.
    currentNetwork_ = network;
    JsonDictionary fields;
    fields.Set("total_size", updateTotalLength_);
    fields.Set("total_files", updateCount_);
    fields.Set("new_version", latestVersion_);
    fields.Set("repair", 0);
    Report("resource_check", std::move(fields), "info");
}

// Starts the download OnCheckComplete held back. It counts only while the check is still the
// current state; a repeated call finds Update, is logged and changes nothing.
void DownloaderComponent::ConfirmStartInCarrierNet() {
    if (shutdown_) return;
    if (state_ == DownloadState::CheckResource || state_ == DownloadState::DeepCheck) {
        SetState(DownloadState::Update);
        return;
    }
    Log::Error(QVUtility::Format("Attempt confirm start download with carrier network in state {0}",
                                 DownloadStateName(state_)));
}

// Update calls this every frame while downloading; the early return limits the pause, the log line
// and the event to real changes.
void DownloaderComponent::SetCurrentNetwork(int network) {
    if (network == currentNetwork_) return;
    Log::ReportInfo(
        "NetworkReachability",
        QVUtility::Format("Network changed from {0} to {1}", NetworkReachabilityName(currentNetwork_),
                          NetworkReachabilityName(network)),
        false);
    currentNetwork_ = network;
    if (network == kLocalArea) {
        notReachableNetTimer_ = 0;
        if (!forcePauseDownload_ && resourceManager_ != nullptr)
            resourceManager_->PauseUpdateResources(false);
    } else if (network == kCarrier) {
        notReachableNetTimer_ = 0;
        // Paused before the event, so a handler that calls ResumeDownload has the last word.
        if (resourceManager_ != nullptr) resourceManager_->PauseUpdateResources(true);
        OnNetworkChangeToCarrier.Invoke();
    } else if (resourceManager_ != nullptr) {
        // The timer is left alone, as Update counts the time without network in it.
        resourceManager_->PauseUpdateResources(true);
    }
}

// The flag outlasts a change of network: SetCurrentNetwork tests it before resuming on a local
// network.
void DownloaderComponent::ForcePauseDownload() {
    if (shutdown_) return;
    forcePauseDownload_ = true;
    if (resourceManager_ != nullptr) resourceManager_->PauseUpdateResources(true);
}

void DownloaderComponent::ResumeDownload() {
    if (shutdown_) return;
    forcePauseDownload_ = false;
    if (resourceManager_ != nullptr) resourceManager_->PauseUpdateResources(false);
}

void DownloaderComponent::StartSilenceUpdate() {
    if (shutdown_) return;
    forcePauseDownload_ = false;
    if (resourceManager_ == nullptr) return;
    // The pause is lifted first, so that the silent update does not begin paused.
    resourceManager_->PauseUpdateResources(false);
    resourceManager_->StartSilenceUpdate();
}

void DownloaderComponent::StopUpdateResources() {
    if (shutdown_ || resourceManager_ == nullptr) return;
    resourceManager_->StopUpdateResources();
}

// In a state other than Update or RetryUpdate the request is logged and dropped, not kept for
// later.
void DownloaderComponent::DownloadSingleFile(const std::string& resourceName) {
    if ((state_ == DownloadState::Update || state_ == DownloadState::RetryUpdate) &&
        resourceManager_ != nullptr) {
        resourceManager_->UpdateResource(resourceName);
        return;
    }
    Log::Error(QVUtility::Format("Download single file in invalid state {0}", DownloadStateName(state_)));
}

// Counts the file for the final reports. The handlers run before failMutex_ is taken, as one may
// call RetryDownload, which takes the same lock.
void DownloaderComponent::OnResourceSuccess(const ResourceUpdateSuccessEventArgs& e) {
    cacheDownloadedFileCount_ += 1;
    cacheDownloadedFileSize_ += e.Length();
    OnResourceUpdated.Invoke(e);
    std::lock_guard lock(failMutex_);
    // One success drops the failures noted so far: if a fails, b loads and c fails, ReportFailure
    // sends c alone.
    failInfos_.clear();
}

// Keyed by name, so a resource that fails again replaces its entry and is reported once, with the
// latest reason.
void DownloaderComponent::OnResourceFailure(const ResourceUpdateFailureEventArgs& e) {
    std::lock_guard lock(failMutex_);
    failInfos_[e.Name()] = {e.ErrorCode(), e.DownloadUri(), WithoutNul(e.ErrorMessage())};
}

// Ends the downloads; Enter handles the result in the next Update. The group is kept for
// RetryDownload and the failure report. After a failure the manager is not reset, since a retry
// goes on with it.
void DownloaderComponent::OnAllComplete(const ResourceUpdateAllCompleteEventArgs& e) {
    Log::ReportInfo("OnResourceUpdateAllComplete",
                    QVUtility::Format("All resource download with result {0}! Total time elapsed {1:F1}",
                                      e.Failure() ? "False" : "True", updateTime_),
                    false);
    SetState(e.Failure() ? DownloadState::Failed : DownloadState::Success);
    failedGroup_ = e.Group();
    if (!e.Failure() && resourceManager_ != nullptr) resourceManager_->Reset();
}

// Shows a copy made between downloads. Meanwhile Update counts neither download time nor time
// without network, as it does so only in Update and RetryUpdate.
void DownloaderComponent::OnStartCopyTempFolder() {
    SetState(DownloadState::CopyTempFiles);
    Log::ReportInfo("OnStartCopyTempFolder", "Start copy files", false);
}

// retry names the download state to go back to. MoveFailedDuringRun later makes RetryDownload take
// its branch for a failed copy.
void DownloaderComponent::OnCompleteCopyTempFolder(bool result, bool retry) {
    if (result) {
        SetState(retry ? DownloadState::RetryUpdate : DownloadState::Update);
        return;
    }
    errorCode_ = Codes::MoveFailedDuringRun;
    SetState(DownloadState::Failed);
}

// Goes on from the failed step, chosen by errorCode_, instead of starting over. The report goes
// out first because the branches clear the code; they leave it zero unless the same failure came
// back at once.
void DownloaderComponent::RetryDownload() {
    if (shutdown_) return;
    {
        std::lock_guard lock(failMutex_);
        failInfos_.clear();
    }
    JsonDictionary fields;
    fields.Set("step_type", static_cast<int>(previousState_));
    fields.Set("group", failedGroup_);
    fields.Set("error_type", errorCode_);
    fields.Set("extra", "");
    fields.Set("repair", static_cast<int>(ResourceManager::DeepCheckMode()));
    Report("update_retry", std::move(fields), "error");

    if (resourceManager_ == nullptr) {
        SetState(DownloadState::Failed);
        errorCode_ = 0;
        return;
    }
    if (previousState_ == DownloadState::SpeedCheck && errorCode_ == Codes::NetworkUnreachable) {
        SetState(DownloadState::SpeedCheck);
        errorCode_ = 0;
        return;
    }
    if ((previousState_ == DownloadState::Update || previousState_ == DownloadState::RetryUpdate) &&
        errorCode_ == Codes::NetworkUnreachable) {
        SetState(previousState_);
        notReachableNetTimer_ = 0;
        resourceManager_->PauseUpdateResources(false);
        errorCode_ = 0;
        return;
    }
    if (errorCode_ == Codes::MoveFailedAtEnd) {
        // Cleared before the call, because Promote may answer before it returns and set
        // MoveFailedAtEnd again. The code then stays, and another retry comes back to this branch.
        errorCode_ = 0;
        Promote(DownloadState::CopyTempFiles, 0);
        if (errorCode_ != Codes::MoveFailedAtEnd) errorCode_ = 0;
        return;
    }
    if (state_ == DownloadState::Failed && errorCode_ == Codes::StorageNotEnough) {
        // SetState(Failed) is ignored while state_ is Failed. From Idle, a second lack of space is
        // a change again, so the next Update enters Failed and tells the handlers.
        state_ = previousState_ = DownloadState::Idle;
        errorCode_ = 0;
        // Repeats only the decision, with the numbers of the last check; the resources are not
        // checked again.
        OnCheckComplete(true, updateCount_, updateTotalLength_, downloadedCount_, downloadedLength_,
                        &groupRecordInfos_);
        if (errorCode_ != Codes::StorageNotEnough) errorCode_ = 0;
        return;
    }
    if (state_ == DownloadState::Failed && errorCode_ == Codes::VersionFileDownloadFailed) {
        // Back to fetching the list without a new speed check; the next Update sees the two fields
        // differ and calls Enter.
        state_ = DownloadState::UpdateVersion;
        previousState_ = DownloadState::Failed;
        entered_.push_back(state_);
        errorCode_ = 0;
        return;
    }
    SetState(DownloadState::RetryUpdate);
    if (errorCode_ == Codes::MoveFailedDuringRun) {
        // Only a copy failed, so no new race for a server is run.
        resourceManager_->RetryDownload(failedGroup_, true, "");
    } else {
        // A failed group left the downloads paused (the updater's failure pauses them): the race needs them.
        if (!forcePauseDownload_) resourceManager_->PauseUpdateResources(false);
        retrySpeedCheck_ = true;
        // Moves past RetryUpdate within this call: entered_ holds RetryUpdate and SpeedCheck for
        // the snapshots, but Enter runs for SpeedCheck alone and starts the race, whose result
        // retrySpeedCheck_ sends back to RetryUpdate.
        state_ = DownloadState::SpeedCheck;
        previousState_ = DownloadState::RetryUpdate;
        entered_.push_back(state_);
    }
    errorCode_ = 0;
}

// A second call returns at the flag, which also stops later calls such as RetryDownload or
// ResumeDownload. The modules are removed while the pointers still name them, then the pointers
// are cleared.
void DownloaderComponent::Shutdown() {
    if (shutdown_) return;
    shutdown_ = true;
    if (state_ != DownloadState::Idle) state_ = previousState_ = DownloadState::Idle;
    for (const std::string& host : hookedHosts_) engine::ConnectHooks::Set(host, {});
    hookedHosts_.clear();
    StageworkEntry::RemoveModule(resourceManager_);
    StageworkEntry::RemoveModule(downloadManager_);
    getAvailableSpace_ = nullptr;
    resourceManager_ = nullptr;
    downloadManager_ = nullptr;
}

// Fills the one info_ object and returns a reference, so the next call overwrites what a caller
// sees. Without a manager the last values stay.
const DetailInfo& DownloaderComponent::GetDetailInfo() {
    ResourceManager* module = resourceManager_;
    if (module == nullptr) return info_;
    info_.speed = state_ == DownloadState::Update || state_ == DownloadState::RetryUpdate
                      ? module->CurrentSpeed()
                      : 0.0f;
    const ProgressRecorder& recorder = module->DownloadRecorder();
    info_.currentFileCount = recorder.CurrentFileCount();
    info_.totalFileCount = recorder.TotalFileCount();
    info_.currentLength = recorder.SuccessLength();
    info_.totalLength = recorder.TotalLength();
    info_.deepCheckedCount = module->DeepCheckedFileCount();
    info_.totalDeepCheckCount = module->TotalCheckFileCount();
    // A deep check counts files: 30 of 120 give 0.25. A total of 0 gives 0 and avoids dividing by
    // zero.
    info_.progress =
        state_ == DownloadState::DeepCheck
            ? (info_.totalDeepCheckCount == 0 ? 0.0f
                                              : static_cast<float>(info_.deepCheckedCount) /
                                                    static_cast<float>(info_.totalDeepCheckCount))
            : recorder.SuccessProgress();
    info_.state = static_cast<int>(state_);
    // The worker's ticks change the groups.
    const auto held = module->HoldWorkerTicks();
    if (const std::map<int32_t, ResourceGroup>* groups = module->ResourceGroups()) {
        for (const auto& entry : *groups) {
            const ResourceGroup& group = entry.second;
            // Adds a record for a group first seen here and reuses it later; held lasts until the
            // return and so covers the whole loop.
            GroupInfo& out = info_.groupInfos[entry.first];
            out.priority = group.Priority;
            out.successCount = group.SuccessCount;
            out.failedCount = group.FailedCount;
            out.totalCount = group.TotalCount;
            out.currentLength = group.CurrentLength;
            out.totalLength = group.TotalLength;
        }
    }
    return info_;
}

const GroupInfo* DownloaderComponent::GetGroupInfo(int group) const {
    return resourceManager_ != nullptr ? resourceManager_->GetGroupInfo(group) : nullptr;
}

bool DownloaderComponent::Paused() const {
    return resourceManager_ != nullptr && resourceManager_->Paused();
}

int DownloaderComponent::GetNetworkState() {
    return static_cast<int>(engine::Internet::Reachability());
}

// Unlike the speed in a snapshot, this does not depend on the state.
float DownloaderComponent::CurrentSpeed() const {
    return downloadManager_ != nullptr && resourceManager_ != nullptr ? resourceManager_->CurrentSpeed()
                                                                      : 0.0f;
}

void DownloaderComponent::SetUpdatePrefixUri(std::string prefix) {
    updatePrefixUri_ = std::move(prefix);
    if (resourceManager_ != nullptr) resourceManager_->SetUpdatePrefixUri(updatePrefixUri_);
}

void DownloaderComponent::SetUpdateRetryCount(int count) {
    updateRetryCount_ = count;
    if (resourceManager_ != nullptr) resourceManager_->SetUpdateRetryCount(count);
}

// Looks up the address the hooks noted for the host of url; an empty url stands for the first
// server in the list. Gives "" when there is no host or no connection was noted. The text is
// copied while the lock is held.
std::string DownloaderComponent::CdnAddress(const std::string& url) const {
    std::string address = url;
    if (address.empty() && resourceManager_ != nullptr && !resourceManager_->CdnUrls().empty())
        address = resourceManager_->CdnUrls().front();
    const std::string host = UrlParts::Parse(address).host;
    if (host.empty()) return "";
    std::lock_guard lock(endPointMutex_);
    const auto found = ipEndPoints_.find(host);
    return found == ipEndPoints_.end() ? "" : found->second;
}

void DownloaderComponent::ReportSuccess() {
    JsonDictionary fields;
    // Seconds to whole milliseconds: 12.5 gives 12500.
    fields.Set("time", static_cast<int64_t>(updateTime_ * 1000));
    fields.Set("total_size", updateTotalLength_);
    fields.Set("total_files", updateCount_);
    fields.Set("size", cacheDownloadedFileSize_);
    fields.Set("files", cacheDownloadedFileCount_);
    fields.Set("hotupdate_version", latestVersion_);
    fields.Set("repair", 0);
    fields.Set("ip", CdnAddress(selectCdn_));
    fields.Set("domain", selectCdn_);
    fields.Set("resolve_time", selectCdnTimeInMs_);
    Report("hotupdate_success", std::move(fields), "info");
}

// Sends one update_fail for the run, then one hotupdate_fail for each failure still noted. step is
// passed in because state_ may already be Failed.
void DownloaderComponent::ReportFailure(DownloadState step) {
    JsonDictionary fields;
    fields.Set("time", static_cast<double>(updateTime_));
    fields.Set("total_size", updateTotalLength_);
    fields.Set("size", cacheDownloadedFileSize_);
    fields.Set("total_files", updateCount_);
    fields.Set("files", cacheDownloadedFileCount_);
    fields.Set("error", errorCode_);
    fields.Set("hotupdate_version", latestVersion_);
    fields.Set("step_type", static_cast<int>(step));
    fields.Set("error_type", errorCode_);
    fields.Set("group", failedGroup_);
    fields.Set("extra", "");
    fields.Set("domain", selectCdn_);
    fields.Set("ip", CdnAddress(selectCdn_));
    fields.Set("resolve_time", selectCdnTimeInMs_);
    Report("update_fail", std::move(fields), "error");

    std::map<std::string, ReportFailInfo> failed;
    {
        std::lock_guard lock(failMutex_);
        // The swap empties failInfos_ under the lock, so the reports run without it and a later
        // call does not send these entries again.
        failed.swap(failInfos_);
    }
    for (const auto& entry : failed) {
        const ReportFailInfo& f = entry.second;
        const UrlParts url = UrlParts::Parse(f.downloadUrl);
        JsonDictionary file;
        // 404 stays 404, while 0 or 1005 becomes 200; the name field below still uses the
        // unchanged code.
        file.Set("code", f.errorCode >= 1 && f.errorCode <= 999 ? f.errorCode : 200);
        file.Set("hotupdate_version", latestVersion_);
        file.Set("domain", url.host);
        // CdnAddress takes an empty address as the first server; this test keeps a failure without
        // a host from getting that server's ip.
        file.Set("ip", url.host.empty() ? std::string() : CdnAddress(f.downloadUrl));
        file.Set("path", url.path);
        file.Set("reason", f.reason);
        file.Set("name", Codes::GetErrorMessage(f.errorCode));
        Report("hotupdate_fail", std::move(file), "error");
    }
}

// The events of this component leave through here; fields is taken by value so that callers can
// move theirs in.
void DownloaderComponent::Report(std::string_view event, JsonDictionary fields, std::string_view kind) const {
    Log::ReportInfoByEvent(event, fields, kind);
}

}  // namespace QVFramework::Download
