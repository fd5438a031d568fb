#pragma once
// The static facade of the content update: its settings, the two start-up entry points Setup and
// GetAssetPath over the local-layout component, the preparation of a run from the version record, and the
// scripts' commands and events, forwarded to the update controller on the foundation root. Main thread, but
// for the settings, which any thread reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "download/common/DetailInfo.h"
#include "download/resource/ResourceUpdateEventArgs.h"
#include "frame/foundation/StageworkAction.h"
#include "net/rpc/WNetUtility.h"

namespace QVFramework::Download {
class DownloaderComponent;
class IDownloadAgentHelper;
class ResourceComponent;
}  // namespace QVFramework::Download

namespace QVFramework {

class WDownload {
  public:
    WDownload() = delete;

    // Makes one download agent helper per agent (the resource-manager module asks it once for each).
    using AgentHelperFactory = std::function<std::unique_ptr<Download::IDownloadAgentHelper>()>;
    // The SDK's synchronous call (name, arguments); nothing when it answers nothing.
    using SdkFunction =
        std::function<std::optional<std::string>(const std::string& name, const std::string& args)>;
    using SdkService = std::function<void(const std::string& name, const std::string& args)>;

    // Settings of the download layer. By default a factory of HttpClientDownloadAgentHelper.
    static AgentHelperFactory HttpAgentHelper();
    static void SetHttpAgentHelper(AgentHelperFactory factory);
    // No new download starts while more workers than this run. 32.
    static int MaxWorkerCount();
    static void SetMaxWorkerCount(int count);
    // Whole files only when set. false.
    static bool ForceDisableRangeDownload();
    static void SetForceDisableRangeDownload(bool disable);
    // Read by nothing. false.
    static bool ForceDisableNativeDownload();
    static void SetForceDisableNativeDownload(bool disable);
    // The download notification covers every group, not only the first pack, when set. false.
    static bool DisableSilenceUpdate();
    static void SetDisableSilenceUpdate(bool disable);
    // Seconds a download may make no progress. 15.
    static int ReadTimeout();
    static void SetReadTimeout(int seconds);
    // Bytes kept free beyond the download after the check. 126 MiB.
    static int64_t RedundantSize();
    static void SetRedundantSize(int64_t bytes);
    // GetVersion asks it for "AppVersion"; the scripts set it to the SDK's call.
    static SdkFunction CallSdkFunction();
    static void SetCallSdkFunction(SdkFunction function);
    // Called by nothing.
    static SdkService CallSdkService();
    static void SetCallSdkService(SdkService service);

    // CallSdkFunction("AppVersion", "") when it is set and answers, else the engine's application version.
    // What the SDK call throws passes to the caller.
    static std::string GetVersion();

    // Records both roots (backslashes turned into "/"). When the foundation root exists, takes its
    // ResourceComponent (made on first use) and runs its Setup with the recorded roots and addressRoot as
    // given: `completed` runs inside this call when nothing waits to be promoted, else in a later frame.
    // Without a foundation root nothing more happens and `completed` is never called.
    static void Setup(const std::string& readWritePath, const std::string& readOnlyPath,
                      const std::string& addressRoot, const std::function<void(bool)>& completed);

    // The local file to read a content path (an addressable internal id) from: the component's answer (see
    // ResourceComponent::GetLocalAssetPath). Offset 0. Before Setup the path as given, "\" turned into "/".
    static std::string GetAssetPath(const std::string& path, uint64_t& offset);

    using RspVsn = QV::WNet::Utility::WNetUtility::RspVsn;
    using VersionChecker = std::function<int(const std::string&, const std::string&)>;
    using AvailableSpace = std::function<int64_t(const std::string& readWriteRoot)>;

    // Prepares a run from the version query's record: false when the record has no md5 (reported under
    // "Init") or names the running version; else the controller is set up, Idle, and true. Throws
    // StageworkException before Setup. The text form parses the JSON first: an empty or unreadable text
    // throws std::invalid_argument naming "vsnConfigJson". Content servers given as "http://" are warned
    // about, and dropped when RequireHttps() is set (false when none is left).
    static bool InitDownload(const std::string& vsnConfigJson, const std::string& gameCode,
                             int maxAgentCount = 16, VersionChecker customVersionChecker = {});
    static bool InitDownload(const RspVsn& vsnConfig, const std::string& gameCode, int maxAgentCount = 16,
                             VersionChecker customVersionChecker = {});
    // The package setting "download.requireHttps", installed by InstallDownload. false.
    static bool RequireHttps();
    static void SetRequireHttps(bool require);
    // The last game code given to InitDownload.
    static const std::string& GameCode() { return gameCode_; }
    // The package update's start sets it too.
    static void SetGameCode(std::string gameCode) { gameCode_ = std::move(gameCode); }

