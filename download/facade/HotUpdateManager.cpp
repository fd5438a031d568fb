/*
 * Follows one content-update run through the facade's events and keeps its progress as a single
 * state. StartDownload subscribes, successful groups then move the state on, and the completion
 * event settles it. A success stores the record's version and MD5 in the preferences,
 * unsubscribes, shuts the facade down and drops the cached server id. A failure leaves the
 * subscriptions standing, so RetryDownload is followed without a new StartDownload.
 */
#include "download/facade/HotUpdateManager.h"

#include <algorithm>
#include <string>

#include "assets/resource/ResourceManager.h"
#include "download/facade/WDownload.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtility.h"
#include "net/log/WLogClient.h"

namespace QV {

using QVFramework::WDownload;

std::string DownloadStateName(DownloadState state) {
    switch (state) {
        case DownloadState::Complete:
            return "Complete";
        case DownloadState::FirstPart:
            return "FirstPart";
        case DownloadState::SecondPart:
            return "SecondPart";
        case DownloadState::ThirdPart:
            return "ThirdPart";
        case DownloadState::DownloadFailed:
            return "DownloadFailed";
    }
    return std::to_string(static_cast<int>(state));
}

void HotUpdateManager::StartDownload(const RspVsn& rspVsn) {
    // Lets the next Shutdown do its work again; without it the handlers added below would stay on
    // the events.
    disposed_ = false;
    rspVsn_ = rspVsn;
    state_ = DownloadState::FirstPart;
    WDownload::AddOnDownloadCompleted({this, &HotUpdateManager::OnDownloadCompleted});
    WDownload::AddOnGroupDownloadCompleted({this, &HotUpdateManager::OnGroupDownloadCompleted});
}

void HotUpdateManager::RetryDownload() {
    state_ = DownloadState::FirstPart;
    WDownload::RetryDownload();
}

void HotUpdateManager::Shutdown() {
    if (disposed_) return;
    disposed_ = true;
    WDownload::RemoveOnDownloadCompleted({this, &HotUpdateManager::OnDownloadCompleted});
    // This handler sits on the resource manager, not on the controller that WDownload::Shutdown
    // releases, so it needs its own removal.
    WDownload::RemoveOnGroupDownloadCompleted({this, &HotUpdateManager::OnGroupDownloadCompleted});
    WDownload::Shutdown();
    QVLog::Log(kReleaseMessage);
}

void HotUpdateManager::OnGroupDownloadCompleted(int priority, bool success) {
    if (!success) {
        state_ = DownloadState::DownloadFailed;
        return;
    }
    // Group 3 would give DownloadFailed's number: the record stays at ThirdPart until the run completes.
    const auto next =
        static_cast<DownloadState>(std::min(priority + 1, static_cast<int>(DownloadState::ThirdPart)));
    // In SecondPart, a success for priority 0 gives 1 < 2 and is logged and ignored.
    // DownloadFailed is 4 and next is at most 3, so after a failure group successes are refused
    // until a start or retry sets FirstPart again.
    if (next < state_ && state_ != DownloadState::FirstPart) {
        engine::Log::Exception(QVFramework::QVUtility::Format(
            "GroupDownloadCompleted with unexpected state {0}", DownloadStateName(next)));
        return;
    }
    state_ = next;
}

void HotUpdateManager::OnDownloadCompleted(bool success, int /*code*/) {
    state_ = success ? DownloadState::Complete : DownloadState::DownloadFailed;
    if (!success) return;
    QVLog::Log(kCompleteMessage);
    const std::string vsn = rspVsn_.vsn.value_or("");
    engine::Prefs::SetString(kVersionKey, vsn);
    engine::Prefs::SetString(kMd5Key, rspVsn_.md5.value_or(""));
    engine::Prefs::SetInt(ResourceManager::BundleMissingKey, 0);
    engine::Prefs::Save();
    Log::WLogClient::SetHotUpdateVersion(vsn);
    Shutdown();
    ClearCacheSid();
}

int HotUpdateManager::GetCacheSid() const {
    const int sid = engine::Prefs::GetInt(cachedSidKey, 0);
    if (sid != 0) QVLog::Log(QVFramework::QVUtility::Format("获取到缓存的分服热更新sid:{0}", sid));
    return sid;
}

void HotUpdateManager::SetCacheSid(int sid) {
    if (sid != 0) engine::Prefs::SetInt(cachedSidKey, sid);
}

void HotUpdateManager::ClearCacheSid() {
    if (!engine::Prefs::HasKey(cachedSidKey)) return;
    engine::Prefs::DeleteKey(cachedSidKey);
    engine::Prefs::Save();
    QVLog::Log("清理热更新缓存Sid数据");
}

}  // namespace QV
