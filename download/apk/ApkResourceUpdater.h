#pragma once
// One application-package download: the HEAD request that gives the package's length and MD5, the stored
// package's check, the confirmation, the transfer (in range slices with the resume trailer, or whole), the
// check of the finished file, retries and the reports.
//
// Threads: UpdateApk, RetryDownload, SetPaused and DrainMainThread run on the main thread; Update and the
// transfer events on the worker that ticks the download manager. Every one of them runs under the tick lock
// (Hold), which the worker also holds across the manager's tick, so the updater's fields have one writer at a
// time. The HEAD answer and the stored package's check come from other threads and only queue work: the
// first onto the main-thread queue, the second into the pending action the worker runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "download/apk/ApkDownloadState.h"
#include "download/apk/ApkPackage.h"
#include "download/manager/IDownloadManager.h"
#include "download/resource/ProgressRecorder.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/JsonValue.h"

namespace engine {
class CurlWorker;
struct HttpAnswer;
}  // namespace engine

namespace QVFramework::Download {

class DownloadManager;
class INativeDownloadService;
class UpdateInfo;

class ApkResourceUpdater {
  public:
    static constexpr std::string_view ResourceName = "wdownload.apk";
    static constexpr int UpdateRetryCount = 3;
    static constexpr int64_t SaveDataLength = 1048576;
    static constexpr float UpdateTimeInterval = 1.0f;
    static constexpr long HeadTimeoutMs = 10000;
    static constexpr std::string_view CacheFolder = "apkCache";

    using SpaceChecker = std::function<int64_t(const std::string& folder)>;
    // What the owning component hears. failure and confirm run on the main thread; allComplete and setState
    // (VerifyApk, or Update again after a wrong stored package) on whichever thread the run reaches them.
    struct Callbacks {
        std::function<void(const std::string& uri, int retryCount, int maxCount, const std::string& message)>
            failure;
        std::function<void(ApkDownloadState state, int code)> allComplete;
        std::function<void(ApkDownloadState state)> setState;
        std::function<void(bool carrier, int64_t needDownloadSize)> confirm;
    };

    // On the main thread. The queue and the notification belong to that thread.
    explicit ApkResourceUpdater(Callbacks callbacks);
    ~ApkResourceUpdater();
    ApkResourceUpdater(const ApkResourceUpdater&) = delete;
    ApkResourceUpdater& operator=(const ApkResourceUpdater&) = delete;

    // Null throws StageworkException "Download manager is invalid."; the manager outlives the updater.
    void SetDownloadManager(DownloadManager* downloadManager);
    // Starts a run: the start report, then the HEAD request; the rest follows its answer.
    void UpdateApk(const std::string& version, const std::string& url, SpaceChecker spaceChecker);
    void RetryDownload();
    void SetPaused(bool paused);
    // The worker's tick.
    void Update(float elapseSeconds, float realElapseSeconds);
    // Main thread: what other threads queued for it.
    void DrainMainThread();
    // Unsubscribes from the manager, drops the callbacks, disposes the notification and stops the HEAD
    // request. Idempotent.
    void Shutdown();

    // The lock every operation takes; the worker holds it across the manager's tick too.
    std::unique_lock<std::recursive_mutex> Hold() const {
        return std::unique_lock<std::recursive_mutex>(tick_);
    }

    const ProgressRecorder& Recorder() const { return downloadRecorder_; }
    // Empty until the HEAD answer named the package.
    std::string ResourcePath() const;
    int64_t DownloadTotalSize() const { return downloadTotalSize_.load(); }
    bool Paused() const { return paused_.load(); }
    bool Started() const { return actualStartDownload_.load(); }

  private:
    struct Pending;

    void OnHeadAnswer(bool answered, const engine::HttpAnswer& answer);
    void RunDownload(const ApkPackage::Digest& md5, int32_t length, const SpaceChecker& spaceChecker);
    void PureCacheFiles(const std::string& folder, const std::string& hex);
    void PrepareUpdate(int64_t needDownloadSize);
    void PrepareRetry();
    void UpdateTasks(float realElapseSeconds);
    void VerifyDownloaded(int32_t serialId, const std::string& path, const std::string& uri);
    void Complete(ApkDownloadState state, int code);

    void OnDownloadUpdate(IDownloadManager& sender, const DownloadUpdateEventArgs& e);
    void OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e);
    void OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e);
    void HandleFailure(int32_t serialId, const std::string& path, const std::string& uri,
                       const std::string& message, int32_t code, const std::shared_ptr<DownloadInfo>& slice);
    void ProcessFailure(int code);
    bool IsOurs(const std::any& userData) const;

    void ReportStart() const;
    void ReportEnd(std::string_view event, ApkDownloadState state, int code) const;
    JsonDictionary ReportFields(JsonValue totalTime) const;

    mutable std::recursive_mutex tick_;
    Callbacks callbacks_;
    EngineThreadModule mainThread_;
    // Owned by no thread: every action queues, and the worker drains it before each tick.
    EngineThreadModule httpThreadModule_{std::thread::id()};
    ProgressRecorder downloadRecorder_{0, 0};
    std::unique_ptr<INativeDownloadService> androidDownloadService_;
    std::string persistentDataPath_;
    float updateTimeEscaped_ = 0;
    DownloadManager* downloadManager_ = nullptr;
    std::shared_ptr<UpdateInfo> updateInfo_;
    std::string remoteResourcePath_;
    std::optional<ApkPackage::Digest> digest_;
    std::string md5_;  // the digest as Base64 text, as the package's record keeps it
    std::atomic<bool> failureFlag_{false};
    std::atomic<bool> rangeDownloadDisabled_{false};
    int64_t waitingSaveLength_ = 0;
    std::string resourcePath_;
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> startUpdateTime_{0};
    std::atomic<int64_t> downloadTotalSize_{-1};
    std::string apkVersion_;
    std::string serverAddress_;
    std::atomic<bool> waitingRetry_{false};
    std::shared_ptr<Pending> pending_;  // the pending action, shared with the stored package's check
    std::atomic<bool> pendingRetryAction_{false};
    std::atomic<bool> actualStartDownload_{false};
    bool requestFailed_ = false;
    SpaceChecker spaceChecker_;
    bool shutdown_ = false;
    IDownloadManager::DownloadUpdateHandler updateHandler_;
    IDownloadManager::DownloadSuccessHandler successHandler_;
    IDownloadManager::DownloadFailureHandler failureHandler_;
    std::shared_ptr<engine::CurlWorker> headWorker_;  // the HEAD request's; stopped by Shutdown
    std::shared_ptr<ApkResourceUpdater*> alive_ = std::make_shared<ApkResourceUpdater*>(this);
};

}  // namespace QVFramework::Download