    // Forwarded to the controller; nothing without a foundation root.
    static void StartDownload(bool deepCheck);
    static void PauseDownload();
    static void ResumeDownload();
    static void RetryDownload();
    static void StartSilenceUpdate();
    static void ConfirmStartInCarrierNet();
    static void DownloadSingleFile(const std::string& resourceName);
    // The controller's snapshot (the same object each time) and group; null without a root or group.
    static const Download::DetailInfo* GetDetailInfo();
    static const Download::GroupInfo* GetGroupInfo(int group);
    static bool GetPauseState();
    static void SetCheckAvailableSpace(AvailableSpace function);
    // The resource-manager module's agent count, the module made when absent.
    static void SwitchToBackground(int agentCount = 1);
    // Clears CallSdkFunction and CallSdkService, shuts the controller down (both modules go) and releases
    // it, so the next use starts from fresh objects. Without a controller it makes nothing.
    static void Shutdown();
    // The controller, made on the root when absent; null without a root.
    static Download::DownloaderComponent* Controller();

    // The controller's events. Adding makes the controller; removing acts on an existing one only.
    static void AddOnDownloadUpdate(StageworkAction<const Download::DetailInfo&> handler);
    static void RemoveOnDownloadUpdate(const StageworkAction<const Download::DetailInfo&>& handler);
    static void AddOnDownloadCompleted(StageworkAction<bool, int> handler);
    static void RemoveOnDownloadCompleted(const StageworkAction<bool, int>& handler);
    static void AddOnResourceUpdated(
        StageworkAction<const Download::ResourceUpdateSuccessEventArgs&> handler);
    static void RemoveOnResourceUpdated(
        const StageworkAction<const Download::ResourceUpdateSuccessEventArgs&>& handler);
    static void AddOnNetworkChangeToCarrier(StageworkAction<> handler);
    static void RemoveOnNetworkChangeToCarrier(const StageworkAction<>& handler);
    static void AddOnConfirmDownloadInCarrier(StageworkAction<int64_t, bool> handler);
    static void RemoveOnConfirmDownloadInCarrier(const StageworkAction<int64_t, bool>& handler);
    // The resource-manager module's group completions (priority, success). Adding makes the module; either
    // throws StageworkException when it cannot be had. Removing from no module does nothing.
    static void AddOnGroupDownloadCompleted(StageworkAction<int, bool> handler);
    static void RemoveOnGroupDownloadCompleted(const StageworkAction<int, bool>& handler);

    // Display texts, point-decimal: the largest unit of "B", "KB", "MB", "GB", "TB" whose size is below the
    // value, with two decimals ("1.46KB"); a value of at most 1 is the plain number and "B" ("1B").
    static std::string GetReadableSize(int64_t dataSize);
    // The same choice with three decimals, followed by "/S" ("2.000KB/S" for 2,048 bytes a second).
    static std::string GetReadableSpeed(float speed);

    // As recorded by the last Setup; empty before.
    static const std::string& ReadWritePath() { return readWritePath_; }
    static const std::string& ReadOnlyPath() { return readOnlyPath_; }
    static const std::string& AddressRoot() { return addressRoot_; }
    // The component Setup obtained; null before, and once the foundation root dropped it.
    static Download::ResourceComponent* ResourceComponent() { return resourceComponent_; }
    // Called by the component as it goes.
    static void ForgetResourceComponent(const Download::ResourceComponent* component);

  private:
    // Main thread only.
    static inline std::string readWritePath_;
    static inline std::string readOnlyPath_;
    static inline std::string addressRoot_;
    static inline Download::ResourceComponent* resourceComponent_ = nullptr;  // owned by the foundation root
    static inline std::string gameCode_;
};

}  // namespace QVFramework
