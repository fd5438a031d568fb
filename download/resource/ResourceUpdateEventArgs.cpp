/*
 * Fills and empties the five pooled event records. A Create function takes an object from
 * ReferencePool, moves the strings in, sets the numbers and hands back a raw pointer; Clear puts
 * the same fields back to the defaults declared in the header. Both halves have to stay in step: a
 * field added to a class needs a line in its Create and its Clear, or a reused object shows the
 * value of an earlier event.
 */
#include "download/resource/ResourceUpdateEventArgs.h"

#include <utility>

#include "frame/foundation/ReferencePool.h"

namespace QVFramework::Download {

ResourceUpdateStartEventArgs* ResourceUpdateStartEventArgs::Create(std::string name, std::string downloadPath,
                                                                   std::string downloadUri,
                                                                   int32_t currentLength,
                                                                   int32_t compressedLength,
                                                                   int32_t retryCount) {
    // The object may have served an earlier event, so each field is assigned below and the result
    // does not depend on what it held.
    auto* e = ReferencePool::Acquire<ResourceUpdateStartEventArgs>();
    // The strings come in by value and are moved on, so a caller that passes temporaries pays for
    // no copy.
    e->name_ = std::move(name);
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->currentLength_ = currentLength;
    e->compressedLength_ = compressedLength;
    e->retryCount_ = retryCount;
    return e;
}

void ResourceUpdateStartEventArgs::Clear() {
    name_.clear();
    downloadPath_.clear();
    downloadUri_.clear();
    // These zeros match the member initialisers, so a cleared record reads like a newly built one.
    currentLength_ = compressedLength_ = retryCount_ = 0;
}

ResourceUpdateChangedEventArgs* ResourceUpdateChangedEventArgs::Create(std::string name,
                                                                       std::string downloadPath,
                                                                       std::string downloadUri,
                                                                       int32_t currentLength,
                                                                       int32_t compressedLength) {
    auto* e = ReferencePool::Acquire<ResourceUpdateChangedEventArgs>();
    e->name_ = std::move(name);
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->currentLength_ = currentLength;
    e->compressedLength_ = compressedLength;
    return e;
}

void ResourceUpdateChangedEventArgs::Clear() {
    name_.clear();
    downloadPath_.clear();
    downloadUri_.clear();
    currentLength_ = compressedLength_ = 0;
}

// Takes the final length where the start and change records take the bytes received so far, hence
// a field of its own.
ResourceUpdateSuccessEventArgs* ResourceUpdateSuccessEventArgs::Create(std::string name,
                                                                       std::string downloadPath,
                                                                       std::string downloadUri,
                                                                       int32_t length,
                                                                       int32_t compressedLength) {
    auto* e = ReferencePool::Acquire<ResourceUpdateSuccessEventArgs>();
    e->name_ = std::move(name);
    e->downloadPath_ = std::move(downloadPath);
    e->downloadUri_ = std::move(downloadUri);
    e->length_ = length;
    e->compressedLength_ = compressedLength;
    return e;
}

void ResourceUpdateSuccessEventArgs::Clear() {
    name_.clear();
    downloadPath_.clear();
    downloadUri_.clear();
    length_ = compressedLength_ = 0;
}

// Carries no download path: a handler identifies the file by name and URI. The two counts are the
// tries used and the limit.
ResourceUpdateFailureEventArgs* ResourceUpdateFailureEventArgs::Create(
    std::string name, std::string downloadUri, int32_t retryCount, int32_t totalRetryCount,
    std::string errorMessage, int32_t errorCode) {
    auto* e = ReferencePool::Acquire<ResourceUpdateFailureEventArgs>();
    e->name_ = std::move(name);
    e->downloadUri_ = std::move(downloadUri);
    e->retryCount_ = retryCount;
    e->totalRetryCount_ = totalRetryCount;
    e->errorMessage_ = std::move(errorMessage);
    e->errorCode_ = errorCode;
    return e;
}

void ResourceUpdateFailureEventArgs::Clear() {
    name_.clear();
    downloadUri_.clear();
    errorMessage_.clear();
    retryCount_ = totalRetryCount_ = errorCode_ = 0;
}

// Both arguments convert to each other silently, so a swapped call would still compile: the
// failure flag comes first.
ResourceUpdateAllCompleteEventArgs* ResourceUpdateAllCompleteEventArgs::Create(bool failure, int32_t group) {
    auto* e = ReferencePool::Acquire<ResourceUpdateAllCompleteEventArgs>();
    e->failure_ = failure;
    e->group_ = group;
    return e;
}

void ResourceUpdateAllCompleteEventArgs::Clear() {
    failure_ = false;
    group_ = 0;
}

}  // namespace QVFramework::Download
