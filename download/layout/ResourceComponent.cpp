/*
 * Chooses between the shipped and the downloaded copy of a content file, and moves finished
 * downloads into place. Setup stores the roots, loads the state derived from them, then resumes an
 * interrupted promotion. Path lookups depend on the first-pack flag and the verified table, which
 * OnDownloadStateChanged refreshes together. Promotion works on a pool thread, but its result
 * comes back through threadModule, so Update must keep running for it to finish.
 */
#include "download/layout/ResourceComponent.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/facade/HotUpdateUtils.h"
#include "download/facade/WDownload.h"
#include "download/layout/VerifiedFileTable.h"
#include "download/layout/detail/StagingPromotion.h"
#include "engine/content/Prefs.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace {

// The parts are views into `text`, which must outlive them. "1.4.2" gives "1", "4" and "2"; an
// empty text gives one empty part, so the result is never empty.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// `path` with a leading `from` root replaced by `to`; unchanged when it does not start with that root.
std::string ReplaceLeadingRoot(const std::string& path, const std::string& from, const std::string& to) {
    // The character after the root must be a slash, or the path must end there: root "/data/app"
    // matches "/data/app/x" but not "/data/app2/x".
    if (from.empty() || !path.starts_with(from) || (path.size() > from.size() && path[from.size()] != '/'))
        return path;
    return to + path.substr(from.size());
}

}  // namespace

ResourceComponent::ResourceComponent()
    : threadModule(std::make_shared<EngineThreadModule>()),
      verifiedFiles(std::make_shared<VerifiedFileTable>()) {}

ResourceComponent::~ResourceComponent() {
    WDownload::ForgetResourceComponent(this);
}

void ResourceComponent::Setup(std::string readWrite, std::string readOnly, std::string rootPath,
                              std::function<void(bool)> completed) {
    readOnlyPath = std::move(readOnly);
    readWritePath = std::move(readWrite);
    addressRootPath = std::move(rootPath);
    // Needs readWritePath, so it comes after the roots are stored.
    OnDownloadStateChanged();
    addressRootIsReadOnly = addressRootPath == readOnlyPath;
    QV::HotUpdateUtils::SetVerifiedCheck(
        [table = verifiedFiles](const std::string& path, const FileStamp& stamp, VerifyLevel level) {
            return table->Accepts(path, stamp, level);
        });
    CopyTempDownloadFiles(true, [completed = std::move(completed)](bool result) {
        if (completed) completed(result);
        if (!result) Log::ReportInfo("CopyTempVersionFiles", "Init state copy files failed", false);
    });
}

bool ResourceComponent::CheckAppVersion() {
    try {
        const std::string installed = engine::Prefs::GetString(kFirstPackVersionKey, "");
        if (installed.empty()) return true;
        const std::string application = WDownload::GetVersion();
        const std::vector<std::string_view> app = SplitAtDots(application);
        const std::vector<std::string_view> stored = SplitAtDots(installed);
        // With fewer than two parts there is nothing to compare, so the shipped content is used.
        if (app.size() < 2 || stored.size() < 2) return true;
        // The parts are compared as text, not as numbers. Stored "1.4.0" against application
        // "1.4.9" gives false, so the first pack applies; against "1.5.0" it gives true.
        return !(app[0] == stored[0] && app[1] == stored[1]);
    } catch (...) {
        return true;
    }
}

void ResourceComponent::OnDownloadStateChanged() {
    firstPackUseReadOnly.store(CheckAppVersion(), std::memory_order_relaxed);
    verifiedFiles->Load(readWritePath);
}

std::string ResourceComponent::GetLocalAssetPath(std::string_view internalId, VerifyLevel level) const {
    bool readWrite = false;
    return ResolveAssetPath(internalId, level, readWrite);
}

std::string ResourceComponent::ResolveAssetPath(std::string_view internalId, VerifyLevel level,
                                                bool& readWrite) const {
    readWrite = false;
    std::string id = QVUtility::Path::GetRegularPath(internalId);
    // Answers without touching the disk, and readWrite stays false.
    if (FirstPackUseReadOnly())
        return addressRootIsReadOnly ? id : ReplaceLeadingRoot(id, readWritePath, readOnlyPath);
    // The one existence test of the call; what is found there counts only when the installed list vouches for
    // it.
    const auto trusted = [level](const std::string& readWriteVariant) {
        // The stamp taken here is the one handed to the check, so existence and verification are
        // judged on the same reading of the file.
        const std::optional<FileStamp> stamp = StampOf(readWriteVariant);
        return stamp && QV::HotUpdateUtils::IsVerified(readWriteVariant, *stamp, level);
    };
    if (addressRootIsReadOnly) {
        // The id arrives in its shipped form here, so the downloaded form has to be built before
        // it can be tested. With roots "/ro" and "/rw", "/ro/a.bin" is looked up as "/rw/a.bin",
        // and the id itself is the fallback.
        std::string readWriteVariant = ReplaceLeadingRoot(id, readOnlyPath, readWritePath);
        if (!trusted(readWriteVariant)) return id;
        readWrite = true;
        return readWriteVariant;
    }
    // The shipped form is made only when it is the answer: once the first pack applies, most calls take the
    // trusted read-write copy.
    if (!trusted(id)) return ReplaceLeadingRoot(id, readWritePath, readOnlyPath);
    readWrite = true;
    return id;
}

