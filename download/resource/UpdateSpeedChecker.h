#pragma once
// The race of the content servers: the same small probe file from each at once; the first to deliver it wins,
// and after 8 s without a winner, or once every probe failed, the winner is "" (the module then takes the
// first server). One checker per race. Main thread, but for the download events, which arrive on the
// module's worker; exactly one completion reaches the main thread, whichever side ends the race.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/manager/IDownloadManager.h"

namespace QVFramework {
class EngineThreadModule;
}

namespace QVFramework::Download {

class ResourceManager;

// The user data of one probe download.
struct SpeedCheckInfo {
    std::string localPath;  // the probe's local path with ".download" appended
    std::string url;        // the content server raced
};

class UpdateSpeedChecker {
  public:
    static constexpr std::string_view kTag = "UpdateSpeedChecker";
    // Taken when the server's probe name is not one plain step.
    static constexpr std::string_view kFallbackProbeFile = "test10k";

    using CompletedHandler = std::function<void(const std::string& cdnUrl, int timeInMs)>;

    // The module outlives the checker.
    explicit UpdateSpeedChecker(ResourceManager& manager);
    ~UpdateSpeedChecker();
    UpdateSpeedChecker(const UpdateSpeedChecker&) = delete;
    UpdateSpeedChecker& operator=(const UpdateSpeedChecker&) = delete;

    // Null throws StageworkException "Download manager is invalid.". The manager outlives the checker.
    void SetDownloadManager(IDownloadManager* downloadManager);
    // `module`: the main-thread queue the completion goes through; it outlives the checker.
    void StartSpeedCheck(EngineThreadModule& module, const std::string& fileName);
    // Main thread, every frame: the time limit.
    void Update(float elapseSeconds, float realElapseSeconds);
    void CancelAllTask();
    // Drops the handlers and the completion; running probes go on.
    void Shutdown();
    // Ends the race without a completion and without touching the download manager, whose lock the download
    // thread may hold: the checker hears nothing more. Shutdown follows later.
    void Retire();

    // Set by the module; runs on the main thread, once per race.
    CompletedHandler OnSpeedCheckCompleted;

    // Tests: runs on the download thread when a probe's success has been accepted, just before it claims the
    // completion, so a test can end the race by its time limit in between.
    static void SetBeforeSuccessClaimForTest(std::function<void()> hook);

  private:
    bool TakeTask(int serialId, bool& nowEmpty);
    bool HasTask(int serialId);
    bool ClaimCompletion() { return !completed_.exchange(true); }
    int ElapsedMs() const { return static_cast<int>(timer_.load() * 1000); }
    void PostCompletion(std::string cdnUrl, int timeInMs);
    void OnDownloadStart(IDownloadManager& sender, const DownloadStartEventArgs& e);
    void OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e);
    void OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e);

    IDownloadManager* downloadManager = nullptr;
    ResourceManager& resourceManager;
    const float timeout = 8.0f;
    std::atomic<float> timer_{0};  // written on the main thread, read by the download thread
    std::mutex tasksMutex_;
    std::set<int> downloadingTask;  // guarded by tasksMutex_
    std::atomic<bool> completed_{false};
    EngineThreadModule* threadModule = nullptr;
    std::shared_ptr<UpdateSpeedChecker*> alive_;  // the posted completion's way back
    static inline std::function<void()> beforeSuccessClaim_;
};

}  // namespace QVFramework::Download
