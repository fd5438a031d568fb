/*
 * Races the content servers by downloading one small file from each, and gives the winner's URL,
 * or an empty string, to OnSpeedCheckCompleted. StartSpeedCheck adds a probe per server and keeps
 * its id in downloadingTask; then download events on the worker and the time limit in Update on
 * the main thread compete to end the race. ClaimCompletion settles that: completed_ flips once,
 * and only the side that flipped it reports. A probe's event counts only while its id is in the
 * set. SetDownloadManager clears OnSpeedCheckCompleted when the manager changes, so assign the
 * handler after it.
 */
#include "download/resource/UpdateSpeedChecker.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/common/UrlParts.h"
#include "download/resource/ResourceManager.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace {

constexpr int64_t kProbePreferLength = 1024;

// The race reports: the URL fields of the raced server, then the fixed ones.
JsonDictionary RaceFields(const std::string& server, bool failure, const std::string& extra) {
    const UrlParts parts = UrlParts::Parse(server);
    JsonDictionary fields;
    fields.Set("url_protocal", parts.scheme);
    fields.Set("url_host", parts.host);
    fields.Set("url_path", parts.path);
    fields.Set("connect_ip", "");
    // The race takes no timings per phase, so these three go out as a constant -1.
    fields.Set("resolve_time", -1);
    fields.Set("connect_time", -1);
    fields.Set("download_time", -1);
    fields.Set("res_type", "res");
    if (failure) fields.Set("error_type", "");
    fields.Set("realpath", "");
    fields.Set("new_version", "");
    fields.Set("extra", extra);
    return fields;
}

// The error_code overload reports a failed removal instead of throwing, and a missing file is no
// error at all.
void RemoveQuietly(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

}  // namespace

// alive_ holds the checker's own address and dies with it, so a weak_ptr to it tells a queued
// completion whether the checker still exists.
UpdateSpeedChecker::UpdateSpeedChecker(ResourceManager& manager)
    : resourceManager(manager), alive_(std::make_shared<UpdateSpeedChecker*>(this)) {}

UpdateSpeedChecker::~UpdateSpeedChecker() {
    Shutdown();
}

// The hook is static and read without a lock on the download thread, so set it while no race is
// running.
void UpdateSpeedChecker::SetBeforeSuccessClaimForTest(std::function<void()> hook) {
    beforeSuccessClaim_ = std::move(hook);
}

void UpdateSpeedChecker::SetDownloadManager(IDownloadManager* manager) {
    if (manager == nullptr) throw StageworkException("Download manager is invalid.");
    if (downloadManager == manager) return;
    Shutdown();
    downloadManager = manager;
    downloadManager->AddDownloadStart({this, &UpdateSpeedChecker::OnDownloadStart});
    downloadManager->AddDownloadSuccess({this, &UpdateSpeedChecker::OnDownloadSuccess});
    downloadManager->AddDownloadFailure({this, &UpdateSpeedChecker::OnDownloadFailure});
}

void UpdateSpeedChecker::StartSpeedCheck(EngineThreadModule& module, const std::string& fileName) {
    threadModule = &module;
    const std::vector<std::string>& servers = resourceManager.CdnUrls();
    // This comes before the manager check, so a race of zero or one server works without a
    // download manager.
    if (servers.size() <= 1) {
        // One server needs no race; none has no winner to find.
        ClaimCompletion();
        PostCompletion(servers.empty() ? std::string() : servers.front(), 0);
        return;
    }
    if (downloadManager == nullptr) throw StageworkException("You must set download manager first.");
    std::string probe = fileName;
    // The name goes into both a local path and a URL, so something like "a/b" is replaced rather
    // than used.
    if (!StaysInsideRoot(probe) || probe.find('/') != std::string::npos) {
        Log::Error(UnsafeNameMessage(probe));
        probe = std::string(kFallbackProbeFile);
    }
    // No tick of the manager may start a probe before its id is in the set.
    const std::unique_lock<std::recursive_mutex> holdTicks = resourceManager.HoldWorkerTicks();
    for (size_t k = 0; k < servers.size(); ++k) {
        const std::string& server = servers[k];
        // The index keeps the probes apart on disk: with three servers and the probe "p", the
        // files are p_temp0, p_temp1 and p_temp2.
        const std::string localPath = QVUtility::Path::GetRegularPath(
            resourceManager.ReadWritePath() + "/" + QVUtility::Format("{0}_temp{1}", probe, k));
        RemoveQuietly(localPath);
        RemoveQuietly(localPath + ".download");
        auto range = std::make_shared<DownloadInfo>();
        range->SetTotalLength(kProbePreferLength);
        const int serialId = downloadManager->AddDownload(
            localPath, QVUtility::Path::GetRemotePath(server + "/" + probe), std::string(kTag), 0,
            std::any(SpeedCheckInfo{localPath + ".download", server}), &module, std::move(range));
        // tasksMutex_ is taken only after AddDownload returns. Event handlers take it while the
        // manager holds its own lock, so calling the manager with it held could deadlock.
        std::lock_guard guard(tasksMutex_);
        downloadingTask.insert(serialId);
    }
    Log::ReportInfo(kTag, "StartSpeedCheck", false);
}

