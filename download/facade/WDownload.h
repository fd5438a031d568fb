#pragma once
// The static facade of the content update. So far: its settings, the application version it compares
// against, and the two start-up entry points, Setup and GetAssetPath, over the local-layout component.
// Main thread, but for the settings, which any thread reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace QVFramework::Download {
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
};

}  // namespace QVFramework
