#pragma once
// The state machine of the application-package update: one run from StartDownload to Success or
// InvalidLengthOrMd5, the script events and the progress snapshots (main thread), and the worker
// "WDownload.ApkDownloaderComponent" that ticks the run's updater and the download manager.
//
// The update has a download manager, agents and a worker of its own: pausing, emptying or shutting it down
// leaves a content update running beside it untouched.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "download/apk/ApkDownloadState.h"
#include "download/common/DetailInfo.h"
#include "download/manager/EventHandlerList.h"
#include "frame/root/IStageworkComponent.h"

namespace QVFramework::Download {

class ApkResourceUpdater;
class DownloadManager;

class ApkDownloaderComponent final : public IStageworkComponent {
  public:
    static constexpr int64_t TicksPerMillisecond = 10000;
    static constexpr int64_t TicksPerSecond = 10000000;
    static constexpr float UpdateInfoInterval = 0.5f;  // unscaled seconds
    static constexpr std::string_view kWorkerThreadName = "WDownload.ApkDownloaderComponent";

    using AvailableSpace = std::function<int64_t(const std::string& folder)>;

    ApkDownloaderComponent();
    ~ApkDownloaderComponent() override;
    ApkDownloaderComponent(const ApkDownloaderComponent&) = delete;
    ApkDownloaderComponent& operator=(const ApkDownloaderComponent&) = delete;

    void Update(float elapseSeconds, float realElapseSeconds) override;
    // Ends the worker and the run and shuts the update's own download manager down.
    void Shutdown() override;

    // False, starting nothing, for an address the package update does not take (ApkPackage::AcceptsStoreUrl)
    // and while a run exists (an updater, or a worker that has not ended).
    bool StartDownload(const std::string& version, const std::string& url,
                       AvailableSpace availableSpaceChecker, int maxAgentCount);
    // Refreshed in place; the same object each time.
    const DetailInfo& GetDetailInfo();
    void PauseDownload(bool pause);
    void RetryDownload();
    void ConfirmStartInCarrierNet() { PauseDownload(false); }
    void ResumeDownload() { PauseDownload(false); }

    ApkDownloadState State() const { return state_.load(); }
    int CurrentNetwork() const { return currentNetwork_; }
    // The network rule: before the transfer started, a change to the local area network resumes, one to
    // carrier data pauses and asks, none pauses.
    void SetCurrentNetwork(int network);
    int ErrorCode() const { return errorCode_.load(); }
    const std::string& ApkVersion() const { return apkVersion_; }
    DownloadManager* Downloads() const { return downloadManager_.get(); }
    // Whether the worker is running.
    bool Working() const { return worker_.joinable() && !quitThread_.load(); }

    EventHandlerList<const DetailInfo&> OnDownloadUpdate;
    EventHandlerList<bool, int> OnDownloadCompleted;
    EventHandlerList<> OnResourceUpdated;  // never raised
    EventHandlerList<> OnNetworkChangeToCarrier;
    EventHandlerList<int64_t> OnConfirmDownloadInCarrier;
    EventHandlerList<int64_t> OnConfirmDownload;

  private:
    void SetState(ApkDownloadState state);
    void DoChangeState(ApkDownloadState state);
    void OnUpdaterAllComplete(ApkDownloadState state, int code);
    void WorkerLoop();
    void StopWorker();
    void EndRun();
    void Wake();

    AvailableSpace getAvailableSpace_;
    std::unique_ptr<DownloadManager> downloadManager_;
    std::unique_ptr<ApkResourceUpdater> resourceUpdater_;
    std::atomic<ApkDownloadState> state_{ApkDownloadState::Idle};
    ApkDownloadState previousState_ = ApkDownloadState::Idle;
    int currentNetwork_ = 2;
    std::atomic<bool> paused_{false};
    DetailInfo info_;
    float lastUpdateTime_ = 0;
    float unscaledNow_ = 0;  // the sum of the real frame times seen
    std::atomic<int> errorCode_{-1};
    std::string apkVersion_;
    std::atomic<bool> runEnded_{false};  // Success or InvalidLengthOrMd5: the updater goes on the next frame

    std::thread worker_;
    std::atomic<bool> quitThread_{false};
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool wakeRequested_ = false;  // guarded by wakeMutex_
};

}  // namespace QVFramework::Download
