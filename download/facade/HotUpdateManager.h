#pragma once
// The scripts' record of one content-update run: it follows the run's group and completion events in a small
// state, stores the installed version when the run succeeds, keeps a cached server id, and shuts the update
// down when the application root clears. Main thread.

#include <string_view>

#include "frame/foundation/Singleton.h"
#include "net/rpc/WNetUtility.h"

namespace QV {

// The record's state; the numbers are the scripts'.
enum class DownloadState : int {
    Complete = 0,
    FirstPart = 1,
    SecondPart = 2,
    ThirdPart = 3,
    DownloadFailed = 4
};

// "FirstPart"; the number for a value without a name.
std::string DownloadStateName(DownloadState state);

class HotUpdateManager : public QVFramework::Singleton<HotUpdateManager> {
  public:
    using RspVsn = WNet::Utility::WNetUtility::RspVsn;

    static constexpr std::string_view kReleaseMessage = "HotUpdate Manager release";
    static constexpr std::string_view kCompleteMessage = "[热更] [HotUpdateTask CompleteCallback] 热更完成";
    static constexpr std::string_view kVersionKey = "hotupdate_version";
    static constexpr std::string_view kMd5Key = "hotupdate_md5";
    static constexpr std::string_view cachedSidKey = "KBR_SID_KEY";

    DownloadState State() const { return state_; }
    const RspVsn& Record() const { return rspVsn_; }

    // Keeps the record, FirstPart, and follows the facade's completion and group events. Starts no run.
    void StartDownload(const RspVsn& rspVsn);
    // FirstPart, then the facade's retry.
    void RetryDownload();
    // Once per StartDownload (and once before the first): stops following the events, shuts the facade
    // down, logs kReleaseMessage.
    void Shutdown();
    // The singleton's release hook.
    void Release() override { Shutdown(); }

    // The cached server id: the preference cachedSidKey, 0 for none (a stored one is logged).
    int GetCacheSid() const;
    // Stores a non-zero id; the preferences are not saved here.
    void SetCacheSid(int sid);
    // Deletes a stored id, saves and logs.
    void ClearCacheSid();

    // The events' handlers; public for the tests' sake.
    void OnGroupDownloadCompleted(int priority, bool success);
    void OnDownloadCompleted(bool success, int code);

  private:
    friend class QVFramework::Singleton<HotUpdateManager>;
    HotUpdateManager() = default;

    DownloadState state_ = DownloadState::Complete;
    bool disposed_ = false;
    RspVsn rspVsn_;
};

}  // namespace QV
