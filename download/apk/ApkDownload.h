#pragma once
// The static facade of the application-package update, as the scripts call it: the start from the version
// record (or its JSON text), the commands and events forwarded to the package update's component on the
// foundation root (made on first use), the installation of the verified package and the store link. Main
// thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/apk/ApkDownloaderComponent.h"
#include "download/common/DetailInfo.h"
#include "frame/foundation/StageworkAction.h"
#include "net/rpc/WNetUtility.h"

namespace QVFramework::Download {

class ApkDownload {
  public:
    ApkDownload() = delete;

    using RspVsn = QV::WNet::Utility::WNetUtility::RspVsn;
    using AvailableSpace = ApkDownloaderComponent::AvailableSpace;

    // The full path of the package once a run ended in Success in this process; none before, and after a
    // run ended in InvalidLengthOrMd5.
    static std::optional<std::string> ApkResourcePath();
    static void SetApkResourcePath(std::optional<std::string> path);

    // An empty text, or one that is no version record, throws std::invalid_argument naming "vsnConfigJson".
    static bool StartUpdateApk(const std::string& vsnConfigJson, const std::string& gameCode,
                               AvailableSpace availableSpaceChecker, int maxAgentCount);
    // Sets WDownload's game code; false, starting nothing, for a store address the update does not take
    // or while a run exists.
    static bool StartUpdateApk(const RspVsn& vsn, const std::string& gameCode,
                               AvailableSpace availableSpaceChecker, int maxAgentCount);
    // Null when the root is gone.
    static const DetailInfo* GetDetailInfo();
    static void Shutdown();
    static void ConfirmStartInCarrierNet();
    static void ResumeDownload();
    static void RetryDownload();
    // Hands the verified package to the platform installer; false (logged) without one or on an error.
    static bool InstallApk();
    // The platform opens the address, then "click_jump_store" is reported.
    static void OpenStoreUrl(const std::string& url, const std::string& targetVersion);

    static void AddOnDownloadUpdate(StageworkAction<const DetailInfo&> handler);
    static void RemoveOnDownloadUpdate(const StageworkAction<const DetailInfo&>& handler);
    static void AddOnDownloadCompleted(StageworkAction<bool, int> handler);
    static void RemoveOnDownloadCompleted(const StageworkAction<bool, int>& handler);
    static void AddOnNetworkChangeToCarrier(StageworkAction<> handler);
    static void RemoveOnNetworkChangeToCarrier(const StageworkAction<>& handler);
    static void AddOnConfirmDownloadInCarrier(StageworkAction<int64_t> handler);
    static void RemoveOnConfirmDownloadInCarrier(const StageworkAction<int64_t>& handler);
    static void AddOnConfirmDownload(StageworkAction<int64_t> handler);
    static void RemoveOnConfirmDownload(const StageworkAction<int64_t>& handler);
};

}  // namespace QVFramework::Download
