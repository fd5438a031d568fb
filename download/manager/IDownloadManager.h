/*
 * Declares the surface through which downloads are queued, removed, observed and driven, with
 * behaviour left to an implementation. Work enters through AddDownload, moves on with
 * ThreadUpdate, and is reported through four pairs of add and remove methods for handlers. A task
 * can be taken back by its serial id, by its tag, or with all the others.
 */
#pragma once
// What the download layer uses of the download manager. Handlers receive the manager and the pooled record,
// which is released right after they return.

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "download/manager/DownloadEventArgs.h"
#include "download/manager/DownloadInfo.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework {
// Only pointers to it appear below, so the header needs no full definition.
class EngineThreadModule;
}

namespace QVFramework::Download {

// Held here as an incomplete type: code that creates or destroys the unique_ptr passed to
// AddDownloadAgentHelper must include the full definition.
class IDownloadAgentHelper;

class IDownloadManager {
  public:
    using DownloadStartHandler = StageworkAction<IDownloadManager&, const DownloadStartEventArgs&>;
    using DownloadUpdateHandler = StageworkAction<IDownloadManager&, const DownloadUpdateEventArgs&>;
    using DownloadSuccessHandler = StageworkAction<IDownloadManager&, const DownloadSuccessEventArgs&>;
    using DownloadFailureHandler = StageworkAction<IDownloadManager&, const DownloadFailureEventArgs&>;

    // Virtual, so deleting an implementation through this interface runs its own destructor.
    virtual ~IDownloadManager() = default;

    virtual void SetPaused(bool paused) = 0;
    virtual int FreeAgentCount() const = 0;
    virtual int WorkingAgentCount() const = 0;
    virtual int WaitingTaskCount() const = 0;
    // Bytes per second.
    virtual float CurrentSpeed() const = 0;
    // Removal takes a handler as its argument, so a subscriber that wants to leave later must keep
    // one to pass back.
    virtual void AddDownloadStart(DownloadStartHandler handler) = 0;
    virtual void RemoveDownloadStart(const DownloadStartHandler& handler) = 0;
    virtual void AddDownloadUpdate(DownloadUpdateHandler handler) = 0;
    virtual void RemoveDownloadUpdate(const DownloadUpdateHandler& handler) = 0;
    virtual void AddDownloadSuccess(DownloadSuccessHandler handler) = 0;
    virtual void RemoveDownloadSuccess(const DownloadSuccessHandler& handler) = 0;
    virtual void AddDownloadFailure(DownloadFailureHandler handler) = 0;
    virtual void RemoveDownloadFailure(const DownloadFailureHandler& handler) = 0;
    // The manager owns the helper from here.
    virtual void AddDownloadAgentHelper(std::unique_ptr<IDownloadAgentHelper> helper) = 0;
    // mainThread: where an immediate completion goes; it must outlive the task.
    virtual int AddDownload(const std::string& downloadPath, const std::string& downloadUri,
                            const std::string& tag, int priority, std::any userData,
                            EngineThreadModule* mainThread) = 0;
    // The extra DownloadInfo is shared with the caller, for example one slice of a
    // RangeDownloadInfo, and stays alive while either side holds it.
    virtual int AddDownload(const std::string& downloadPath, const std::string& downloadUri,
                            const std::string& tag, int priority, std::any userData,
                            EngineThreadModule* mainThread, std::shared_ptr<DownloadInfo> downloadInfo) = 0;
    virtual bool RemoveDownload(int serialId) = 0;
    virtual int RemoveDownloads(const std::string& tag) = 0;
    virtual int RemoveAllDownloads() = 0;
    virtual void ThreadUpdate(float elapseSeconds, float realElapseSeconds) = 0;
};

}  // namespace QVFramework::Download
