/*
 * Drives one package update across two threads. StartDownload builds the updater and starts a
 * worker that ticks it and the download manager; the updater reports back through callbacks that
 * store the state, the error code and the end of the run in atomics. The main thread's Update
 * notices a changed state, raises the script events, and then ends a finished run. The updater
 * must not be destroyed before the worker is joined, and the download manager must outlive the
 * updater.
 */
#include "download/apk/ApkDownloaderComponent.h"

#include <pthread.h>

#include <chrono>
#include <utility>

#include "download/apk/ApkDownload.h"
#include "download/apk/ApkPackage.h"
#include "download/apk/ApkResourceUpdater.h"
#include "download/common/Log.h"
#include "download/controller/DownloaderComponent.h"
#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "engine/native/Internet.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

// As the plain number that SetCurrentNetwork compares: 1 is carrier data, 2 the local area
// network.
int Reachability() {
    return static_cast<int>(engine::Internet::Reachability());
}

}  // namespace

ApkDownloaderComponent::ApkDownloaderComponent() = default;

ApkDownloaderComponent::~ApkDownloaderComponent() {
    // A std::thread destroyed while still joinable terminates the process, so the worker is joined
    // here even if nobody called Shutdown.
    Shutdown();
}

bool ApkDownloaderComponent::StartDownload(const std::string& version, const std::string& url,
                                           AvailableSpace availableSpaceChecker, int maxAgentCount) {
    // A finished run that no frame has cleared yet is cleared now, so it does not block the new
    // start. A run in Failed is not finished: it keeps its updater, and RetryDownload carries it
    // on.
    if (runEnded_) EndRun();
    if (resourceUpdater_ || Working()) {
        Log::ReportInfo("StartDownload", "A package update is running already; the new start is ignored.",
                        false);
        return false;
    }
    std::string why;
    if (!ApkPackage::AcceptsStoreUrl(url, &why)) {
        Log::ReportInfo("StartDownload", why + ": " + url, false);
        return false;
    }
    StopWorker();  // the worker of a run that ended, if any
    apkVersion_ = ApkPackage::PackageVersion(version);
    errorCode_ = -1;
    getAvailableSpace_ = std::move(availableSpaceChecker);
    currentNetwork_ = Reachability();
    // EndRun keeps the manager, so later runs use the same one until Shutdown drops it.
    if (!downloadManager_) {
        downloadManager_ = std::make_unique<DownloadManager>();
        downloadManager_->SetWakeUp([this] { Wake(); });
    }
    const WDownload::AgentHelperFactory makeHelper = WDownload::HttpAgentHelper();
    // A count of zero or less adds no agent.
    for (int i = 0; i < maxAgentCount; ++i) downloadManager_->AddDownloadAgentHelper(makeHelper());

    ApkResourceUpdater::Callbacks callbacks;
    callbacks.failure = [](const std::string& uri, int retryCount, int maxCount, const std::string& message) {
        (void)maxCount;
        Log::ReportInfo("OnResourceUpdateFailure",
                        QVUtility::Format("{0} Resource Name: {1} Url:{2} Error:{3} RetryCount:{4}",
                                          "OnResourceUpdateFailure", ApkResourceUpdater::ResourceName, uri,
                                          message, retryCount),
                        false);
    };
    callbacks.allComplete = [this](ApkDownloadState state, int code) { OnUpdaterAllComplete(state, code); };
    callbacks.setState = [this](ApkDownloadState state) { SetState(state); };
    callbacks.confirm = [this](bool carrier, int64_t size) {
        if (carrier)
            OnConfirmDownloadInCarrier.Invoke(size);
        else
            OnConfirmDownload.Invoke(size);
    };
    resourceUpdater_ = std::make_unique<ApkResourceUpdater>(std::move(callbacks));
    resourceUpdater_->SetDownloadManager(downloadManager_.get());
    // Set before UpdateApk, which may report a further state through the callbacks; set
    // afterwards, it would overwrite that state.
    SetState(ApkDownloadState::Update);
    resourceUpdater_->UpdateApk(apkVersion_, url, getAvailableSpace_);
    // StopWorker left the flag true, and the new loop would end at once without this.
    quitThread_ = false;
    // If the run already ended inside UpdateApk, no worker is needed, and the next Update clears
    // the run.
    if (resourceUpdater_ && !runEnded_) worker_ = std::thread([this] { WorkerLoop(); });
    return true;
}

