#pragma once
// One file an updater downloads: its identity, lengths and digest, its slices (cut by its compressed length
// and aligned with the trailer of its partial file), the one stream all its slices write through, and the
// retry counters of the file and of its slices. A download task carrying one (as user data, by shared
// pointer) leaves its partial file to the updater: the manager never moves it into place.
//
// Threads: the slices, the record and the fields are the owner's (the thread that ticks the download
// manager); the shared stream and its user count are guarded by their own lock; the counters that other
// threads read are atomics.

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/common/ResourceName.h"
#include "download/manager/DownloadInfo.h"
#include "download/manager/FileRangeInfo.h"
#include "download/manager/IConnectionCountAdapter.h"
#include "download/manager/RangeDownloadInfo.h"

namespace QVFramework::Download {

class FileStream;

class UpdateInfo {
  public:
    // The slicing rule of every record: a DefaultConnectionCountAdapter.
    static IConnectionCountAdapter& Adapter();

    // Cuts the slices at once unless disableRange is set. The slices' stream functions call this record:
    // it must outlive the tasks given its slices (they carry it as their user data).
    UpdateInfo(ResourceName resourceName, int32_t length, std::string md5, int32_t compressedLength,
               std::string compressedMd5, std::string resourcePath, bool disableRange);
    ~UpdateInfo();
    UpdateInfo(const UpdateInfo&) = delete;
    UpdateInfo& operator=(const UpdateInfo&) = delete;

    // Whether a task's user data is an UpdateInfo (a shared pointer to one, or a plain pointer).
    static bool IsUpdateInfo(const std::any& userData);
    static UpdateInfo* FromUserData(const std::any& userData);

    // Cuts the slices afresh when the rule gives more than one, restoring their positions from the trailer.
    void TrySliceFileRange();
    void CreateFileRangeInfos(int count);
    // Null throws StageworkException "Update range info null arguments".
    void InitWaitingRangeData(const std::vector<FileRangeInfo>* list);
    void UpdateDownloadStartPosition(RangeDownloadInfo& record);

    // The shared stream of resourcePath + ".download", opened (and created) on first use; one more user.
    // Null, uncounted and logged when it cannot be opened.
    std::shared_ptr<FileStream> GetStream();
    // One user less, or none (deleteFile); the stream is closed with its last user. Deletes no file.
    void Release(bool deleteFile);
    void SaveDownloadInfo();
    // From here on the file has no slices and downloads whole.
    void SetRangeNotValid() { rangeNotValid_.store(true); }

    bool CheckRetryCount(int maxRetryCount, const DownloadInfo* slice);
    void IncreaseRetryCount(DownloadInfo* slice);
    void ResetDownloadState();
    int64_t RecordedLength() const;

    // Null when unsliced or after SetRangeNotValid.
    RangeDownloadInfo* GetDownloadInfo() { return rangeNotValid_.load() ? nullptr : downloadInfo_.get(); }
    const std::vector<FileRangeInfo>& FileRanges() const { return fileRanges_; }
    int RemainRangeCount() const { return remainRangeCount_.load(); }
    // Returns the value after the decrement.
    int DecrementRemainRangeCount() { return --remainRangeCount_; }
    int RetryMaxRangeCount() const { return retryMaxRangeCount_.load(); }
    int StreamReferenceCount() const { return streamReferenceCount_.load(); }

    const ResourceName& GetResourceName() const { return resourceName_; }
    int32_t Length() const { return length_; }
    const std::string& Md5() const { return md5_; }
    int32_t CompressedLength() const { return compressedLength_; }
    const std::string& CompressedMd5() const { return compressedMd5_; }
    const std::string& ResourcePath() const { return resourcePath_; }
    bool Downloading() const { return downloading_.load(); }
    void SetDownloading(bool value) { downloading_.store(value); }
    int RetryCount() const { return retryCount_.load(); }
    void SetRetryCount(int value) { retryCount_.store(value); }
    const std::string& CurrentCdn() const { return currentCdn_; }
    void SetCurrentCdn(std::string value) { currentCdn_ = std::move(value); }

  private:
    std::mutex locker_;
    std::atomic<int> remainRangeCount_{0};
    std::atomic<int> retryMaxRangeCount_{0};
    std::atomic<bool> rangeNotValid_{false};
    std::vector<FileRangeInfo> fileRanges_;
    std::unique_ptr<RangeDownloadInfo> downloadInfo_;
    std::shared_ptr<FileStream> fileStream_;  // guarded by locker_
    std::atomic<int> streamReferenceCount_{0};
    ResourceName resourceName_;
    int32_t length_;
    std::string md5_;
    int32_t compressedLength_;
    std::string compressedMd5_;
    std::string resourcePath_;
    std::atomic<bool> downloading_{false};
    std::atomic<int> retryCount_{0};
    std::string currentCdn_;
};

}  // namespace QVFramework::Download
