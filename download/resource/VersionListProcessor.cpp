/*
 * Decides by MD5 whether the local version list has to be fetched, and fetches it with checks and
 * retries. UpdateVersionList stores the expected values and QueueDownload hands the transfer to
 * the resource manager's worker. The manager's events return to the two download handlers, which
 * ignore downloads that carry another owner's Tag. A rejected file and a failed transfer both go
 * to Fail, which queues another attempt or gives up. The final outcome passes through Post to the
 * main thread, where the success or failure handler runs. SetDownloadManager must come first, or
 * UpdateVersionList throws.
 */
#include "download/resource/VersionListProcessor.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "download/common/Log.h"
#include "download/common/UrlParts.h"
#include "download/resource/ResourceManager.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace {

constexpr std::string_view kReportName = "VersionListProcessor";

std::string JoinRemote(const std::string& prefix, const std::string& name) {
    return QVUtility::Path::GetRemotePath(prefix + "/" + name);
}

}  // namespace

UpdateVersionListCallbacks::UpdateVersionListCallbacks(SuccessCallback success, FailureCallback failure)
    : success_(std::move(success)), failure_(std::move(failure)) {
    // Tests the member, because the parameter has been moved from by now. An empty failure
    // callback is accepted.
    if (!success_) throw StageworkException("Update version list success callback is invalid.");
}

// alive_ expires together with the processor, which is how Post recognises a call that comes too
// late.
VersionListProcessor::VersionListProcessor(ResourceManager& resourceManager)
    : resourceManager(resourceManager), alive_(std::make_shared<VersionListProcessor*>(this)) {}

VersionListProcessor::~VersionListProcessor() {
    Shutdown();
}

void VersionListProcessor::SetDownloadManager(IDownloadManager* manager) {
    if (manager == nullptr) throw StageworkException("Download manager is invalid.");
    if (downloadManager == manager) return;
    // Takes the handlers off the old manager before the new one is stored. Unlike the download
    // events, VersionListUpdateSuccess and VersionListUpdateFailure stay set.
    Shutdown();
    downloadManager = manager;
    downloadManager->AddDownloadSuccess({this, &VersionListProcessor::OnDownloadSuccess});
    downloadManager->AddDownloadFailure({this, &VersionListProcessor::OnDownloadFailure});
}

void VersionListProcessor::Shutdown() {
    if (downloadManager == nullptr) return;
    // The manager raises its events under its own lock: once these return, no handler of ours runs.
    downloadManager->RemoveDownloadSuccess({this, &VersionListProcessor::OnDownloadSuccess});
    downloadManager->RemoveDownloadFailure({this, &VersionListProcessor::OnDownloadFailure});
    downloadManager = nullptr;
}

std::string VersionListProcessor::LocalPath() const {
    return QVUtility::Path::GetRegularPath(resourceManager.ReadWritePath() + "/" +
                                           std::string(kLocalFileName));
}

// Only an empty read-write path throws. A missing, unreadable or differing file gives NeedUpdate,
// so a doubtful copy leads to a download. The MD5 strings are compared exactly, letter case
// included.
CheckVersionListResult VersionListProcessor::CheckVersionList(
    const std::string& latestInternalResourceVersion, const std::string& versionMd5) const {
    (void)latestInternalResourceVersion;  // the version takes no part in the decision
    if (resourceManager.ReadWritePath().empty()) throw StageworkException("Read-write path is invalid.");
    const std::string path = LocalPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return CheckVersionListResult::NeedUpdate;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return CheckVersionListResult::NeedUpdate;
        if (QVUtility::MD5Hash(in) != versionMd5) {
            Log::ReportInfo(kReportName, "Need update because of md5 different", false);
            return CheckVersionListResult::NeedUpdate;
        }
    } catch (const std::exception&) {
        return CheckVersionListResult::NeedUpdate;
    }
    return CheckVersionListResult::Updated;
}

void VersionListProcessor::UpdateVersionList(const std::string& vsn, int versionLength,
                                             const std::string& versionMd5, int compressedLength,
                                             const std::string& compressedMd5, EngineThreadModule& module) {
    if (downloadManager == nullptr) throw StageworkException("You must set download manager first.");
    // Each call starts with a full set of retries and, below, from the current prefix rather than
    // from the server where an earlier download ended.
    retryCount = 0;
    versionListLength = versionLength;
    versionListMd5 = versionMd5;
    versionListCompressedLength = compressedLength;
    versionListCompressedMd5 = compressedMd5;
    threadModule = &module;
    cachedVsn = vsn;
    Log::ReportInfo(kReportName, "Start download remote version file", false);
    // All the expected values are stored before the download is queued, since the handlers on the
    // worker read them.
    currentCdn = resourceManager.UpdatePrefixUri();
    QueueDownload(currentCdn);
}