// Ticks the run until quitThread_ is set. It uses resourceUpdater_ and downloadManager_ without
// null checks, so both must exist before it starts and stay until it is joined. Its name is cut to
// "WDownload.ApkDo", since a longer one would be refused.
void ApkDownloaderComponent::WorkerLoop() {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(kWorkerThreadName.substr(0, 15)).c_str());
    auto lastTimeStamp = std::chrono::steady_clock::now();
    while (!quitThread_) {
        // Read once, so the tick and the wait below go by the same value.
        const bool paused = paused_;
        if (!paused) {
            const auto now = std::chrono::steady_clock::now();
            const float elapsed = std::chrono::duration<float>(now - lastTimeStamp).count();
            lastTimeStamp = now;
            // Held for both ticks and released before the wait. Update takes the same hold when it
            // drives the manager from the main thread.
            auto hold = resourceUpdater_->Hold();
            Log::Guarded([&] { resourceUpdater_->Update(elapsed, elapsed); });
            Log::Guarded([&] { downloadManager_->ThreadUpdate(elapsed, elapsed); });
        }
        std::unique_lock lock(wakeMutex_);
        // Waits up to 2 ms while running and 10 ms while paused. The flag is tested before
        // sleeping, so a Wake() that came during the ticks ends the wait at once instead of being
        // lost.
        wakeCv_.wait_for(lock, std::chrono::milliseconds(paused ? 10 : 2),
                         [this] { return quitThread_ || wakeRequested_; });
        wakeRequested_ = false;
    }
}

