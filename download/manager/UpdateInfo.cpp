/*
 * Cuts one file into byte ranges, pairs each with a slice restored from the partial file's
 * trailer, and lets the slices share one counted stream. Setup runs in a fixed order: the ranges
 * are stored, the record is created for that many slices, and then the two are aligned. After that
 * the slices borrow and return the stream through callbacks into this object, and SaveDownloadInfo
 * writes their positions back. Retries are counted for each slice, or for the whole file when
 * GetDownloadInfo gives none.
 */
#include "download/manager/UpdateInfo.h"

#include <exception>
#include <memory>

#include "download/common/Log.h"
#include "download/manager/FileStream.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

IConnectionCountAdapter& UpdateInfo::Adapter() {
    static DefaultConnectionCountAdapter adapter;
    return adapter;
}

UpdateInfo::UpdateInfo(ResourceName resourceName, int32_t length, std::string md5, int32_t compressedLength,
                       std::string compressedMd5, std::string resourcePath, bool disableRange)
    : resourceName_(std::move(resourceName)),
      length_(length),
      md5_(std::move(md5)),
      compressedLength_(compressedLength),
      compressedMd5_(std::move(compressedMd5)),
      resourcePath_(std::move(resourcePath)) {
    if (!disableRange) TrySliceFileRange();
}

