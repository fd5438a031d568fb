#pragma once
// The network side of one download agent. The manager's agent relies on this: every event is raised from
// inside Update(), on the thread that ticks the manager; after a Download call the helper raises any number
// of length and bytes events (the length first, then the bytes of the same chunk), then exactly one complete
// or one error event; after Reset() it raises nothing more for the abandoned request.

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "download/manager/DownloadAgentHelperEventArgs.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework::Download {

class IDownloadAgentHelper {
  public:
    // The sender is the helper itself.
    using UpdateBytesHandler =
        StageworkAction<IDownloadAgentHelper&, const DownloadAgentHelperUpdateBytesEventArgs&>;
    using UpdateLengthHandler =
        StageworkAction<IDownloadAgentHelper&, const DownloadAgentHelperUpdateLengthEventArgs&>;
    using CompleteHandler =
        StageworkAction<IDownloadAgentHelper&, const DownloadAgentHelperCompleteEventArgs&>;
    using ErrorHandler = StageworkAction<IDownloadAgentHelper&, const DownloadAgentHelperErrorEventArgs&>;

    virtual ~IDownloadAgentHelper() = default;

    virtual void AddDownloadAgentHelperUpdateBytes(UpdateBytesHandler handler) = 0;
    virtual void RemoveDownloadAgentHelperUpdateBytes(const UpdateBytesHandler& handler) = 0;
    virtual void AddDownloadAgentHelperUpdateLength(UpdateLengthHandler handler) = 0;
    virtual void RemoveDownloadAgentHelperUpdateLength(const UpdateLengthHandler& handler) = 0;
    virtual void AddDownloadAgentHelperComplete(CompleteHandler handler) = 0;
    virtual void RemoveDownloadAgentHelperComplete(const CompleteHandler& handler) = 0;
    virtual void AddDownloadAgentHelperError(ErrorHandler handler) = 0;
    virtual void RemoveDownloadAgentHelperError(const ErrorHandler& handler) = 0;

    // The whole resource.
    virtual void Download(const std::string& downloadUri, const std::any& userData) = 0;
    // From a byte position to the end ("bytes=from-").
    virtual void Download(const std::string& downloadUri, int64_t fromPosition, const std::any& userData) = 0;
    // An inclusive byte range ("bytes=from-to").
    virtual void Download(const std::string& downloadUri, int64_t fromPosition, int64_t toPosition,
                          const std::any& userData) = 0;
    // Abandons the running request.
    virtual void Reset() = 0;
    // Raises the events due since the last call, on the calling thread.
    virtual void Update() = 0;
    // Replaces the underlying network client (after a 1001).
    virtual void ResetHttp() = 0;
    // The digest the helper computed, or empty.
    virtual std::string GetMd5() = 0;
    virtual void Dispose() = 0;

    // Ours: the ticking thread's signal, run on the helper's network side (any thread) whenever a chunk or
    // a result starts to wait for Update, so that thread need not poll. It must only signal. Once the call
    // returns, the one it replaced is not running and never runs again. A helper without a network side of
    // its own ignores it.
    virtual void SetWakeUp(std::function<void()> wakeUp) { (void)wakeUp; }
};

}  // namespace QVFramework::Download