void ResourceComponent::CopyTempDownloadFiles(bool checkCacheFlag, std::function<void(bool)> onCompleted) {
    const std::string staging =
        QVUtility::Path::GetRegularPath(readWritePath + "/" + std::string(kStagingFolderName));
    std::error_code ec;
    // An empty root is ruled out first, since the staging path would then lie directly below "/".
    // symlink_status does not follow links, so even a dangling link counts as staged.
    const bool staged = !readWritePath.empty() && std::filesystem::symlink_status(staging, ec).type() !=
                                                      std::filesystem::file_type::not_found;
    const bool underWay = engine::Prefs::GetInt(kCopyTempFilesKey, 0) != 0;
    if (!staged && underWay) {
        // A promotion ended after removing the folder, before its flag was cleared: it is complete, and a
        // later download's staging folder must not pass for an unfinished promotion.
        engine::Prefs::SetInt(kCopyTempFilesKey, 0);
        engine::Prefs::Save();
    }
    // A staged folder with the flag at 0 is left alone when checkCacheFlag is set, as in Setup; a
    // call with checkCacheFlag false promotes it.
    if (!staged || (checkCacheFlag && !underWay)) {
        if (onCompleted) onCompleted(true);
        return;
    }
    // Saved before the job is started: if the process ends midway, the next Setup finds 1 and
    // carries on with the promotion.
    engine::Prefs::SetInt(kCopyTempFilesKey, 1);
    engine::Prefs::Save();
    // On the pool thread the job works only with the root and queue passed to it; `this` is merely
    // carried along for the function queued to the main thread.
    ThreadedRunner::RunShortLiving<std::string, std::shared_ptr<EngineThreadModule>,
                                   std::function<void(bool)>>(
        [this](std::string& root, std::shared_ptr<EngineThreadModule>& queue,
               std::function<void(bool)>& done) {
            const bool result = detail::PromoteStagedFiles(root, kStagingFolderName);
            // Runs only in this component's own drain, so the component is alive when it does.
            queue->RunOnMainThread([this, result, done = std::move(done)] {
                // After a failure the flag stays 1, so a later Setup tries again. After a success
                // the state is reloaded before `done` runs, so its lookups already see the
                // promoted files.
                if (result) {
                    engine::Prefs::SetInt(kCopyTempFilesKey, 0);
                    engine::Prefs::Save();
                    OnDownloadStateChanged();
                }
                if (done) done(result);
            });
        },
        readWritePath, threadModule, std::move(onCompleted));
}

bool ResourceComponent::CopyTempVersionFiles(std::string_view cacheFolderName) const {
    // Only moves files: the flag is not touched and the verified table is not reloaded.
    return detail::PromoteStagedFiles(readWritePath, cacheFolderName);
}

void ResourceComponent::RefreshResourceInfos(std::string_view oldVersion, std::string_view newVersion) {
    for (auto& [path, info] : resourceInfos) {
        if (info.GetResourceName().Priority() <= 2 && (info.NeedUpdate() || info.MarkDelete) && info.Ready())
            info.UpdateResourcePath({}, newVersion, readWritePath, readOnlyPath);
    }
    // An empty old version would make the path below name the read-write root itself, and an equal
    // one would delete the folder of the current version. The records above are updated in either
    // case.
    if (oldVersion.empty() || oldVersion == newVersion || readWritePath.empty()) return;
    // The version comes from the server: it names a folder only as one plain step below the root.
    if (!IsVersionFolderName(oldVersion)) {
        Log::ReportInfo("RefreshResourceInfos", QVUtility::Format("Unsafe version folder '{0}'", oldVersion),
                        true);
        return;
    }
    const std::filesystem::path folder = readWritePath + "/" + std::string(oldVersion);
    std::error_code ec;
    if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::not_found) return;
    // Reports failure through `ec` instead of throwing, and removes a symbolic link itself rather
    // than its target.
    std::filesystem::remove_all(folder, ec);
    if (ec) Log::ReportInfo("RefreshResourceInfos", ec.message(), true);
}

void ResourceComponent::Update(float elapseSeconds, float realElapseSeconds) {
    // Functions queued by promotion jobs run in here, including the callers' completion callbacks.
    threadModule->Update(elapseSeconds, realElapseSeconds);
}

void ResourceComponent::Shutdown() {
    // The roots, the verified table and the queue stay as they are.
    resourceInfos.clear();
}

}  // namespace QVFramework::Download