// Closes the stream even if users are still counted. An exception leaving a destructor would end
// the program, so a failed close is only logged.
UpdateInfo::~UpdateInfo() {
    const std::lock_guard lock(locker_);
    if (fileStream_ == nullptr) return;
    try {
        fileStream_->Close();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

bool UpdateInfo::IsUpdateInfo(const std::any& userData) {
    return FromUserData(userData) != nullptr;
}

// any_cast on a pointer yields null for another type instead of throwing, so all kinds of user
// data can be tried. The types must match exactly. The result is a plain pointer and does not keep
// the object alive.
UpdateInfo* UpdateInfo::FromUserData(const std::any& userData) {
    if (const auto* shared = std::any_cast<std::shared_ptr<UpdateInfo>>(&userData)) return shared->get();
    if (const auto* plain = std::any_cast<UpdateInfo*>(&userData)) return *plain;
    return nullptr;
}

// A count of 1 cuts nothing: in a new object downloadInfo_ stays null, and retries are counted for
// the whole file.
void UpdateInfo::TrySliceFileRange() {
    const int count = Adapter().DetermineConnectionCount(compressedLength_);
    if (count != 1) CreateFileRangeInfos(count);
}

void UpdateInfo::CreateFileRangeInfos(int count) {
    std::vector<FileRangeInfo> list;
    if (count > 0) {
        // The division rounds down and the last range takes the rest. Length 10 with count 3 gives
        // size 3 and the ranges 0 to 3, 3 to 6 and 6 to 10, each end being the next start.
        const int64_t size = compressedLength_ / count;
        int64_t remaining = compressedLength_;
        int64_t position = 0;
        list.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            FileRangeInfo range;
            range.Index = i;
            range.StartPosition = position;
            range.TotalLength = i == count - 1 ? remaining : std::min(size, remaining);
            range.EndPosition = position + range.TotalLength;
            position = range.EndPosition;
            remaining -= range.TotalLength;
            list.push_back(range);
        }
    }
    // Must come before Create, which takes its slice count from fileRanges_.
    InitWaitingRangeData(&list);
    downloadInfo_ = std::make_unique<RangeDownloadInfo>(RangeDownloadInfo::Create(
        resourcePath_, md5_, compressedLength_, static_cast<int>(fileRanges_.size())));
    UpdateDownloadStartPosition(*downloadInfo_);
}

void UpdateInfo::InitWaitingRangeData(const std::vector<FileRangeInfo>* list) {
    if (list == nullptr) throw StageworkException("Update range info null arguments");
    fileRanges_ = *list;
    // Starts at the full count; UpdateDownloadStartPosition then takes off the slices that are
    // already complete.
    remainRangeCount_.store(static_cast<int>(fileRanges_.size()));
}

void UpdateInfo::UpdateDownloadStartPosition(RangeDownloadInfo& record) {
    if (record.DownloadInfos.size() != fileRanges_.size()) {
        Log::Error("Fetal error range download record length different with file slice range count");
        return;
    }
    for (size_t i = 0; i < fileRanges_.size(); ++i) {
        DownloadInfo& slice = *record.DownloadInfos[i];
        FileRangeInfo& range = fileRanges_[i];
        slice.StreamGetter = [this] { return GetStream(); };
        slice.StreamReleaser = [this](bool deleteFile) { Release(deleteFile); };
        slice.SetTotalLength(range.TotalLength);
        // A nonzero start is progress from an earlier run. For a range from 100 to 200 and a saved
        // start of 150, RecordedLength becomes 50 and the range then starts at 150. The length
        // must be worked out before the range's start is overwritten.
        if (slice.StartPosition() != 0) {
            range.RecordedLength = slice.StartPosition() - range.StartPosition;
            range.StartPosition = slice.StartPosition();
        } else {
            slice.SetStartPosition(range.StartPosition);
        }
        slice.SetEndPosition(range.EndPosition);
        // Nothing is left to fetch, so the slice no longer counts as remaining. This also covers
        // empty ranges: length 2 with count 3 gives two of them.
        if (slice.EndPosition() == slice.StartPosition()) {
            slice.SetDownloadSate(DownloadInfo::State::Success);
            --remainRangeCount_;
        } else if (slice.EndPosition() < slice.StartPosition()) {
            Log::Error(
                QVUtility::Format("record from {0} to {1}", slice.StartPosition(), slice.EndPosition()));
        }
    }
}

// The lock spans both the test and the opening, so two threads cannot open the file twice. Each
// stream returned must be matched by one Release.
std::shared_ptr<FileStream> UpdateInfo::GetStream() {
    const std::lock_guard lock(locker_);
    try {
        if (fileStream_ == nullptr)
            fileStream_ = std::make_shared<FileStream>(QVUtility::Format("{0}.download", resourcePath_),
                                                       FileStream::Mode::OpenOrCreate);
    } catch (const std::exception& e) {
        Log::Error(QVUtility::Format("Create range download filestream failed with exception {0}",
                                     std::string(e.what())));
        return nullptr;
    }
    ++streamReferenceCount_;
    return fileStream_;
}

void UpdateInfo::Release(bool deleteFile) {
    // Turns away a release when no user is counted, so the count does not sink below zero through
    // surplus calls.
    if (streamReferenceCount_.load() <= 0) return;
    std::shared_ptr<FileStream> closing;
    {
        const std::lock_guard lock(locker_);
        if (deleteFile)
            streamReferenceCount_.store(0);
        else
            --streamReferenceCount_;
        // The move leaves fileStream_ null, so a later GetStream opens a new stream. Closing
        // happens after the lock is dropped and does not hold up other threads.
        if (streamReferenceCount_.load() <= 0) closing = std::move(fileStream_);
    }
    // A user still holding the stream finds it closed: its next write fails instead of writing a dropped
    // file.
    if (closing != nullptr) closing->Close();
}

void UpdateInfo::SaveDownloadInfo() {
    if (downloadInfo_ == nullptr) return;
    downloadInfo_->SaveData(
        resourcePath_, md5_, compressedLength_, [this] { return GetStream(); },
        [this](bool deleteFile) { Release(deleteFile); });
}

// Without a slice record the file's own counter decides, and with a slice only that slice's does.
// With a null slice it sweeps the failed slices and returns false if it retired one. With a
// maximum of 3, a failed slice at 3 retries is retired; its state is then no longer Failed, so the
// next sweep does not count it again.
bool UpdateInfo::CheckRetryCount(int maxRetryCount, const DownloadInfo* slice) {
    RangeDownloadInfo* record = GetDownloadInfo();
    if (record == nullptr) return retryCount_.load() < maxRetryCount;
    if (slice != nullptr) return slice->RetryCount() < maxRetryCount;
    bool retired = false;
    for (const auto& each : record->DownloadInfos) {
        if (each->DownloadSate() == DownloadInfo::State::Failed && each->RetryCount() >= maxRetryCount) {
            each->SetDownloadSate(DownloadInfo::State::ReachMaxRetryCount);
            ++retryMaxRangeCount_;
            --remainRangeCount_;
            retired = true;
        }
    }
    return !retired;
}

// Follows the same three cases as CheckRetryCount; a null slice adds one retry to each slice in
// the Failed state.
void UpdateInfo::IncreaseRetryCount(DownloadInfo* slice) {
    RangeDownloadInfo* record = GetDownloadInfo();
    if (record == nullptr) {
        ++retryCount_;
        return;
    }
    if (slice != nullptr) {
        slice->SetRetryCount(slice->RetryCount() + 1);
        return;
    }
    for (const auto& each : record->DownloadInfos)
        if (each->DownloadSate() == DownloadInfo::State::Failed) each->SetRetryCount(each->RetryCount() + 1);
}

void UpdateInfo::ResetDownloadState() {
    downloading_.store(false);
    retryCount_.store(0);
    // Uses the field and not GetDownloadInfo, so the slices are reset even after SetRangeNotValid.
    if (downloadInfo_ == nullptr) return;
    for (const auto& each : downloadInfo_->DownloadInfos) {
        each->SetDownloadSate(DownloadInfo::State::None);
        each->SetRetryCount(0);
    }
}

// Sums what the trailer had recorded when the ranges were aligned, not progress made since.
// Without ranges it is 0.
int64_t UpdateInfo::RecordedLength() const {
    int64_t total = 0;
    for (const FileRangeInfo& range : fileRanges_) total += range.RecordedLength;
    return total;
}

}  // namespace QVFramework::Download
