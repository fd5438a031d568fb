#pragma once
// The records an agent helper raises and its agent consumes, pooled through ReferencePool. The helper takes
// one with Create, raises it and releases it once its handlers return; handlers copy what they keep.

#include <cstdint>
#include <span>
#include <string>

#include "frame/foundation/StageworkEventArgs.h"

namespace QVFramework::Download {

// A chunk of the body. The bytes are the helper's own buffer, not copied: valid while the event runs.
class DownloadAgentHelperUpdateBytesEventArgs final : public StageworkEventArgs {
  public:
    // Throws StageworkException: "Bytes is invalid." for no array, "Offset is invalid." for an offset below
    // 0 or not below the array's size, "Length is invalid." for a length below 1 or past the array's end.
    static DownloadAgentHelperUpdateBytesEventArgs* Create(std::span<const uint8_t> bytes, int32_t offset,
                                                           int32_t length);
    // The whole array; the chunk is [Offset, Offset + Length).
    std::span<const uint8_t> GetBytes() const { return bytes_; }
    int32_t Offset() const { return offset_; }
    int32_t Length() const { return length_; }
    void Clear() override;

  private:
    std::span<const uint8_t> bytes_;
    int32_t offset_ = 0;
    int32_t length_ = 0;
};

class DownloadAgentHelperUpdateLengthEventArgs final : public StageworkEventArgs {
  public:
    // Below 0 throws StageworkException "Delta length is invalid.".
    static DownloadAgentHelperUpdateLengthEventArgs* Create(int32_t deltaLength);
    int32_t DeltaLength() const { return deltaLength_; }
    void Clear() override { deltaLength_ = 0; }

  private:
    int32_t deltaLength_ = 0;
};

class DownloadAgentHelperCompleteEventArgs final : public StageworkEventArgs {
  public:
    // Below 0 throws StageworkException "Length is invalid.".
    static DownloadAgentHelperCompleteEventArgs* Create(int64_t length);
    int64_t Length() const { return length_; }
    void Clear() override { length_ = 0; }

  private:
    int64_t length_ = 0;
};

class DownloadAgentHelperErrorEventArgs final : public StageworkEventArgs {
  public:
    static DownloadAgentHelperErrorEventArgs* Create(bool deleteDownloading, std::string errorMessage,
                                                     int32_t errorCode, int32_t errorLength);
    // The partial file is to be deleted (the server refused the range).
    bool DeleteDownloading() const { return deleteDownloading_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    int32_t ErrorCode() const { return errorCode_; }
    int32_t ErrorLength() const { return errorLength_; }
    void Clear() override;

  private:
    bool deleteDownloading_ = false;
    std::string errorMessage_;
    int32_t errorCode_ = 0;
    int32_t errorLength_ = 0;
};

}  // namespace QVFramework::Download
