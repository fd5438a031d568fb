/*
 * Defines what handlers get to see of a download's start, progress, success and failure. A record
 * is filled by its static Create, read through const getters and emptied by Clear, with no setters
 * in between. Strings, user data and info are returned as references into the record, so they go
 * stale once it is cleared; numbers are returned by value. The classes repeat their common fields
 * instead of sharing a base, so a field added to one needs its own line in that class's Create and
 * Clear.
 */
#pragma once
// The records of the download manager's four events, pooled through ReferencePool: the manager takes one
// with Create, raises it and releases it once the handlers return, so a handler copies what it keeps.

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "download/manager/DownloadInfo.h"
#include "frame/foundation/StageworkEventArgs.h"

namespace QVFramework::Download {

// Of the four records, the one that carries no DownloadInfo.
class DownloadStartEventArgs final : public StageworkEventArgs {
  public:
    static DownloadStartEventArgs* Create(int32_t serialId, std::string downloadPath, std::string downloadUri,
                                          int64_t currentLength, std::any userData);
    int32_t SerialId() const { return serialId_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    // The manager fills this from the agent's StartLength; the update and success records take the
    // agent's CurrentLength instead.
    int64_t CurrentLength() const { return currentLength_; }
    const std::any& UserData() const { return userData_; }
    void Clear() override;

  private:
    int32_t serialId_ = 0;
    std::string downloadPath_;
    std::string downloadUri_;
    int64_t currentLength_ = 0;
    // A handler has to name the exact stored type in std::any_cast: the reference form throws on a
    // mismatch, the pointer form returns null.
    std::any userData_;
};

class DownloadUpdateEventArgs final : public StageworkEventArgs {
  public:
    static DownloadUpdateEventArgs* Create(int32_t serialId, std::string downloadPath,
                                           std::string downloadUri, int64_t currentLength,
                                           int64_t deltaLength, std::any userData,
                                           std::shared_ptr<DownloadInfo> info);
    int32_t SerialId() const { return serialId_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int64_t CurrentLength() const { return currentLength_; }
    const std::any& UserData() const { return userData_; }
    // The manager passes on the agent's int32_t delta, widened to 64 bits here.
    int64_t DeltaLength() const { return deltaLength_; }
    // Copying the returned pointer keeps the info alive after the record is cleared; keeping the
    // reference does not.
    const std::shared_ptr<DownloadInfo>& GetDownloadInfo() const { return downloadInfo_; }
    void Clear() override;

  private:
    int32_t serialId_ = 0;
    std::string downloadPath_;
    std::string downloadUri_;
    int64_t currentLength_ = 0;
    std::any userData_;
    int64_t deltaLength_ = 0;
    std::shared_ptr<DownloadInfo> downloadInfo_;
};

// Lacks the delta of the update record; a handler that wants the size reads CurrentLength.
class DownloadSuccessEventArgs final : public StageworkEventArgs {
  public:
    static DownloadSuccessEventArgs* Create(int32_t serialId, std::string downloadPath,
                                            std::string downloadUri, int64_t currentLength, std::any userData,
                                            std::shared_ptr<DownloadInfo> downloadInfo);
    int32_t SerialId() const { return serialId_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    int64_t CurrentLength() const { return currentLength_; }
    const std::any& UserData() const { return userData_; }
    const std::shared_ptr<DownloadInfo>& GetDownloadInfo() const { return downloadInfo_; }
    void Clear() override;

  private:
    int32_t serialId_ = 0;
    std::string downloadPath_;
    std::string downloadUri_;
    int64_t currentLength_ = 0;
    std::any userData_;
    std::shared_ptr<DownloadInfo> downloadInfo_;
};

// Has no CurrentLength: the one length it offers is ErrorLength, which the manager passes on
// unchanged from the agent.
class DownloadFailureEventArgs final : public StageworkEventArgs {
  public:
    static DownloadFailureEventArgs* Create(int32_t serialId, std::string downloadPath,
                                            std::string downloadUri, std::string errorMessage,
                                            std::any userData, int32_t errorCode,
                                            std::shared_ptr<DownloadInfo> downloadInfo, int32_t errorLength);
    int32_t SerialId() const { return serialId_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    const std::string& DownloadUri() const { return downloadUri_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    const std::any& UserData() const { return userData_; }
    int32_t ErrorCode() const { return errorCode_; }
    // Ask IsRangeDownload before using the positions, since they describe a slice and not a plain
    // whole-file task.
    const std::shared_ptr<DownloadInfo>& GetDownloadInfo() const { return downloadInfo_; }
    int32_t ErrorLength() const { return errorLength_; }
    void Clear() override;

  private:
    int32_t serialId_ = 0;
    std::string downloadPath_;
    std::string downloadUri_;
    std::string errorMessage_;
    std::any userData_;
    int32_t errorCode_ = 0;
    std::shared_ptr<DownloadInfo> downloadInfo_;
    int32_t errorLength_ = 0;
};

}  // namespace QVFramework::Download
