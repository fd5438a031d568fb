/*
 * Builds the pooled records that carry a helper's progress, result or failure to its handlers.
 * Each factory tests its arguments where limits apply, then acquires a record and fills it, so a
 * rejected call takes nothing from the pool. The Clear methods put the fields back to their
 * defaults.
 */
#include "download/http/AgentHelperContract.h"

#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download {

DownloadAgentHelperUpdateBytesEventArgs* DownloadAgentHelperUpdateBytesEventArgs::Create(
    std::span<const char> bytes, int offset, int length) {
    if (bytes.empty()) throw StageworkException("Bytes is invalid.");
    // The sign is tested first because a negative offset cast to size_t would become a huge
    // number.
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size())
        throw StageworkException("Offset is invalid.");
    // Both values are widened before the addition, so the sum cannot overflow an int. With 10
    // bytes and offset 4, length 6 reaches exactly 10 and passes, while 7 throws.
    if (length < 1 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw StageworkException("Length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperUpdateBytesEventArgs>();
    e->bytes_ = bytes;
    e->offset_ = offset;
    e->length_ = length;
    return e;
}

void DownloadAgentHelperUpdateBytesEventArgs::Clear() {
    // Drops the view, so an idle record does not keep pointing into a helper's buffer.
    bytes_ = {};
    offset_ = 0;
    length_ = 0;
}

DownloadAgentHelperUpdateLengthEventArgs* DownloadAgentHelperUpdateLengthEventArgs::Create(int deltaLength) {
    if (deltaLength < 0) throw StageworkException("Delta length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperUpdateLengthEventArgs>();
    e->deltaLength_ = deltaLength;
    return e;
}

DownloadAgentHelperCompleteEventArgs* DownloadAgentHelperCompleteEventArgs::Create(int64_t length) {
    if (length < 0) throw StageworkException("Length is invalid.");
    auto* e = ReferencePool::Acquire<DownloadAgentHelperCompleteEventArgs>();
    e->length_ = length;
    return e;
}

DownloadAgentHelperErrorEventArgs* DownloadAgentHelperErrorEventArgs::Create(bool deleteDownloading,
                                                                             const std::string& errorMessage,
                                                                             int errorCode, int errorLength) {
    auto* e = ReferencePool::Acquire<DownloadAgentHelperErrorEventArgs>();
    e->deleteDownloading_ = deleteDownloading;
    e->errorMessage_ = errorMessage;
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
