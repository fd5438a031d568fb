#pragma once
// The local content layout: the read-only root (shipped content), the read-write root (downloaded content)
// and the address root; whether the installed first pack applies to this application version; which root a
// content file is read from; and the promotion of the staging folder "DownloadCache" into the read-write
// root. A Stagework component, made by the first WDownload::Setup. Main thread, but for CopyTempVersionFiles.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "download/common/FileStamp.h"
#include "download/common/ResourceInfo.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/IStageworkComponent.h"

namespace QVFramework::Download {

class VerifiedFileTable;

class ResourceComponent : public IStageworkComponent {
  public:
    // Shared with the resource-manager module.
    static constexpr std::string_view kStagingFolderName = "DownloadCache";
    static constexpr std::string_view kFirstPackVersionKey = "WDownloadFirstPackVersion";
    static constexpr std::string_view kCopyTempFilesKey = "WDownloadCopyTempFiles";

    ResourceComponent();
    ~ResourceComponent() override;
    ResourceComponent(const ResourceComponent&) = delete;
    ResourceComponent& operator=(const ResourceComponent&) = delete;

    const std::string& ReadOnlyPath() const { return readOnlyPath; }
    const std::string& ReadWritePath() const { return readWritePath; }
    const std::string& AddressRootPath() const { return addressRootPath; }
    // True while every file is read from the shipped content.
    bool FirstPackUseReadOnly() const { return firstPackUseReadOnly.load(std::memory_order_relaxed); }

    // Records the roots as given, decides whether the installed first pack applies, loads the table of
    // trusted read-write files and installs it as HotUpdateUtils' verified check, and finishes a promotion an
    // earlier run left unfinished. `completed` runs inside this call when nothing is to be promoted,
    // otherwise on the main thread in a later frame with the outcome (a failure also reported as the
    // information "Init state copy files failed" under "CopyTempVersionFiles").
    void Setup(std::string readWrite, std::string readOnly, std::string rootPath,
               std::function<void(bool)> completed);

    // True: use the shipped content. The installed first pack applies (false) when the stored
    // "WDownloadFirstPackVersion" and the application version (WDownload::GetVersion) agree in their first
    // two dot-separated parts. Never throws: any fault means true.
    static bool CheckAppVersion();
    // Evaluates CheckAppVersion again and reloads the table of trusted read-write files.
    void OnDownloadStateChanged();

    // The local file to read an internal id from ("\" turned into "/"): while the first pack does not apply,
    // its read-only form; otherwise its read-write form when that file is trusted at `level` (see
    // VerifiedFileTable), else its read-only form. Only a leading root is replaced by the other.
    std::string GetLocalAssetPath(std::string_view internalId, VerifyLevel level = VerifyLevel::Listed) const;
    std::string GetAssetPath(std::string_view internalId) const { return GetLocalAssetPath(internalId); }
    // The same, and whether the answer is the trusted read-write copy.
    std::string ResolveAssetPath(std::string_view internalId, VerifyLevel level, bool& readWrite) const;

    // Promotes the staging folder on the shared pool. Skipped (onCompleted(true) at once) when there is no
    // staging folder, or when checkCacheFlag is set and "WDownloadCopyTempFiles" says no promotion was under
    // way. Otherwise the flag is 1 until all files moved; then it is 0 and OnDownloadStateChanged runs.
    // onCompleted(result) runs exactly once, on the main thread.
    void CopyTempDownloadFiles(bool checkCacheFlag, std::function<void(bool)> onCompleted);
    // The blocking body: moves what is staged below read-write root + "/" + cacheFolderName. Any thread.
    bool CopyTempVersionFiles(std::string_view cacheFolderName) const;

    // Updates the paths of the first-pack records to the new version, then deletes the old version's folder
    // below the read-write root. A version that is no plain folder name deletes nothing: it is reported as
    // the error "Unsafe version folder '{0}'" under "RefreshResourceInfos".
    void RefreshResourceInfos(std::string_view oldVersion, std::string_view newVersion);
    bool ValidHotUpdateState() const { return true; }

    // The trusted read-write files; the updater adds each file that passed its checks.
    VerifiedFileTable& VerifiedFiles() { return *verifiedFiles; }
    EngineThreadModule& ThreadModule() { return *threadModule; }

    // Drains the component's own queue.
    void Update(float elapseSeconds, float realElapseSeconds) override;
    // Clears resourceInfos.
    void Shutdown() override;

  private:
    // Pool jobs hold it, so that a job ending after the component is gone queues into a queue nobody
    // drains instead of a freed one.
    std::shared_ptr<EngineThreadModule> threadModule;
    std::map<std::string, ResourceInfo> resourceInfos;  // by resource path; filled by nothing yet
    std::string readOnlyPath;
    std::string readWritePath;
    std::string addressRootPath;
    bool addressRootIsReadOnly = false;
    std::atomic<bool> firstPackUseReadOnly{true};
    // Shared with the verified check installed in HotUpdateUtils, which may outlive the component.
    std::shared_ptr<VerifiedFileTable> verifiedFiles;
};

}  // namespace QVFramework::Download
