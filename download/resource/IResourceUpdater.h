#pragma once
// What the resource-manager module uses of its resource updater. The six events are settable delegates, empty
// until the module sets its handlers; the updater raises each on the main thread, through the module's
// main-thread queue.

#include <cstdint>
#include <map>
#include <string>

#include "download/common/GroupInfo.h"
#include "download/common/ResourceName.h"
#include "download/lists/RecordInfo.h"
#include "download/resource/ResourceGroup.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework::Download {

class IDownloadManager;

class IResourceUpdater {
  public:
    // (name, downloadPath, downloadUri, currentLength, compressedLength, retryCount)
    using UpdateStartHandler = StageworkAction<const ResourceName&, const std::string&, const std::string&,
                                               int32_t, int32_t, int32_t>;
    // (name, downloadPath, downloadUri, currentLength, compressedLength)
    using UpdateChangedHandler =
        StageworkAction<const ResourceName&, const std::string&, const std::string&, int32_t, int32_t>;
    // (name, downloadPath, downloadUri, length, compressedLength)
    using UpdateSuccessHandler =
        StageworkAction<const ResourceName&, const std::string&, const std::string&, int32_t, int32_t>;
    // (name, downloadUri, retryCount, totalRetryCount, errorMessage, errorCode)
    using UpdateFailureHandler = StageworkAction<const ResourceName&, const std::string&, int32_t, int32_t,
                                                 const std::string&, int32_t>;
    // (failureFlag, group)
    using UpdateAllCompleteHandler = StageworkAction<bool, int32_t>;
    using GroupUpdatedHandler = StageworkAction<const ResourceGroup&>;

    virtual ~IResourceUpdater() = default;

    virtual int UpdateRetryCount() const = 0;
    virtual void SetUpdateRetryCount(int count) = 0;
    virtual bool Paused() const = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int UpdateWaitingWhilePlayingCount() const = 0;
    virtual int UpdateWaitingCount() const = 0;
    virtual int UpdateCandidateCount() const = 0;
    virtual bool NeedUpdateFirstPackage() const = 0;
    virtual const std::map<int32_t, ResourceGroup>& GroupsInfos() const = 0;

    virtual UpdateStartHandler ResourceUpdateStart() const = 0;
    virtual void SetResourceUpdateStart(UpdateStartHandler handler) = 0;
    virtual UpdateChangedHandler ResourceUpdateChanged() const = 0;
    virtual void SetResourceUpdateChanged(UpdateChangedHandler handler) = 0;
    virtual UpdateSuccessHandler ResourceUpdateSuccess() const = 0;
    virtual void SetResourceUpdateSuccess(UpdateSuccessHandler handler) = 0;
    virtual UpdateFailureHandler ResourceUpdateFailure() const = 0;
    virtual void SetResourceUpdateFailure(UpdateFailureHandler handler) = 0;
    virtual UpdateAllCompleteHandler ResourceUpdateAllComplete() const = 0;
    virtual void SetResourceUpdateAllComplete(UpdateAllCompleteHandler handler) = 0;
    virtual GroupUpdatedHandler ResourceGroupUpdated() const = 0;
    virtual void SetResourceGroupUpdated(GroupUpdatedHandler handler) = 0;

    // The module's worker, every pass.
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void SetDownloadManager(IDownloadManager* downloader) = 0;
    // resourcePath: the target, already inside the read-write root.
    virtual void AddResourceUpdate(const ResourceName& resourceName, int32_t length, const std::string& md5,
                                   int32_t compressedLength, const std::string& compressedMd5,
                                   const std::string& resourcePath) = 0;
    virtual void CheckResourceComplete(bool needGenerateReadWriteVersionList) = 0;
    virtual void UpdateResources(const std::string& versionMD5, int32_t downloadedCount,
                                 int64_t downloadedLength,
                                 const std::map<int32_t, GroupRecordInfo>* groupRecordInfos) = 0;
    virtual void StopUpdateResources() = 0;
    virtual void UpdateResource(const ResourceName& resourceName) = 0;
    virtual void RetryDownload() = 0;
    virtual void UpdateAgentCount(int agentCount) = 0;
    virtual void Reset() = 0;
    virtual void Shutdown() = 0;
    // The one cached record, refilled for an existing group; callers copy what they keep.
    virtual const GroupInfo* GetGroupInfo(int group) = 0;
    virtual void StartSilenceDownload() = 0;
};

}  // namespace QVFramework::Download
