#pragma once
// The resource check: which root each resource of the remote list is read from, which files to fetch, and
// which read-write files to delete, from the remote list, the shipped list, the installed list and the
// progress record; and the deep check, which hashes the read-write root in place of the installed list.
// One object per check, made by the resource-manager module. Main thread; the deep check's hashing runs on
// the shared pool and comes back through the module's main-thread queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "download/common/ResourceName.h"
#include "download/common/ResourceNameComparer.h"
#include "download/lists/ListText.h"
#include "download/lists/RecordInfo.h"

namespace QVFramework::Download {

class ResourceManager;

enum class CheckStatus : uint8_t {
    Unknown = 0,
    StorageInReadOnly = 1,
    StorageInReadWrite = 2,
    Unavailable = 3,
    Update = 4,
    Disuse = 5,
};

// One resource name met during a check: its remote, shipped and installed records.
class CheckInfo {
  public:
    explicit CheckInfo(ResourceName resourceName) : m_ResourceName(std::move(resourceName)) {}

    const ResourceName& GetResourceName() const { return m_ResourceName; }
    void SetResourceName(ResourceName name) { m_ResourceName = std::move(name); }
    CheckStatus Status() const { return m_Status; }
    bool NeedRemove() const { return m_NeedRemove; }
    int32_t Length() const { return m_VersionInfo.length; }
    const ListText& Md5() const { return m_VersionInfo.md5; }
    int32_t CompressedLength() const { return m_VersionInfo.compressedLength; }
    const ListText& CompressedMd5() const { return m_VersionInfo.compressedMd5; }
    bool HasReadWriteInfo() const { return m_ReadWriteInfo.exist; }

    // Once only: again throws StageworkException "You must set version info of '{0}' only once.".
    void SetVersionInfo(int32_t length, ListText md5, int32_t compressedLength, ListText compressedMd5);
    // Once only: again throws "You must set read-only info of '{0}' only once.".
    void SetReadOnlyInfo(int32_t length, ListText md5);
    // Kept when present, unless overwrite.
    void SetReadWriteInfo(int32_t length, ListText md5, bool overwrite);
    // The status table: no remote record Disuse; a matching shipped copy StorageInReadOnly; a matching
    // installed copy StorageInReadWrite; else Update. Lengths as integers, MD5s case-sensitively.
    void RefreshStatus();

  private:
    struct RemoteInfo {
        bool exist = false;
        int32_t length = 0;
        ListText md5;  // texts of the lists share their bytes: no copy per entry
        int32_t compressedLength = 0;
        ListText compressedMd5;
    };
    struct LocalInfo {
        bool exist = false;
        int32_t length = 0;
        ListText md5;
    };

    ResourceName m_ResourceName;
    CheckStatus m_Status = CheckStatus::Unknown;
    bool m_NeedRemove = false;
    RemoteInfo m_VersionInfo;
    LocalInfo m_ReadOnlyInfo;
    LocalInfo m_ReadWriteInfo;
};

struct CheckResult {
    int32_t movedCount = 0;
    int32_t removedCount = 0;
    int32_t updateCount = 0;
    int64_t totalLength = 0;
    int64_t compressLength = 0;
};

struct DeepCheckFileInfo {
    ResourceName resourceName;  // priority 0
    int64_t Length = 0;
    std::string Md5;
};

class ResourceChecker {
  public:
    using GroupRecords = std::map<int32_t, GroupRecordInfo>;
    using NeedUpdateHandler = std::function<void(const ResourceName&, int32_t length, const std::string& md5,
                                                 int32_t compressedLength, const std::string& compressedMd5)>;
    using CheckCompleteHandler = std::function<void(
        bool checkSuccess, int32_t movedCount, int32_t removedCount, int32_t updateCount,
        int64_t updateTotalLength, int64_t updateTotalCompressedLength, int32_t downloadedCount,
        int64_t downloadedSize, const GroupRecords* groupRecordInfos)>;

    static constexpr std::string_view kReadWriteListName = "AssetBundle.json";
    static constexpr std::string_view kRecordName = "RecordInfo.dat";

    // The module outlives the check.
    explicit ResourceChecker(ResourceManager& resourceManager);
    ~ResourceChecker();
    ResourceChecker(const ResourceChecker&) = delete;
    ResourceChecker& operator=(const ResourceChecker&) = delete;

    void CheckResources(const std::string& versionMD5);
    void DeepCheckResources(const std::string& versionMD5);
    // Both clear the table and drop the deep check's results: a hashing still running then ends without
    // effect.
    void Reset();
    void Shutdown();

    int32_t ProcessedFileCount() const { return processedFileCount_->load(std::memory_order_acquire); }
    int32_t TotalFileCount() const { return totalFileCount; }

    NeedUpdateHandler ResourceNeedUpdate;
    CheckCompleteHandler ResourceCheckComplete;

  private:
    struct HashRun;

    void LoadInputs(bool readWriteList, bool record, const std::string& readWriteListPath);
    CheckInfo& GetOrAddCheckInfo(ResourceName&& name);
    // As above, making a name only for a text not met before.
    CheckInfo& GetOrAddCheckInfo(std::string_view name, int32_t priority);
    void OnUpdatableLoaded(const std::string& bytes);
    void OnUpdatableFailed(const std::string& uri, const std::string& error);
    void OnReadOnlyLoaded(const std::string& bytes);
    void OnReadOnlyFailed();
    void OnReadWriteLoaded(const std::string& bytes);
    void OnReadWriteFailed();
    void OnRecordLoaded(const std::string& bytes);
    void OnRecordFailed();
    void RunDeepCheck(const std::string& targetPath);
    void OnDeepCheckCompleted(const std::shared_ptr<HashRun>& run);
    void RefreshCheckInfoStatus();
    void Complete(bool success, int32_t removed, int32_t updates, int64_t total, int64_t compressed,
                  int32_t downloadedCount, int64_t downloadedSize, const GroupRecords* records);

    ResourceManager& resourceManager;
    std::vector<CheckInfo> checkInfos;  // in the order first met
    // By name text, through the name's stored hash; searched by text.
    std::unordered_map<ResourceName, size_t, ResourceNameComparer::TextHash, ResourceNameComparer::TextEqual>
        checkIndex;
    bool updatableVersionListReady = false;
    bool readOnlyVersionListReady = false;
    bool readWriteVersionListReady = false;
    bool recordInfoReady = false;
    bool checkSuccess = false;
    std::optional<RecordInfo> recordInfo;
    std::string versionFileMD5;
    bool deepCheck = false;
    // Shared with the hashing job, which may outlive the check.
    std::shared_ptr<std::atomic<int32_t>> processedFileCount_;
    int32_t totalFileCount = 0;
    std::shared_ptr<HashRun> checkedFileInfo;  // the hashing under way; dropped by Reset and Shutdown
    std::shared_ptr<ResourceChecker*> alive_;  // the loads' and the hashing's way back
};

}  // namespace QVFramework::Download
