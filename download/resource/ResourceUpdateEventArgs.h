/*
 * Declares one record type for each stage of a resource update, from the start of a file to the
 * end of the whole run. A record is filled once by its static Create and then read through const
 * getters, while Clear empties it for its next use. The string getters return references into the
 * record, so they hold good only until it is cleared. The types share no data and differ just in
 * the fields their stage can supply.
 */
#pragma once
// The records of the resource-manager module's five update events, pooled through ReferencePool: the module
// takes one with Create only when someone listens, raises it and releases it once the handlers return, so a
// handler copies what it keeps.

#include <cstdint>
#include <string>

#include "frame/foundation/StageworkEventArgs.h"

namespace QVFramework::Download {

class ResourceUpdateStartEventArgs final : public StageworkEventArgs {
  public:
    // The pointer belongs to the pool, so a caller gives it back there and does not delete it. The
    // three trailing numbers have one type: the compiler will not notice if they change places.
    static ResourceUpdateStartEventArgs* Create(std::string name, std::string downloadPath,
                                                std::string downloadUri, int32_t currentLength,
                                                int32_t compressedLength, int32_t retryCount);
    const std::string& Name() const { return name_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    // Lengths are 32-bit here, while the updater receives 64-bit ones; it refuses a starting
    // length above the 32-bit maximum before narrowing.
    int32_t CurrentLength() const { return currentLength_; }
    int32_t CompressedLength() const { return compressedLength_; }
    int32_t RetryCount() const { return retryCount_; }
    void Clear() override;

  private:
    std::string name_;
    std::string downloadPath_;
    std::string downloadUri_;
    // The initialisers cover a record built new; Clear has to restore the same values for one that
    // is reused.
    int32_t currentLength_ = 0;
    int32_t compressedLength_ = 0;
    int32_t retryCount_ = 0;
};

class ResourceUpdateChangedEventArgs final : public StageworkEventArgs {
  public:
    // Has the start record's fields without the retry count.
    static ResourceUpdateChangedEventArgs* Create(std::string name, std::string downloadPath,
                                                  std::string downloadUri, int32_t currentLength,
                                                  int32_t compressedLength);
    const std::string& Name() const { return name_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int32_t CurrentLength() const { return currentLength_; }
    int32_t CompressedLength() const { return compressedLength_; }
    void Clear() override;

  private:
    std::string name_;
    std::string downloadPath_;
    std::string downloadUri_;
    int32_t currentLength_ = 0;
    int32_t compressedLength_ = 0;
};

class ResourceUpdateSuccessEventArgs final : public StageworkEventArgs {
  public:
    // Length and compressed length are separate arguments of one type, in that order; the updater
    // installs just those files for which the two are equal.
    static ResourceUpdateSuccessEventArgs* Create(std::string name, std::string downloadPath,
                                                  std::string downloadUri, int32_t length,
                                                  int32_t compressedLength);
    const std::string& Name() const { return name_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int32_t Length() const { return length_; }
    int32_t CompressedLength() const { return compressedLength_; }
    void Clear() override;

  private:
    std::string name_;
    std::string downloadPath_;
    std::string downloadUri_;
    int32_t length_ = 0;
    int32_t compressedLength_ = 0;
};

class ResourceUpdateFailureEventArgs final : public StageworkEventArgs {
  public:
    // The retry count and its limit come before the message, the error code after it.
    static ResourceUpdateFailureEventArgs* Create(std::string name, std::string downloadUri,
                                                  int32_t retryCount, int32_t totalRetryCount,
                                                  std::string errorMessage, int32_t errorCode);
    const std::string& Name() const { return name_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int32_t RetryCount() const { return retryCount_; }
    // The limit in force when the event was raised, so a handler can compare it with RetryCount
    // without asking the updater.
    int32_t TotalRetryCount() const { return totalRetryCount_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    int32_t ErrorCode() const { return errorCode_; }
    void Clear() override;

  private:
    std::string name_;
    std::string downloadUri_;
    int32_t retryCount_ = 0;
    int32_t totalRetryCount_ = 0;
    std::string errorMessage_;
    int32_t errorCode_ = 0;
};

class ResourceUpdateAllCompleteEventArgs final : public StageworkEventArgs {
  public:
    // Describes the run as a whole, so it names a group and no file.
    static ResourceUpdateAllCompleteEventArgs* Create(bool failure, int32_t group);
    bool Failure() const { return failure_; }
    int32_t Group() const { return group_; }
    void Clear() override;

  private:
    // False after Clear as well, so a reused record does not report the failure of an earlier run.
    bool failure_ = false;
    int32_t group_ = 0;
};

}  // namespace QVFramework::Download