void UpdateSpeedChecker::Update(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    if (downloadManager == nullptr) return;
    timer_.store(timer_.load() + realElapseSeconds);
    // The limit is strict: at exactly 8.0 s the race goes on, and the next frame with time added
    // ends it.
    if (timer_.load() <= timeout) return;
    {
        std::lock_guard guard(tasksMutex_);
        if (downloadingTask.empty()) return;
    }
    // A probe may have won since the set was checked; its claim then stands and this timeout stays
    // silent.
    if (!ClaimCompletion()) return;
    // The probes are removed on the worker: the main thread never waits for the download thread here.
    std::set<int> probes;
    {
        std::lock_guard guard(tasksMutex_);
        probes.swap(downloadingTask);
    }
    IDownloadManager* manager = downloadManager;
    // The action captures the manager and the ids by value, not the checker, which may be gone
    // when the worker runs it.
    resourceManager.QueueThreadSyncAction([manager, probes] {
        for (int serialId : probes) manager->RemoveDownload(serialId);
    });
    const CompletedHandler handler = OnSpeedCheckCompleted;  // it may drop the checker
    // Already on the main thread, so the handler is called directly. Nothing after the call may
    // touch the checker.
    if (handler) handler(std::string(), ElapsedMs());
}

void UpdateSpeedChecker::CancelAllTask() {
    if (downloadManager != nullptr) downloadManager->RemoveDownloads(std::string(kTag));
    std::lock_guard guard(tasksMutex_);
    downloadingTask.clear();
}

void UpdateSpeedChecker::Shutdown() {
    if (downloadManager != nullptr) {
        // The manager raises its events under its own lock: once these return, no handler of ours runs.
        downloadManager->RemoveDownloadStart({this, &UpdateSpeedChecker::OnDownloadStart});
        downloadManager->RemoveDownloadSuccess({this, &UpdateSpeedChecker::OnDownloadSuccess});
        downloadManager->RemoveDownloadFailure({this, &UpdateSpeedChecker::OnDownloadFailure});
        downloadManager = nullptr;
    }
    {
        // The handlers are unsubscribed by now, so no event can use the set after this point.
        std::lock_guard guard(tasksMutex_);
        downloadingTask.clear();
    }
    OnSpeedCheckCompleted = nullptr;
}

void UpdateSpeedChecker::Retire() {
    // Set before the ids are cleared: an event handler already past its HasTask check then loses
    // the claim and posts nothing.
    completed_.store(true);
    {
        std::lock_guard guard(tasksMutex_);
        downloadingTask.clear();
    }
    OnSpeedCheckCompleted = nullptr;
}

bool UpdateSpeedChecker::HasTask(int serialId) {
    std::lock_guard guard(tasksMutex_);
    return downloadingTask.contains(serialId);
}

// Removes the id and tells in the same locked step whether it was the last. With {4, 5}, taking 4
// gives nowEmpty false, then taking 5 gives true; a repeated 5 returns false and leaves nowEmpty
// alone.
bool UpdateSpeedChecker::TakeTask(int serialId, bool& nowEmpty) {
    std::lock_guard guard(tasksMutex_);
    if (downloadingTask.erase(serialId) == 0) return false;
    nowEmpty = downloadingTask.empty();
    return true;
}

void UpdateSpeedChecker::PostCompletion(std::string cdnUrl, int timeInMs) {
    std::weak_ptr<UpdateSpeedChecker*> alive = alive_;
    threadModule->RunOnMainThread([alive, cdnUrl = std::move(cdnUrl), timeInMs] {
        // The checker is dropped on the main thread only, so it cannot go while this runs.
        if (const auto self = alive.lock()) {
            // A copy: the handler may drop the checker.
            const CompletedHandler handler = (*self)->OnSpeedCheckCompleted;
            if (handler) handler(cdnUrl, timeInMs);
        }
    });
}

void UpdateSpeedChecker::OnDownloadStart(IDownloadManager& sender, const DownloadStartEventArgs& e) {
    (void)sender;
    (void)e;
}

void UpdateSpeedChecker::OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e) {
    (void)sender;
    const SpeedCheckInfo* info = std::any_cast<SpeedCheckInfo>(&e.UserData());
    // HasTask only looks; the id stays in the set until CancelAllTask clears it, after the claim
    // is won.
    if (info == nullptr || !HasTask(e.SerialId())) return;
    if (beforeSuccessClaim_) beforeSuccessClaim_();
    if (!ClaimCompletion()) return;
    // info points into the event's user data, so the URL is copied before the downloads are
    // removed.
    const std::string server = info->url;
    CancelAllTask();
    PostCompletion(server, ElapsedMs());
    Log::ReportInfo(kTag, "Select best url " + server, false);
    Log::ReportInfoByEvent("cdn_success", RaceFields(server, false, ""), "info");
}

void UpdateSpeedChecker::OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e) {
    (void)sender;
    const SpeedCheckInfo* info = std::any_cast<SpeedCheckInfo>(&e.UserData());
    bool nowEmpty = false;
    if (info == nullptr || !TakeTask(e.SerialId(), nowEmpty)) return;
    Log::ReportInfo(kTag, "Url " + info->url + " download file failed", false);
    Log::ReportInfoByEvent("cdn_fail", RaceFields(info->url, true, e.ErrorMessage()), "error");
    // Only the last failing probe tries to claim; earlier failures leave the race to the probes
    // still running.
    if (nowEmpty && ClaimCompletion()) PostCompletion(std::string(), ElapsedMs());
}

}  // namespace QVFramework::Download
