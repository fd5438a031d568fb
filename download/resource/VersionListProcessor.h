#pragma once
// Whether the local copy of the remote version list ("StageworkVersion.dat" under the read-write root) is
// current, and its download: from the content server, named by its MD5, checked for length and MD5, tried
// three times in all, moving to the next server only after a time-out. Made by the resource-manager module's
// SetupResourceUpdater. Main thread, but for the download events, which arrive on the module's worker; the
// outcome reaches the module on the main thread through the queue given to UpdateVersionList.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/manager/IDownloadManager.h"

namespace QVFramework {
class EngineThreadModule;
}

namespace QVFramework::Download {

class ResourceManager;

enum class CheckVersionListResult { Updated = 0, NeedUpdate = 1 };

// The controller's two callbacks for one list download.
class UpdateVersionListCallbacks {
  public:
    using SuccessCallback =
        std::function<void(const std::string& downloadPath, const std::string& downloadUri)>;
    using FailureCallback =
        std::function<void(const std::string& downloadUri, const std::string& errorMessage, int errorCode)>;

    // An empty success callback throws StageworkException "Update version list success callback is invalid.".
    explicit UpdateVersionListCallbacks(SuccessCallback success, FailureCallback failure = {});
    const SuccessCallback& UpdateVersionListSuccessCallback() const { return success_; }
    // May be empty.
    const FailureCallback& UpdateVersionListFailureCallback() const { return failure_; }

  private:
    SuccessCallback success_;
    FailureCallback failure_;
};

class VersionListProcessor {
  public:
    static constexpr int MaxRetryCount = 2;
    static constexpr std::string_view kLocalFileName = "StageworkVersion.dat";

    using SuccessHandler =
        std::function<void(const std::string& downloadPath, const std::string& downloadUri)>;
    using FailureHandler =
        std::function<void(const std::string& downloadUri, const std::string& errorMessage, int errorCode)>;

    // The module outlives the processor.
    explicit VersionListProcessor(ResourceManager& resourceManager);
    ~VersionListProcessor();
    VersionListProcessor(const VersionListProcessor&) = delete;
    VersionListProcessor& operator=(const VersionListProcessor&) = delete;

    // Null throws StageworkException "Download manager is invalid.". The manager outlives the processor.
    void SetDownloadManager(IDownloadManager* downloadManager);
    void Shutdown();
    void Reset() {}

    CheckVersionListResult CheckVersionList(const std::string& latestInternalResourceVersion,
                                            const std::string& versionMd5) const;
    // `module` is drained on the main thread and outlives the download.
    void UpdateVersionList(const std::string& vsn, int versionLength, const std::string& versionMd5,
                           int compressedLength, const std::string& compressedMd5,
                           EngineThreadModule& module);

    // Set by the module; run on the main thread.
    SuccessHandler VersionListUpdateSuccess;
    FailureHandler VersionListUpdateFailure;

  private:
    // What the processor's downloads carry as user data.
    struct Tag {
        const VersionListProcessor* owner;
    };

    std::string LocalPath() const;
    bool Owns(const std::any& userData) const;
    void QueueDownload(const std::string& cdn);
    void OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e);
    void OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e);
    void Fail(const std::string& downloadPath, const std::string& downloadUri, const std::string& message,
              int code);
    // Posts to the main thread; the call is dropped when the processor is gone by then.
    void Post(std::function<void(VersionListProcessor&)> call);

    ResourceManager& resourceManager;
    IDownloadManager* downloadManager = nullptr;
    int versionListLength = 0;
    std::string versionListMd5;
    int versionListCompressedLength = 0;
    std::string versionListCompressedMd5;
    std::string cachedVsn;
    // From UpdateVersionList on, read and written on the worker only (the queued download carries them over).
    int retryCount = 0;
    std::string currentCdn;
    EngineThreadModule* threadModule = nullptr;
    std::shared_ptr<VersionListProcessor*>
        alive_;  // the posted calls' way back; reset when the processor goes
};

}  // namespace QVFramework::Download
