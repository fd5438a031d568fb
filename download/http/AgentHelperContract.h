#pragma once
// What a download agent expects of its agent helper, the network side of one agent: the helper interface
// and the four event records a helper raises. Kept apart from the helpers so that the download manager,
// which defines agents, can take it over as its own.
//
// Every event is raised from inside Update(), on the thread that ticks the manager. After a Download call a
// helper raises any number of update-length and update-bytes pairs (the length of a chunk, then its bytes),
// then exactly one complete or one error event; after Reset() nothing more of the abandoned request.

#include <any>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "frame/foundation/StageworkEventArgs.h"

namespace QVFramework::Download {

class IDownloadAgentHelper;

// The bytes of one chunk, in the helper's buffer: valid only while the event runs.
class DownloadAgentHelperUpdateBytesEventArgs : public StageworkEventArgs {
  public:
    // From the ReferencePool; throws StageworkException "Bytes is invalid.", "Offset is invalid." or
    // "Length is invalid." for an empty array, an offset outside it or a length below 1 or past its end.
    static DownloadAgentHelperUpdateBytesEventArgs* Create(std::span<const char> bytes, int offset,
                                                           int length);
    std::span<const char> GetBytes() const { return bytes_; }
    int Offset() const { return offset_; }
    int Length() const { return length_; }
    void Clear() override;

  private:
    std::span<const char> bytes_;
    int offset_ = 0;
    int length_ = 0;
};

class DownloadAgentHelperUpdateLengthEventArgs : public StageworkEventArgs {
  public:
    // Throws StageworkException "Delta length is invalid." below 0.
    static DownloadAgentHelperUpdateLengthEventArgs* Create(int deltaLength);
    int DeltaLength() const { return deltaLength_; }
    void Clear() override { deltaLength_ = 0; }

  private:
    int deltaLength_ = 0;
};

class DownloadAgentHelperCompleteEventArgs : public StageworkEventArgs {
  public:
    // Throws StageworkException "Length is invalid." below 0.
    static DownloadAgentHelperCompleteEventArgs* Create(int64_t length);
    int64_t Length() const { return length_; }
    void Clear() override { length_ = 0; }

  private:
    int64_t length_ = 0;
};

class DownloadAgentHelperErrorEventArgs : public StageworkEventArgs {
  public:
    static DownloadAgentHelperErrorEventArgs* Create(bool deleteDownloading, const std::string& errorMessage,
                                                     int errorCode, int errorLength);
    bool DeleteDownloading() const { return deleteDownloading_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    int ErrorCode() const { return errorCode_; }
    int ErrorLength() const { return errorLength_; }
    void Clear() override;

  private:
    bool deleteDownloading_ = false;
    std::string errorMessage_;
    int errorCode_ = 0;
    int errorLength_ = 0;
};

// A handler gets the helper as sender and the pooled record, which goes back to the pool when the handlers
// return: copy what you keep.
template <typename Args>
using AgentHelperHandler = std::function<void(IDownloadAgentHelper& sender, const Args& e)>;

class IDownloadAgentHelper {
  public:
    virtual ~IDownloadAgentHelper() = default;

    // Add returns the handler's id for Remove (ids are never 0); removing an unknown id does nothing.
    virtual int AddDownloadAgentHelperUpdateBytes(
        AgentHelperHandler<DownloadAgentHelperUpdateBytesEventArgs> h) = 0;
    virtual void RemoveDownloadAgentHelperUpdateBytes(int id) = 0;
    virtual int AddDownloadAgentHelperUpdateLength(
        AgentHelperHandler<DownloadAgentHelperUpdateLengthEventArgs> h) = 0;
    virtual void RemoveDownloadAgentHelperUpdateLength(int id) = 0;
    virtual int AddDownloadAgentHelperComplete(
        AgentHelperHandler<DownloadAgentHelperCompleteEventArgs> h) = 0;
    virtual void RemoveDownloadAgentHelperComplete(int id) = 0;
    virtual int AddDownloadAgentHelperError(AgentHelperHandler<DownloadAgentHelperErrorEventArgs> h) = 0;
    virtual void RemoveDownloadAgentHelperError(int id) = 0;

    // The whole resource; from a byte position to the end; an inclusive byte range. The user data is the
    // task's, not used by the request.
    virtual void Download(const std::string& downloadUri, const std::any& userData) = 0;
    virtual void Download(const std::string& downloadUri, int64_t fromPosition, const std::any& userData) = 0;
    virtual void Download(const std::string& downloadUri, int64_t fromPosition, int64_t toPosition,
                          const std::any& userData) = 0;
    // Abandons the running request.
    virtual void Reset() = 0;
    // Raises the events due since the last call, on the calling thread.
    virtual void Update() = 0;
    // Replaces the network client: the next request goes out on a connection of its own.
    virtual void ResetHttp() = 0;
    // The digest the helper computed, or empty.
    virtual std::string GetMd5() = 0;
    virtual void Dispose() = 0;

    // Ours: called from the network side, on any thread, whenever a chunk or a result starts to wait for
    // Update, so the ticking thread need not poll. It must only signal. None by default.
    virtual void SetWakeUp(std::function<void()> wakeUp) { (void)wakeUp; }
};

}  // namespace QVFramework::Download
