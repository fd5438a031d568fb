/*
 * Brings one application package into the cache folder and reports how that went. UpdateApk sends
 * a HEAD request; the length and MD5 in its answer name the cached file, which is either verified
 * as it stands or prepared for download. Update then hands slices, or the whole file, to the
 * download manager, whose events lead to VerifyDownloaded or HandleFailure. Entry points take
 * Hold() because curl, main and worker threads meet here, and work queued for later holds only a
 * weak reference to the updater. A new update starts paused, so fetching waits for
 * SetPaused(false) or RetryDownload.
 */
#include "download/apk/ApkResourceUpdater.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "download/common/ErrorCode.h"
#include "download/common/Log.h"
#include "download/common/ResourceName.h"
#include "download/common/UrlParts.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/UpdateInfo.h"
#include "download/native/INativeDownloadService.h"
#include "download/native/NativeDownloadService.h"
#include "engine/content/Application.h"
#include "engine/native/Internet.h"
#include "engine/web/Curl.h"
#include "engine/web/CurlWorker.h"
#include "engine/web/HttpHead.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace fs = std::filesystem;

namespace {

// Completion code when the HEAD request got no answer or a status outside 200 to 299.
constexpr int kHeadFailed = 1000;
// Used when a task has received more bytes than the package has. HandleFailure does not exclude it
// from automatic retries.
constexpr int kLengthExceeded = 5000;
// The HTTP status for a range the server will not serve; it switches this updater to whole-file
// downloads.
constexpr int kRangeNotSatisfiable = 416;

// UTC clock ticks of 100 ns.
int64_t NowTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // One second is 10,000,000 ticks. Only differences between two readings are used, so the
    // clock's epoch does not matter.
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The one slot through which the stored package's check hands its outcome to the worker.
struct ApkResourceUpdater::Pending {
    // The checking thread writes the slot and Update empties it. It is shared-owned, so a check
    // that outlives the updater still has somewhere to write.
    std::mutex mutex;
    std::function<void()> action;  // guarded by mutex
};

// The three handlers are kept as members because Shutdown must pass the same ones to unsubscribe
// that SetDownloadManager passed to subscribe.
ApkResourceUpdater::ApkResourceUpdater(Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      androidDownloadService_(NativeDownloadService::Create(NativeDownloadService::CurrentThreadId())),
      persistentDataPath_(engine::Application::PersistentDataPath()),
      pending_(std::make_shared<Pending>()),
      updateHandler_(this, &ApkResourceUpdater::OnDownloadUpdate),
      successHandler_(this, &ApkResourceUpdater::OnDownloadSuccess),
      failureHandler_(this, &ApkResourceUpdater::OnDownloadFailure) {}

ApkResourceUpdater::~ApkResourceUpdater() {
    Shutdown();
}

// The manager is kept as a plain pointer and used again in Shutdown, so it has to live until
// Shutdown has run.
void ApkResourceUpdater::SetDownloadManager(DownloadManager* downloadManager) {
    if (downloadManager == nullptr) throw StageworkException("Download manager is invalid.");
    auto hold = Hold();
    downloadManager_ = downloadManager;
    downloadManager->AddDownloadUpdate(updateHandler_);
    downloadManager->AddDownloadSuccess(successHandler_);
    downloadManager->AddDownloadFailure(failureHandler_);
}

// RunDownload sets the path, since the file name depends on the digest from the HEAD answer. The
// copy is made while the lock is held.
std::string ApkResourceUpdater::ResourcePath() const {
    auto hold = Hold();
    return resourcePath_;
}

void ApkResourceUpdater::UpdateApk(const std::string& version, const std::string& url,
                                   SpaceChecker spaceChecker) {
    auto hold = Hold();
    if (shutdown_) return;
    // Update adds no tasks while this is set, which leaves time for the confirm callback to be
    // answered.
    paused_ = true;
    actualStartDownload_ = false;
    apkVersion_ = version;
    remoteResourcePath_ = url;
    requestFailed_ = false;
    spaceChecker_ = std::move(spaceChecker);
    ReportStart();
    // The worker is made on first use and kept, so a retry after a failed HEAD request reuses it.
    if (!headWorker_) {
        headWorker_ = std::make_shared<engine::CurlWorker>("WDownloadApkHead", [](std::function<void()> end) {
            if (end) end();
        });
    }
    // The answer comes on the curl thread; the updater takes it on the main thread, if it is still there.
    std::weak_ptr<ApkResourceUpdater*> alive = alive_;
    EngineThreadModule* queue = &mainThread_;
    // The weak reference is tested twice: on the curl thread before the queue, a member of the
    // updater, is touched, and again on the main thread, because the updater may go away while the
    // answer waits in the queue.
    const auto id = headWorker_->Add(std::make_unique<engine::HttpHead>(
        url, HeadTimeoutMs, [alive, queue](engine::HttpHead::Result result) {
            const std::shared_ptr<ApkResourceUpdater*> self = alive.lock();
            if (!self) return;
            queue->RunOnMainThread([alive, result = std::move(result)] {
                if (const std::shared_ptr<ApkResourceUpdater*> updater = alive.lock())
                    (*updater)->OnHeadAnswer(result.answered, result.answer);
            });
        }));
    // An id of 0 is handled like a request without an answer, so the caller still hears of a
    // failure. This runs inside Hold(), which OnHeadAnswer takes again, so the lock must allow
    // nesting on one thread.
    if (id == 0) OnHeadAnswer(false, engine::HttpAnswer());
}

void ApkResourceUpdater::OnHeadAnswer(bool answered, const engine::HttpAnswer& answer) {
    auto hold = Hold();
    if (shutdown_) return;
    if (!answered || answer.status < 200 || answer.status > 299) {
        // RetryDownload reads this flag to send the HEAD request again, as there is no length or
        // digest yet to download with.
        requestFailed_ = true;
        Complete(ApkDownloadState::Failed, kHeadFailed);
        ReportEnd("apk_download_fail", ApkDownloadState::Failed, kHeadFailed);
        return;
    }
    requestFailed_ = false;
    // Bounded: a length that is not plain decimal within int32, or a digest that is not 16 bytes, counts as
    // missing.
    const std::string* lengthText = answer.Header("Content-Length");
    const std::string* md5Text = answer.Header("Content-MD5");
    const std::optional<int32_t> length =
        lengthText != nullptr ? ApkPackage::ParseContentLength(*lengthText) : std::nullopt;
    const std::optional<ApkPackage::Digest> digest =
        md5Text != nullptr ? ApkPackage::ParseContentMd5(*md5Text) : std::nullopt;
    // Both values are required: the length sizes the slices and the space check, and the digest
    // names the file and proves its content.
    if (!length || !digest) {
        Complete(ApkDownloadState::InvalidLengthOrMd5, ErrorCode::FileVerificationFailed);
        // With code 0 the report carries the state's number as its error type, while Complete
        // above passes on the verification error.
        ReportEnd("apk_download_fail", ApkDownloadState::InvalidLengthOrMd5, 0);
        return;
    }
    serverAddress_.clear();
    RunDownload(*digest, *length, spaceChecker_);
}

void ApkResourceUpdater::RunDownload(const ApkPackage::Digest& md5, int32_t length,
                                     const SpaceChecker& spaceChecker) {
    const std::string folder = (fs::path(persistentDataPath_) / CacheFolder).string();
    // The folder may not exist yet, since PrepareUpdate creates it later, so the checker must cope
    // with a missing path. Without a checker the test is skipped.
    if (spaceChecker && spaceChecker(folder) < length) {
        Complete(ApkDownloadState::Failed, ErrorCode::StorageNotEnough);
        ReportEnd("apk_download_fail", ApkDownloadState::Failed, ErrorCode::StorageNotEnough);
        return;
    }
    const std::string hex = ApkPackage::Hex(md5);
    // Packages with another digest are dropped before the new path is set; files carrying this
    // digest stay, so an unfinished download can go on.
    PureCacheFiles(folder, hex);
    digest_ = md5;
    md5_ = ApkPackage::Base64(md5);
    resourcePath_ = (fs::path(folder) / ApkPackage::FileName(md5)).string();
    // Slices are cut by PrepareUpdate, from the trailer an earlier run may have left.
    updateInfo_ = std::make_shared<UpdateInfo>(Download::ResourceName(std::string(ResourceName), 0), length,
                                               md5_, length, md5_, resourcePath_, true);
    std::error_code error;
    // An error while looking counts as a missing file. The -1 tells PrepareUpdate to work out the
    // remaining size itself.
    if (!fs::exists(resourcePath_, error)) {
        PrepareUpdate(-1);
        return;
    }
    if (callbacks_.setState) callbacks_.setState(ApkDownloadState::VerifyApk);
    // Hashing a whole package takes time, so it runs apart from the caller. The task gets its own
    // path, digest and length and never touches the updater; it leaves an action in the slot,
    // which Update runs under Hold().
    ThreadedRunner::RunShortLiving(
        [pending = pending_, alive = std::weak_ptr<ApkResourceUpdater*>(alive_)](
            std::string& path, ApkPackage::Digest& expected, int32_t& size) {
            // A package that cannot be opened or read counts as a wrong one.
            const std::optional<ApkPackage::Digest> actual = ApkPackage::FileDigest(path);
            std::function<void()> action;
            if (actual == expected) {
                action = [alive] {
                    if (const auto self = alive.lock()) {
                        (*self)->Complete(ApkDownloadState::Success, 0);
                        (*self)->ReportEnd("apk_download_success", ApkDownloadState::Success, 0);
                    }
                };
            } else {
                // The wrong package is removed before a new download is prepared, so a later run
                // does not find it under the right name.
                std::error_code removeError;
                fs::remove(path, removeError);
                // Nothing of the stored file is kept, so the full length is passed as the size to
                // download.
                action = [alive, size] {
                    if (const auto self = alive.lock()) {
                        if ((*self)->callbacks_.setState)
                            (*self)->callbacks_.setState(ApkDownloadState::Update);
                        (*self)->PrepareUpdate(size);
                    }
                };
            }
            std::lock_guard lock(pending->mutex);
            // The slot holds one action: a second outcome stored before Update runs replaces the
            // first.
            pending->action = std::move(action);
        },
        resourcePath_, md5, length);
}

void ApkResourceUpdater::PureCacheFiles(const std::string& folder, const std::string& hex) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    // Errors never throw here. One that is met while advancing ends the loop, and whatever was not
    // reached stays for a later run.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Only regular files directly inside; links and folders stay, and nothing is followed.
        const fs::file_status status = it->symlink_status(error);
        if (error || !fs::is_regular_file(status)) continue;
        // The digest is looked for anywhere in the path, so both the finished "<hex>.apk" and the
        // partial "<hex>.apk.download" are kept.
        if (it->path().string().find(hex) != std::string::npos) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

void ApkResourceUpdater::PrepareUpdate(int64_t needDownloadSize) {
    // Has to come before RecordedLength is read, because the slices are what tells how much an
    // earlier run already fetched.
    updateInfo_->TrySliceFileRange();
    std::error_code error;
    fs::create_directories(fs::path(resourcePath_).parent_path(), error);
    androidDownloadService_->StartDownload();
    const int64_t recorded = updateInfo_->RecordedLength();
    const int32_t length = updateInfo_->CompressedLength();
    // The recorder starts from the bytes already stored, so progress goes on from there and not
    // from zero.
    downloadRecorder_.Reset(1, length);
    downloadRecorder_.RecordDeltaLength(recorded);
    downloadRecorder_.RecordSuccessDeltaLength(recorded);
    if (needDownloadSize < 0) {
        // With a length of 1000 and 400 bytes recorded, 600 remain to be confirmed and reported.
        needDownloadSize = length - recorded;
        downloadTotalSize_ = needDownloadSize;
    }
    const bool carrier = engine::Internet::Reachability() == engine::InternetReachability::CarrierData;
    if (callbacks_.confirm) {
        // The scripts hear it on the main thread, also when the stored package's check led here.
        mainThread_.RunOnMainThread(
            [alive = std::weak_ptr<ApkResourceUpdater*>(alive_), carrier, needDownloadSize] {
                if (const auto self = alive.lock(); self && (*self)->callbacks_.confirm)
                    (*self)->callbacks_.confirm(carrier, needDownloadSize);
            });
    }
}

// Pausing stops new tasks from being added; tasks already given to the manager are not cancelled
// here. The message sent on pausing shows the current progress with a speed of 0.
void ApkResourceUpdater::SetPaused(bool paused) {
    auto hold = Hold();
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused) {
        androidDownloadService_->SendShowMessageEngineThread(downloadRecorder_.CurrentLength(),
                                                             downloadRecorder_.TotalLength(), 0);
    } else if (!actualStartDownload_) {
        // Only the first release from pause sets the start time, so later pauses count towards the
        // total time in the end report.
        actualStartDownload_ = true;
        startUpdateTime_ = NowTicks();
    }
}

void ApkResourceUpdater::RetryDownload() {
    auto hold = Hold();
    if (shutdown_) return;
    if (requestFailed_) {
        // The arguments are this object's own fields, and UpdateApk takes the first two by
        // reference. Clearing those fields there before assigning them would lose the values.
        UpdateApk(apkVersion_, remoteResourcePath_, spaceChecker_);
        return;
    }
    waitingRetry_ = false;
    failureFlag_ = false;
    // The retry is only requested here. UpdateTasks prepares it on the next Update, which can get
    // that far because the two flags above are cleared.
    pendingRetryAction_ = true;
    paused_ = false;
}

void ApkResourceUpdater::Update(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    auto hold = Hold();
    if (shutdown_) return;
    std::function<void()> action;
    {
        std::lock_guard lock(pending_->mutex);
        // The action is taken out under the slot's lock but run after it is released, so a
        // checking thread is not held up by callbacks and file work.
        action.swap(pending_->action);
    }
    // Runs before the pause test: a new update is still paused when the stored package's check
    // ends, and its outcome must be heard all the same.
    if (action) action();
    if (waitingRetry_ || paused_) return;
    httpThreadModule_.Update(0, 0);
    UpdateTasks(realElapseSeconds);
}

// Runs what was queued for the main thread: HEAD answers and the confirm and failure callbacks. It
// takes no Hold() itself, so those two callbacks run without the lock.
void ApkResourceUpdater::DrainMainThread() {
    mainThread_.Update(0, 0);
}

void ApkResourceUpdater::UpdateTasks(float realElapseSeconds) {
    if (failureFlag_ || !updateInfo_ || downloadManager_ == nullptr) return;
    updateTimeEscaped_ += realElapseSeconds;
    const bool sliced = !rangeDownloadDisabled_ && updateInfo_->GetDownloadInfo() != nullptr;
    // Progress messages are sent at most once per UpdateTimeInterval, and here only for sliced
    // downloads.
    if (sliced && updateTimeEscaped_ > UpdateTimeInterval) {
        updateTimeEscaped_ = 0;
        androidDownloadService_->SendShowMessage(downloadRecorder_.SuccessLength(),
                                                 downloadRecorder_.TotalLength(),
                                                 static_cast<int64_t>(downloadManager_->CurrentSpeed()));
    }
    // The exchange clears the request as it is read, so one retry is prepared once. It must happen
    // before tasks are added, because it cuts the slices anew.
    if (pendingRetryAction_.exchange(false)) PrepareRetry();
    if (!updateInfo_) return;
    // Tasks already waiting will take agents first: with 3 free and 1 waiting, 2 slices may be
    // added in this round.
    int free = downloadManager_->FreeAgentCount() - downloadManager_->WaitingTaskCount();
    if (free < 1) return;
    RangeDownloadInfo* ranges = rangeDownloadDisabled_ ? nullptr : updateInfo_->GetDownloadInfo();
    if (ranges == nullptr) {
        // The flag keeps the whole file down to one task at a time; without it each Update would
        // add another.
        if (updateInfo_->Downloading()) return;
        updateInfo_->SetDownloading(true);
        auto whole = std::make_shared<DownloadInfo>();
        whole->SetTotalLength(updateInfo_->CompressedLength());
        downloadManager_->AddDownload(resourcePath_, remoteResourcePath_, "", 0, std::any(updateInfo_),
                                      &httpThreadModule_, std::move(whole));
        return;
    }
    for (const std::shared_ptr<DownloadInfo>& slice : ranges->DownloadInfos) {
        if (free < 1) break;
        const DownloadInfo::State state = slice->DownloadSate();
        // Slices in progress or finished are passed over. One marked Failed is picked up again
        // here, which is how an automatic retry of a slice comes about.
        if (state != DownloadInfo::State::None && state != DownloadInfo::State::Failed) continue;
        slice->SetDownloadSate(DownloadInfo::State::Downloading);
        downloadManager_->AddDownload(resourcePath_, remoteResourcePath_, "", 0, std::any(updateInfo_),
                                      &httpThreadModule_, slice);
        --free;
    }
}

void ApkResourceUpdater::PrepareRetry() {
    const int32_t length = updateInfo_->CompressedLength();
    // Without ranges nothing stored can be continued, so progress starts again from zero.
    if (rangeDownloadDisabled_) {
        downloadRecorder_.Reset(1, length);
        downloadRecorder_.RecordDeltaLength(0);
    } else {
        // The slices are let go and cut again from what is stored, and the recorder then restarts
        // from that recorded length, as in PrepareUpdate.
        updateInfo_->Release(true);
        updateInfo_->TrySliceFileRange();
        const int64_t recorded = updateInfo_->RecordedLength();
        downloadRecorder_.Reset(1, length);
        downloadRecorder_.RecordDeltaLength(recorded);
        downloadRecorder_.RecordSuccessDeltaLength(recorded);
    }
    androidDownloadService_->StartDownload();
}

// Compares identity, not content: events from other users of the manager or from a replaced
// UpdateInfo do not match, and after a success nothing does.
bool ApkResourceUpdater::IsOurs(const std::any& userData) const {
    return updateInfo_ && UpdateInfo::FromUserData(userData) == updateInfo_.get();
}

void ApkResourceUpdater::OnDownloadUpdate(IDownloadManager& sender, const DownloadUpdateEventArgs& e) {
    (void)sender;
    auto hold = Hold();
    if (!IsOurs(e.UserData())) return;
    if (downloadManager_ == nullptr) throw StageworkException("You must set download manager first.");
    downloadRecorder_.RecordDeltaLength(e.DeltaLength());
    waitingSaveLength_ += e.DeltaLength();
    const int32_t length = updateInfo_->CompressedLength();
    if (e.CurrentLength() > length) {
        // The excess means the partial file cannot be this package, so the task and its
        // ".download" file go, and its bytes are taken back from the progress.
        downloadManager_->RemoveDownload(e.SerialId());
        std::error_code error;
        fs::remove(e.DownloadPath() + ".download", error);
        downloadRecorder_.RecordDeltaLength(-e.CurrentLength());
        HandleFailure(e.SerialId(), e.DownloadPath(), e.DownloadUri(),
                      QVUtility::Format("When download update, downloaded length is larger than compressed "
                                        "length, need '{0}', downloaded '{1}'.",
                                        length, e.CurrentLength()),
                      kLengthExceeded, nullptr);
        return;
    }
    // Slice progress is written out once per SaveDataLength received bytes instead of on every
    // event.
    if (updateInfo_->GetDownloadInfo() != nullptr && waitingSaveLength_ >= SaveDataLength) {
        updateInfo_->SaveDownloadInfo();
        waitingSaveLength_ = 0;
    }
}

void ApkResourceUpdater::OnDownloadSuccess(IDownloadManager& sender, const DownloadSuccessEventArgs& e) {
    (void)sender;
    auto hold = Hold();
    if (!IsOurs(e.UserData())) return;
    const std::shared_ptr<DownloadInfo>& slice = e.GetDownloadInfo();
    const bool rangeSlice = slice && slice->IsRangeDownload();
    if (updateInfo_->GetDownloadInfo() != nullptr && rangeSlice) {
        slice->SetDownloadSate(DownloadInfo::State::Success);
        downloadRecorder_.RecordSuccessDeltaLength(slice->TotalLength());
        // A result of 1 or more means other slices are still outstanding. The last one falls
        // through to the verification below.
        if (updateInfo_->DecrementRemainRangeCount() >= 1) {
            updateInfo_->SaveDownloadInfo();
            return;
        }
    } else if (rangeSlice) {
        return;  // a slice that ended after ranges were switched off: the whole-file download replaces it
    }
    VerifyDownloaded(e.SerialId(), e.DownloadPath(), e.DownloadUri());
}

void ApkResourceUpdater::VerifyDownloaded(int32_t serialId, const std::string& path, const std::string& uri) {
    if (callbacks_.setState) callbacks_.setState(ApkDownloadState::VerifyApk);
    // Read before Release below, so that the choice does not depend on what Release leaves behind.
    const bool sliced = updateInfo_->GetDownloadInfo() != nullptr;
    const int32_t length = updateInfo_->CompressedLength();
    // The slices are done with the partial file: its stream closes before it is moved and read.
    updateInfo_->Release(true);
    std::error_code error;
    fs::remove(path, error);
    fs::rename(path + ".download", path, error);
    // A sliced partial file carries a trailer after the package bytes. Cutting it to the package
    // length removes the trailer, which would otherwise spoil both the size and the digest.
    if (!error && sliced) fs::resize_file(path, static_cast<uintmax_t>(length), error);
    const uintmax_t size = error ? 0 : fs::file_size(path, error);
    // An error in any step since the rename ends up as -1, which cannot equal the length and so is
    // reported as a wrong size.
    const int64_t actualSize = error ? -1 : static_cast<int64_t>(size);
    if (actualSize != length) {
        HandleFailure(serialId, path, uri,
                      QVUtility::Format("Resource compressed length error, need '{0}', downloaded '{1}'.",
                                        length, actualSize),
                      ErrorCode::WrongFileSize, nullptr);
        return;
    }
    const std::optional<ApkPackage::Digest> actual = ApkPackage::FileDigest(path);
    // A file that could not be read has no digest and counts as unequal; the message then shows an
    // empty value for it.
    if (actual != digest_) {
        HandleFailure(serialId, path, uri,
                      QVUtility::Format("Resource hash code error, need '{0}', downloaded '{1}'.", md5_,
                                        actual ? ApkPackage::Base64(*actual) : std::string()),
                      ErrorCode::FileVerificationFailed, nullptr);
        return;
    }
    // From here on UpdateTasks does nothing and late events are no longer recognised as belonging
    // to this update.
    updateInfo_.reset();
    androidDownloadService_->ShowSuccess();
    Complete(ApkDownloadState::Success, 0);
    ReportEnd("apk_download_success", ApkDownloadState::Success, 0);
}

void ApkResourceUpdater::OnDownloadFailure(IDownloadManager& sender, const DownloadFailureEventArgs& e) {
    (void)sender;
    auto hold = Hold();
    if (!IsOurs(e.UserData())) return;
    HandleFailure(e.SerialId(), e.DownloadPath(), e.DownloadUri(), e.ErrorMessage(), e.ErrorCode(),
                  e.GetDownloadInfo());
}

void ApkResourceUpdater::HandleFailure(int32_t serialId, const std::string& path, const std::string& uri,
                                       const std::string& message, int32_t code,
                                       const std::shared_ptr<DownloadInfo>& slice) {
    (void)serialId;
    (void)path;
    // Nothing is left to fail without a package record, and the code below relies on one.
    if (!updateInfo_) return;
    std::error_code error;
    // A package with the wrong digest is deleted, so the next run does not take it for a finished
    // one.
    if (code == ErrorCode::FileVerificationFailed && fs::exists(updateInfo_->ResourcePath(), error)) {
        updateInfo_->Release(true);
        fs::remove(updateInfo_->ResourcePath(), error);
    } else if (code == ErrorCode::AgentWrongFileSize && slice) {
        downloadRecorder_.RecordDeltaLength(-slice->TotalLength());
        // The slice goes back to its beginning: with an end of 800 and a total of 300 it starts
        // again at 500. Its bytes leave the progress count above for the same reason.
        slice->SetStartPosition(slice->EndPosition() - slice->TotalLength());
    }
    // Read before the count is raised further down, so the callback gets the number of retries
    // made before this failure.
    const int retryCount = slice ? slice->RetryCount() : updateInfo_->RetryCount();
    mainThread_.RunOnMainThread(
        [alive = std::weak_ptr<ApkResourceUpdater*>(alive_), uri, retryCount, message] {
            if (const auto self = alive.lock(); self && (*self)->callbacks_.failure)
                (*self)->callbacks_.failure(uri, retryCount, UpdateRetryCount, message);
        });
    if (slice) slice->SetDownloadSate(DownloadInfo::State::Failed);
    // The failure itself is not retried automatically. It stops the update, and a later
    // RetryDownload fetches the whole file.
    if (code == kRangeNotSatisfiable) {
        rangeDownloadDisabled_ = true;
        updateInfo_->SetRangeNotValid();
        Log::ReportInfo("OnDownloadFailure",
                        "Server not support range download,download url is " + uri + " path is " + path,
                        false);
    }
    // A whole-file task carries the manager's shared empty record: its retries count on the package.
    DownloadInfo* counted = slice && slice->IsRangeDownload() ? slice.get() : nullptr;
    // Only failures that may pass are repeated unasked. A wrong size, a wrong digest or a refused
    // range stops the update, as does a used-up retry count.
    if (!failureFlag_ && code != ErrorCode::WrongFileSize && code != ErrorCode::FileVerificationFailed &&
        code != kRangeNotSatisfiable && updateInfo_->CheckRetryCount(UpdateRetryCount, counted)) {
        // Clearing the flag lets UpdateTasks add the whole-file task again; a slice was already
        // marked Failed for that purpose.
        updateInfo_->SetDownloading(false);
        updateInfo_->IncreaseRetryCount(counted);
        return;
    }
    ProcessFailure(code);
}

// Stops the update until RetryDownload clears both flags. Counts and slice states are reset first,
// so the retry begins with its full number of attempts.
void ApkResourceUpdater::ProcessFailure(int code) {
    waitingRetry_ = true;
    failureFlag_ = true;
    updateInfo_->SetDownloading(false);
    updateInfo_->SetRetryCount(0);
    if (RangeDownloadInfo* ranges = updateInfo_->GetDownloadInfo(); ranges != nullptr) {
        for (const std::shared_ptr<DownloadInfo>& slice : ranges->DownloadInfos) {
            slice->SetDownloadSate(DownloadInfo::State::None);
            slice->SetRetryCount(0);
        }
        updateInfo_->Release(true);
    }
    // Only this update's own manager: a content update running beside it keeps its tasks.
    if (downloadManager_ != nullptr) downloadManager_->RemoveAllDownloads();
    androidDownloadService_->ShowFailed();
    Complete(ApkDownloadState::Failed, code);
    ReportEnd("apk_download_fail", ApkDownloadState::Failed, code);
}

// Called with the lock held, unlike confirm and failure, which are queued for the main thread.
// Shutdown clears the callback, so it may be empty.
void ApkResourceUpdater::Complete(ApkDownloadState state, int code) {
    if (callbacks_.allComplete) callbacks_.allComplete(state, code);
}

void ApkResourceUpdater::Shutdown() {
    std::shared_ptr<engine::CurlWorker> head;
    {
        auto hold = Hold();
        // A second call ends here, so the destructor may follow an explicit Shutdown.
        if (shutdown_) return;
        shutdown_ = true;
        if (downloadManager_ != nullptr) {
            downloadManager_->RemoveDownloadUpdate(updateHandler_);
            downloadManager_->RemoveDownloadSuccess(successHandler_);
            downloadManager_->RemoveDownloadFailure(failureHandler_);
        }
        callbacks_.allComplete = nullptr;
        androidDownloadService_->Dispose();
        if (updateInfo_) updateInfo_->Release(false);
        // Only moved out under the lock; the worker itself is let go after the lock is free.
        head = std::move(headWorker_);
    }
    // Outside the lock: a HEAD answer on its way waits for the lock before it finds the updater gone.
    alive_.reset();
    // Comes after alive_ is cleared, so an answer that arrives while the worker is let go finds no
    // updater to call.
    head.reset();
}

// UpdateApk calls this after storing the version and address, which ReportFields reads.
void ApkResourceUpdater::ReportStart() const {
    Log::ReportInfoByEvent("apk_download_start", ReportFields(JsonValue(static_cast<int32_t>(0))), "event");
}

// Shared by the start and end reports, so both carry the same fields. The total size is the amount
// PrepareUpdate found left to download, not necessarily the package's length.
JsonDictionary ApkResourceUpdater::ReportFields(JsonValue totalTime) const {
    JsonDictionary fields;
    const UrlParts parts = UrlParts::Parse(remoteResourcePath_);
    fields.Set("total_time", std::move(totalTime));
    fields.Set("total_size", downloadTotalSize_.load());
    fields.Set("apk_version", apkVersion_);
    fields.Set("url_protocol", parts.scheme);
    fields.Set("url_host", parts.host);
    fields.Set("url_host_ip", serverAddress_);
    fields.Set("is_jump_store", static_cast<int32_t>(0));
    return fields;
}

void ApkResourceUpdater::ReportEnd(std::string_view event, ApkDownloadState state, int code) const {
    // Ticks of 100 ns divided by 10,000 give milliseconds: 25,000,000 ticks are reported as 2500.
    const double totalTime = static_cast<double>(NowTicks() - startUpdateTime_.load()) / 10000.0;
    JsonDictionary fields = ReportFields(JsonValue(totalTime));
    if (event == "apk_download_fail")
        fields.Set("error_type", static_cast<int32_t>(code != 0 ? code : static_cast<int32_t>(state)));
    Log::ReportInfoByEvent(event, fields, event == "apk_download_fail" ? "error" : "event");
}

}  // namespace QVFramework::Download
