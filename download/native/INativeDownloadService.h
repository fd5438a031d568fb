#pragma once
// The platform's download notification as the content updater drives it: shown, progress in bytes with the
// speed, then success or failure. Lengths in bytes, speed in bytes per second.

#include <cstdint>

namespace QVFramework::Download {

class INativeDownloadService {
  public:
    virtual ~INativeDownloadService() = default;

    // Progress; any thread.
    virtual void SendShowMessageEngineThread(int64_t currentLength, int64_t totalLength, int64_t speed) = 0;
    // Progress; a background thread, never the owner thread.
    virtual void SendShowMessage(int64_t currentLength, int64_t totalLength, int64_t speed) = 0;
    virtual void StartDownload() = 0;
    virtual void StopDownload() = 0;
    virtual void ShowSuccess() = 0;
    virtual void ShowFailed() = 0;
    // Once only; the operations still run afterwards but reach no platform.
    virtual void Dispose() = 0;
};

}  // namespace QVFramework::Download