void VersionListProcessor::QueueDownload(const std::string& cdn) {
    // The remote name is the list's MD5: a name from server data, so it must be one plain step.
    const std::string uri = JoinRemote(cdn, versionListCompressedMd5);
    const std::string path = LocalPath();
    IDownloadManager* manager = downloadManager;
    EngineThreadModule* module = threadModule;
    const Tag tag{this};
    // The action captures copies, not the processor's members, so running it never reads the
    // processor. The tag's pointer is only compared in Owns, not followed.
    resourceManager.QueueThreadSyncAction([manager, module, path, uri, tag] {
        manager->AddDownload(path, uri, std::string(), 0, std::any(tag), module);
    });
}

bool VersionListProcessor::Owns(const std::any& userData) const {
    // The pointer form of any_cast gives null for user data of another type, such as a
    // SpeedCheckInfo, instead of throwing.
    const Tag* tag = std::any_cast<Tag>(&userData);
    return tag != nullptr && tag->owner == this;
}

// Checks the file against the compressed length and MD5, while CheckVersionList compares the same
// path with versionMd5. A code of 0 after the try block means the file passed.
void VersionListProcessor::OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e) {
    (void)sender;
    if (!Owns(e.UserData())) return;
    const std::string& path = e.DownloadPath();
    std::string failure;
    int code = 0;
    try {
        // Opened at its end, so tellg gives the size; the stream is moved back to the start before
        // hashing.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) throw std::runtime_error("The downloaded file can not be opened.");
        const int64_t length = static_cast<int64_t>(in.tellg());
        // An expected length of 0 turns the comparison off, but an empty file is still refused.
        // With 500 expected, 480 bytes give 5001; with 0 expected, the same 480 bytes go on to the
        // MD5 check.
        if (length == 0 || (versionListCompressedLength != 0 && length != versionListCompressedLength)) {
            code = 5001;
            failure = QVUtility::Format(
                "Latest version list compressed length error, need '{0}', downloaded '{1}'.",
                versionListCompressedLength, length);
            if (length == 0)
                engine::Log::Info(QVUtility::Format("DownloadPath {0};DownloadUri {1};CurrentLength {2}",
                                                    path, e.DownloadUri(), e.CurrentLength()));
        } else {
            in.seekg(0);
            const std::string md5 = QVUtility::MD5Hash(in);
            if (md5 != versionListCompressedMd5) {
                code = 5002;
                failure = QVUtility::Format(
                    "Latest version list compressed hash code error, need '{0}', downloaded '{1}'.",
                    versionListCompressedMd5, md5);
            }
        }
    } catch (const std::exception& ex) {
        // Covers a file that cannot be opened as well as errors thrown while reading or hashing.
        code = 5000;
        failure =
            QVUtility::Format("Update latest version list '{0}' with error message '{1}'.", path, ex.what());
    }
    if (code != 0) {
        Log::Error(failure);
        // The stream was closed when the try block ended, so Fail can delete the file or have it
        // downloaded again.
        Fail(path, e.DownloadUri(), failure, code);
        return;
    }
    Log::ReportInfo(kReportName, "Update version list success", false);
    const std::string uri = e.DownloadUri();
    // The path and URI are captured by value because the event arguments belong to the worker's
    // call, and this runs later.
    Post([path, uri](VersionListProcessor& self) {
        const SuccessHandler handler = self.VersionListUpdateSuccess;  // it may drop the processor
        if (handler) handler(path, uri);
    });
}

void VersionListProcessor::OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e) {
    (void)sender;
    if (!Owns(e.UserData())) return;
    Fail(e.DownloadPath(), e.DownloadUri(), e.ErrorMessage(), e.ErrorCode());
}

void VersionListProcessor::Fail(const std::string& downloadPath, const std::string& downloadUri,
                                const std::string& message, int code) {
    // Reported for every failed attempt, before the counter moves, so three failures in a row show
    // the counts 0, 1 and 2.
    Log::ReportResourceFailed(
        QVUtility::Format("Resource Name: VersionListFile Url:{0} Error:{1} RetryCount{2}", downloadUri,
                          message, retryCount),
        UrlParts::Parse(downloadUri).host);
    // With MaxRetryCount 2, the first and second failures queue another attempt and the third
    // falls through to the end.
    if (retryCount < MaxRetryCount) {
        ++retryCount;
        // Other codes, including 5000 to 5002 from the file checks, try the same server again.
        if (code == 1001) currentCdn = resourceManager.GetNextCdn(currentCdn);
        QueueDownload(currentCdn);
        return;
    }
    std::error_code error;
    // Removes what the last attempt left, so no rejected file stays at the path CheckVersionList
    // reads. A failed removal is ignored.
    std::filesystem::remove(downloadPath, error);
    Post([downloadUri, message, code](VersionListProcessor& self) {
        const FailureHandler handler = self.VersionListUpdateFailure;  // it may drop the processor
        if (handler) handler(downloadUri, message, code);
    });
}

void VersionListProcessor::Post(std::function<void(VersionListProcessor&)> call) {
    // Without a module there is no queue to post to, so the call is dropped.
    if (threadModule == nullptr) return;
    std::weak_ptr<VersionListProcessor*> alive = alive_;
    threadModule->RunOnMainThread([alive, call = std::move(call)] {
        // The processor is dropped on the main thread only, so it cannot go while this runs.
        if (const auto self = alive.lock()) call(**self);
    });
}

}  // namespace QVFramework::Download