void ApkDownloaderComponent::Wake() {
    {
        // Setting the flag under the mutex keeps the request from falling between the worker's
        // test of it and its sleep, where the notification would be missed.
        std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wakeCv_.notify_one();
}

// Sets the flag before waking, so the worker finds it when it wakes. Calling it again, or without
// a worker, is harmless, but the worker itself must not call it: a thread cannot join itself.
void ApkDownloaderComponent::StopWorker() {
    quitThread_ = true;
    Wake();
    if (worker_.joinable()) worker_.join();
}

void ApkDownloaderComponent::EndRun() {
    // The worker must be gone before the updater is, because its loop uses the updater.
    StopWorker();
    runEnded_ = false;
    if (!resourceUpdater_) return;
    resourceUpdater_->Shutdown();
    resourceUpdater_.reset();
}

// Can run on the worker, from inside the updater's tick. The path and the error code are stored
// before the state, so a main thread that sees the new state also finds the values that belong to
// it. Failed is not final here: the stored path and the updater stay, ready for RetryDownload.
void ApkDownloaderComponent::OnUpdaterAllComplete(ApkDownloadState state, int code) {
    const bool final = state == ApkDownloadState::InvalidLengthOrMd5 || state == ApkDownloadState::Success;
    if (final) {
        const std::string path = state == ApkDownloadState::Success ? resourceUpdater_->ResourcePath() : "";
        // After InvalidLengthOrMd5 the path is empty, which clears one left by an earlier run.
        ApkDownload::SetApkResourcePath(path.empty() ? std::nullopt : std::optional<std::string>(path));
    }
    errorCode_ = code;
    SetState(state);
    if (!final) return;
    // The updater cannot go while it is running this; a frame that has acted on the state joins the worker
    // and drops it.
    quitThread_ = true;
    // Set after the state, so whoever sees the run ended can also read its last state.
    runEnded_ = true;
    Wake();
}

void ApkDownloaderComponent::SetState(ApkDownloadState state) {
    state_ = state;
}

void ApkDownloaderComponent::Update(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    unscaledNow_ += realElapseSeconds;
    bool changed = false;
    // One reading serves the whole frame, though the worker may change the state meanwhile. If the
    // run ends after this line, previousState_ differs from state_ at the end of the frame, and
    // EndRun waits until the next frame has raised the completion event.
    const ApkDownloadState state = state_;
    if (state != previousState_) {
        previousState_ = state;
        // Completion is raised before the progress event of the same change.
        DoChangeState(state);
        changed = true;
    }
    if (state == ApkDownloadState::RetryUpdate || state == ApkDownloadState::Update)
        SetCurrentNetwork(Reachability());
    // A change is reported at once and restarts the interval: after one at 10.0 s the next plain
    // progress event comes once the clock is past 10.5 s. Idle raises none.
    if (state != ApkDownloadState::Idle && (changed || unscaledNow_ - lastUpdateTime_ > UpdateInfoInterval)) {
        const DetailInfo& snapshot = GetDetailInfo();
        // The snapshot is a reference to info_, so the handlers see this flag too.
        info_.stateChanged = changed;
        OnDownloadUpdate.Invoke(snapshot);
        lastUpdateTime_ = unscaledNow_;
    }
    if (resourceUpdater_) resourceUpdater_->DrainMainThread();
    // With the thread tick switched off, the manager's own update drives its tasks.
    if (downloadManager_ && !DownloadManager::EnableThreadUpdate()) {
        if (resourceUpdater_) {
            // The worker still ticks the updater in this mode, so the manager's update needs the
            // hold as well.
            auto hold = resourceUpdater_->Hold();
            downloadManager_->Update(elapseSeconds, realElapseSeconds);
        } else {
            downloadManager_->Update(elapseSeconds, realElapseSeconds);
        }
    }
    // Once the run's last state has been acted on: its snapshot still reads the updater's totals.
    if (runEnded_ && previousState_ == state_.load()) EndRun();
}

// The two final states report fixed codes, -4 and 0; Failed passes on the code the updater gave.
void ApkDownloaderComponent::DoChangeState(ApkDownloadState state) {
    switch (state) {
        case ApkDownloadState::InvalidLengthOrMd5:
            OnDownloadCompleted.Invoke(false, -4);
            break;
        case ApkDownloadState::Success:
            OnDownloadCompleted.Invoke(true, 0);
            break;
        case ApkDownloadState::Failed:
            OnDownloadCompleted.Invoke(false, errorCode_.load());
            break;
        default:
            break;
    }
}

const DetailInfo& ApkDownloaderComponent::GetDetailInfo() {
    const ApkDownloadState state = state_;
    // Without an updater the last figures stay as they were, so a finished run can still be read
    // after EndRun.
    if (!resourceUpdater_) return info_;
    const bool transferring = state == ApkDownloadState::RetryUpdate || state == ApkDownloadState::Update;
    // Speed counts while transferring; in other states, such as VerifyApk, it reads 0.
    info_.speed = transferring && downloadManager_ ? downloadManager_->CurrentSpeed() : 0.0f;
    const ProgressRecorder& recorder = resourceUpdater_->Recorder();
    info_.currentFileCount = recorder.CurrentFileCount();
    info_.totalFileCount = recorder.TotalFileCount();
    info_.currentLength = recorder.CurrentLength();
    info_.totalLength = recorder.TotalLength();
    info_.deepCheckedCount = 1;
    info_.totalDeepCheckCount = 1;
    info_.progress = recorder.SuccessProgress();
    info_.state = static_cast<int>(state);
    return info_;
}

void ApkDownloaderComponent::PauseDownload(bool pause) {
    // Without a manager, before the first start or after Shutdown, there is nothing to pause and
    // the request is not remembered.
    if (!downloadManager_) return;
    downloadManager_->SetPaused(pause);
    paused_ = pause;
    if (resourceUpdater_) resourceUpdater_->SetPaused(pause);
    // A worker in its 10 ms paused wait takes up a resume at once.
    Wake();
}

void ApkDownloaderComponent::RetryDownload() {
    if (!resourceUpdater_ || runEnded_) {
        // With no run to retry, the next Update reports Failed through OnDownloadCompleted, unless
        // Failed was already the last state it handled.
        SetState(ApkDownloadState::Failed);
        return;
    }
    // Set before the updater acts, so a state it reports during the retry is not overwritten.
    SetState(ApkDownloadState::RetryUpdate);
    resourceUpdater_->RetryDownload();
    Wake();
}

void ApkDownloaderComponent::SetCurrentNetwork(int network) {
    if (network == currentNetwork_) return;
    const int previous = currentNetwork_;
    // Stored even when the transfer has started and the rule no longer applies, so each change is
    // seen once: going from 2 to 1 pauses and asks a single time, not on every frame.
    currentNetwork_ = network;
    if (resourceUpdater_ && resourceUpdater_->Started()) return;
    Log::ReportInfo("NetworkReachability",
                    QVUtility::Format("Network changed from {0} to {1}", NetworkReachabilityName(previous),
                                      NetworkReachabilityName(network)),
                    false);
    if (network == 2) {
        PauseDownload(false);
    } else if (network == 1) {
        PauseDownload(true);
        OnNetworkChangeToCarrier.Invoke();
    } else {
        PauseDownload(true);
    }
}

// Takes things down in order of use: the worker uses the updater and the manager, and the updater
// holds a plain pointer to the manager. Each step checks what is there, so the destructor can
// repeat it after an explicit call.
void ApkDownloaderComponent::Shutdown() {
    StopWorker();
    runEnded_ = false;
    if (resourceUpdater_) {
        resourceUpdater_->Shutdown();
        resourceUpdater_.reset();
    }
    if (downloadManager_) {
        // The wake-up callback captures this component, so it is taken away before the manager
        // shuts down.
        downloadManager_->SetWakeUp({});
        downloadManager_->Shutdown();
        downloadManager_.reset();
    }
    getAvailableSpace_ = nullptr;
}

}  // namespace QVFramework::Download
