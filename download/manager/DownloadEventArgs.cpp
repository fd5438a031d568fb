/*
 * Fills and empties the pooled records that carry download events, both those the manager raises
 * and those an agent helper raises. Create takes a record from ReferencePool, stores its arguments
 * and returns a raw pointer that has to go back to the pool. Clear puts the fields back to their
 * defaults and lets go of what the record held. Where arguments are checked, the check comes
 * before the record is taken, so a throw leaves none checked out.
 */
#include "download/manager/DownloadEventArgs.h"

#include "download/manager/DownloadAgentHelperEventArgs.h"
#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download {

// Strings and user data come by value and are moved on, so a caller passing temporaries pays for
// no second copy.
DownloadStartEventArgs* DownloadStartEventArgs::Create(int32_t serialId, std::string downloadPath,
                                                       std::string downloadUri, int64_t currentLength,
                                                       std::any userData) {
    auto* e = ReferencePool::Acquire<DownloadStartEventArgs>();
    e->serialId_ = serialId;
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->currentLength_ = currentLength;
    e->userData_ = std::move(userData);
    return e;
}

// Create overwrites all five fields, so clearing matters chiefly for what the record would
// otherwise keep alive.
void DownloadStartEventArgs::Clear() {
    serialId_ = 0;
    downloadPath_.clear();
    downloadUri_.clear();
    currentLength_ = 0;
    // Destroys the record's user data, which could otherwise hold on to the caller's objects while
    // the record lies in the pool.
    userData_.reset();
}

// The length so far and the latest step are neighbouring int64_t arguments; swapped, they would
// still compile.
DownloadUpdateEventArgs* DownloadUpdateEventArgs::Create(int32_t serialId, std::string downloadPath,
                                                         std::string downloadUri, int64_t currentLength,
                                                         int64_t deltaLength, std::any userData,
                                                         std::shared_ptr<DownloadInfo> info) {
    auto* e = ReferencePool::Acquire<DownloadUpdateEventArgs>();
    e->serialId_ = serialId;
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->currentLength_ = currentLength;
    e->userData_ = std::move(userData);
    e->deltaLength_ = deltaLength;
    // The record takes its own share of the info, so the info outlives the task's pointer for as
    // long as the handlers run.
    e->downloadInfo_ = std::move(info);
    return e;
}

void DownloadUpdateEventArgs::Clear() {
    serialId_ = 0;
    downloadPath_.clear();
    downloadUri_.clear();
    currentLength_ = 0;
    userData_.reset();
    deltaLength_ = 0;
    // Gives up this record's share; the info is destroyed here if that was the last one.
    downloadInfo_.reset();
}

DownloadSuccessEventArgs* DownloadSuccessEventArgs::Create(int32_t serialId, std::string downloadPath,
                                                           std::string downloadUri, int64_t currentLength,
                                                           std::any userData,
                                                           std::shared_ptr<DownloadInfo> downloadInfo) {
    auto* e = ReferencePool::Acquire<DownloadSuccessEventArgs>();
    e->serialId_ = serialId;
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->currentLength_ = currentLength;
    e->userData_ = std::move(userData);
    e->downloadInfo_ = std::move(downloadInfo);
    return e;
}

void DownloadSuccessEventArgs::Clear() {
    serialId_ = 0;
    downloadPath_.clear();
    downloadUri_.clear();
    currentLength_ = 0;
    userData_.reset();
    downloadInfo_.reset();
}

// Nothing is checked: an empty message, a code of 0 or a null info is stored as given.
DownloadFailureEventArgs* DownloadFailureEventArgs::Create(int32_t serialId, std::string downloadPath,
                                                           std::string downloadUri, std::string errorMessage,
                                                           std::any userData, int32_t errorCode,
                                                           std::shared_ptr<DownloadInfo> downloadInfo,
                                                           int32_t errorLength) {
    auto* e = ReferencePool::Acquire<DownloadFailureEventArgs>();
    e->serialId_ = serialId;
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->errorMessage_ = std::move(errorMessage);
    e->userData_ = std::move(userData);
    e->errorCode_ = errorCode;
    e->downloadInfo_ = std::move(downloadInfo);
    e->errorLength_ = errorLength;
    return e;
}

void DownloadFailureEventArgs::Clear() {
    serialId_ = 0;
    downloadPath_.clear();
    downloadUri_.clear();
    errorMessage_.clear();
    userData_.reset();
    errorCode_ = 0;
    downloadInfo_.reset();
    errorLength_ = 0;
}

DownloadAgentHelperUpdateBytesEventArgs* DownloadAgentHelperUpdateBytesEventArgs::Create(
    std::span<const uint8_t> bytes, int32_t offset, int32_t length) {
    // An empty span that does have a pointer gets past this test and fails the next one, since no
    // offset lies below a size of 0.
    if (bytes.data() == nullptr) throw StageworkException("Bytes is invalid.");
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size())
        throw StageworkException("Offset is invalid.");
    // The sum is taken in size_t, where two non-negative int32_t values cannot overflow. With 16
    // bytes and an offset of 12, a length of 4 passes and 5 fails. The test for less than 1 is
    // needed too: a length of -4 would wrap the sum round to 8 and slip through.
    if (length < 1 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw StageworkException("Length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperUpdateBytesEventArgs>();
    e->bytes_ = bytes;
    e->offset_ = offset;
    e->length_ = length;
    return e;
}

void DownloadAgentHelperUpdateBytesEventArgs::Clear() {
    // Drops the view without freeing anything, so a pooled record does not point into a buffer
    // that has since been reused.
    bytes_ = {};
    offset_ = 0;
    length_ = 0;
}

DownloadAgentHelperUpdateLengthEventArgs* DownloadAgentHelperUpdateLengthEventArgs::Create(
    int32_t deltaLength) {
    // 0 is accepted here, unlike the length of a chunk, which must be at least 1.
    if (deltaLength < 0) throw StageworkException("Delta length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperUpdateLengthEventArgs>();
    e->deltaLength_ = deltaLength;
    return e;
}

DownloadAgentHelperCompleteEventArgs* DownloadAgentHelperCompleteEventArgs::Create(int64_t length) {
    // 0 passes, so a completion without any bytes can be reported.
    if (length < 0) throw StageworkException("Length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperCompleteEventArgs>();
    e->length_ = length;
    return e;
}

// The code and the length are neighbours of the same type, so a call that swaps them still
// compiles; neither is checked.
DownloadAgentHelperErrorEventArgs* DownloadAgentHelperErrorEventArgs::Create(bool deleteDownloading,
                                                                             std::string errorMessage,
                                                                             int32_t errorCode,
                                                                             int32_t errorLength) {
    auto* e = ReferencePool::Acquire<DownloadAgentHelperErrorEventArgs>();
    e->deleteDownloading_ = deleteDownloading;
    e->errorMessage_ = std::move(errorMessage);
    e->errorCode_ = errorCode;
    e->errorLength_ = errorLength;
    return e;
}

void DownloadAgentHelperErrorEventArgs::Clear() {
    deleteDownloading_ = false;
    errorMessage_.clear();
    errorCode_ = 0;
    errorLength_ = 0;
}

}  // namespace QVFramework::Download
