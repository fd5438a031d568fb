/*
 * Gives the rest of the program one static entry to the content update: process-wide settings,
 * readable sizes, path lookup, and the commands and events of a run. Setup finds the resource
 * component and keeps a pointer to it; InitDownload refuses a real update until that component
 * reports a valid state, then filters the servers and hands the record to the controller. Later
 * commands are forwarded to the controller found on the Stagework root. Commands and additions may
 * make the controller, while removals and Shutdown use one that exists, so that teardown creates
 * nothing.
 */
#include "download/facade/WDownload.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <utility>

#include <cctype>
#include <stdexcept>
#include <vector>

#include "download/common/Log.h"
#include "download/controller/DownloaderComponent.h"
#include "download/http/HttpClientDownloadAgentHelper.h"
#include "download/layout/ResourceComponent.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/resource/ResourceManager.h"
#include "engine/content/Application.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "frame/foundation/StageworkException.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/root/StageworkEntry.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework {

namespace {

// The scalar settings are read by worker threads; the callables are set and read under one lock.
struct Settings {
    std::atomic<int> maxWorkerCount{32};
    std::atomic<bool> forceDisableRangeDownload{false};
    std::atomic<bool> forceDisableNativeDownload{false};
    std::atomic<bool> disableSilenceUpdate{false};
    std::atomic<int> readTimeout{15};
    // 126 MiB: 126 * 1,048,576 bytes.
    std::atomic<int64_t> redundantSize{132'120'576};
    std::atomic<bool> requireHttps{false};
    std::mutex mutex;
    // Stands until SetHttpAgentHelper replaces it, so a download has an agent helper without any
    // configuration.
    WDownload::AgentHelperFactory httpAgentHelper = [] {  // guarded by mutex
        return std::unique_ptr<Download::IDownloadAgentHelper>(
            std::make_unique<Download::HttpClientDownloadAgentHelper>());
    };
    WDownload::SdkFunction callSdkFunction;  // guarded by mutex
    WDownload::SdkService callSdkService;    // guarded by mutex
};

// The local static is built on the first call, and the language makes that first call thread-safe,
// so a worker may be the one to trigger it.
Settings& TheSettings() {
    static Settings settings;
    return settings;
}

// Returns a copy made under the lock. The caller runs the copy with the mutex free, so a callable
// that itself reads or sets a setting does not deadlock on this non-recursive mutex, and a
// replacement made meanwhile does not destroy the callable being run.
template <typename T>
T Locked(T& value) {
    const std::lock_guard lock(TheSettings().mutex);
    return value;
}

template <typename T>
void SetLocked(T& slot, T value) {
    // Declared outside the inner block so that it outlives the lock_guard: the replaced callable
    // is destroyed at the end of the function, after the mutex is released.
    T old;
    {
        const std::lock_guard lock(TheSettings().mutex);
        old = std::exchange(slot, std::move(value));
    }
    // The old callable goes outside the lock: it may hold a script function.
}

}  // namespace

WDownload::AgentHelperFactory WDownload::HttpAgentHelper() {
    return Locked(TheSettings().httpAgentHelper);
}
void WDownload::SetHttpAgentHelper(AgentHelperFactory factory) {
    SetLocked(TheSettings().httpAgentHelper, std::move(factory));
}
// The scalar settings are independent atomics. A reader gets the old or the new value of each, but
// two settings changed one after the other are not seen as a pair. The setters store what they are
// given, without a range check.
int WDownload::MaxWorkerCount() {
    return TheSettings().maxWorkerCount.load();
}
void WDownload::SetMaxWorkerCount(int count) {
    TheSettings().maxWorkerCount.store(count);
}
bool WDownload::ForceDisableRangeDownload() {
    return TheSettings().forceDisableRangeDownload.load();
}
void WDownload::SetForceDisableRangeDownload(bool disable) {
    TheSettings().forceDisableRangeDownload.store(disable);
}
bool WDownload::ForceDisableNativeDownload() {
    return TheSettings().forceDisableNativeDownload.load();
}
void WDownload::SetForceDisableNativeDownload(bool disable) {
    TheSettings().forceDisableNativeDownload.store(disable);
}
bool WDownload::DisableSilenceUpdate() {
    return TheSettings().disableSilenceUpdate.load();
}
void WDownload::SetDisableSilenceUpdate(bool disable) {
    TheSettings().disableSilenceUpdate.store(disable);
}
int WDownload::ReadTimeout() {
    return TheSettings().readTimeout.load();
}
void WDownload::SetReadTimeout(int seconds) {
    TheSettings().readTimeout.store(seconds);
}
int64_t WDownload::RedundantSize() {
    return TheSettings().redundantSize.load();
}
void WDownload::SetRedundantSize(int64_t bytes) {
    TheSettings().redundantSize.store(bytes);
}
bool WDownload::RequireHttps() {
    return TheSettings().requireHttps.load();
}
// KeepSecureServers reads this while InitDownload runs, so it has to be set before that call to
// filter the run's server list; a list already handed to the controller is not filtered again
// here.
void WDownload::SetRequireHttps(bool require) {
    TheSettings().requireHttps.store(require);
}
WDownload::SdkFunction WDownload::CallSdkFunction() {
    return Locked(TheSettings().callSdkFunction);
}
void WDownload::SetCallSdkFunction(SdkFunction function) {
    SetLocked(TheSettings().callSdkFunction, std::move(function));
}
WDownload::SdkService WDownload::CallSdkService() {
    return Locked(TheSettings().callSdkService);
}
void WDownload::SetCallSdkService(SdkService service) {
    SetLocked(TheSettings().callSdkService, std::move(service));
}

namespace {

// The index is the power of 1024: entry 2, "MB", stands for 1024 * 1024 bytes. UnitOf relies on
// this order.
constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};

// The first unit from the largest down whose size lies strictly below the value, and the value in it as a
// single-precision number; -1 when none does.
int UnitOf(double value, float& scaled) {
    for (int i = static_cast<int>(kUnits.size()) - 1; i >= 0; --i) {
        const double unit = static_cast<double>(int64_t{1} << (10 * i));
        // Strictly below, so an exact unit size stays in the smaller unit: 1024 fails against KB
        // and becomes 1024 in B, while 1536 becomes 1.5 in KB. A value of 1 or less fails even
        // against B and leaves scaled untouched.
        if (unit < value) {
            scaled = static_cast<float>(value / unit);
            return i;
        }
    }
    return -1;
}

std::string WithDecimals(float value, int decimals, const char* unit) {
    // Large enough for the callers' finite values: the largest float, scaled to TB, has 27 digits
    // before the point.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, static_cast<double>(value), unit);
    return text;
}

}  // namespace

std::string WDownload::GetReadableSize(int64_t dataSize) {
    float scaled = 0;
    const int unit = UnitOf(static_cast<double>(dataSize), scaled);
    // Reached for 1, 0 and negative sizes, which are printed whole: 0 gives "0B", where 2 gives
    // "2.00B" and 1536 gives "1.50KB".
    if (unit < 0) return std::to_string(dataSize) + kUnits[0];
    return WithDecimals(scaled, 2, kUnits[static_cast<size_t>(unit)]);
}

std::string WDownload::GetReadableSpeed(float speed) {
    float scaled = 0;
    const int unit = UnitOf(static_cast<double>(speed), scaled);
    // 2048 gives "2.000KB/S". Speeds of 1 or less, and NaN, which compares false with each unit,
    // go on to the plain form: 0.5 gives "0.5B/S".
    if (unit >= 0) return WithDecimals(scaled, 3, kUnits[static_cast<size_t>(unit)]) + "/S";
    // The plain number, as short as it reads back.
    char text[32];
    // to_chars writes no terminating null, so the string is built from the end pointer it returns.
    const auto end = std::to_chars(text, text + sizeof text, speed).ptr;
    return std::string(text, end) + kUnits[0] + "/S";
}

std::string WDownload::GetVersion() {
    // The SDK's answer wins when it gives one, even an empty string; the application's own version
    // is used when no function is set or it returns nothing. InitDownload compares the record with
    // this result, so the SDK function must be set before it to count.
    if (const SdkFunction call = CallSdkFunction()) {
        if (std::optional<std::string> version = call("AppVersion", "")) return std::move(*version);
    }
    return engine::Application::Version();
}

void WDownload::Setup(const std::string& readWritePath, const std::string& readOnlyPath,
                      const std::string& addressRoot, const std::function<void(bool)>& completed) {
    readWritePath_ = QVUtility::Path::GetRegularPath(readWritePath);
    readOnlyPath_ = QVUtility::Path::GetRegularPath(readOnlyPath);
    addressRoot_ = addressRoot;
    // Looked up, not made: Stagework::Instance() would create the root, also after it was released at quit.
    Stagework* root = engine::World::Current().FindFirst<Stagework>();
    // The paths above are kept even without a root, but no component is set up and completed is
    // not called from here.
    if (root == nullptr) return;
    resourceComponent_ = root->GetModule<Download::ResourceComponent>();
    resourceComponent_->Setup(readWritePath_, readOnlyPath_, addressRoot, completed);
}

std::string WDownload::GetAssetPath(const std::string& path, uint64_t& offset) {
    // The result is a whole file, so reading starts at its beginning; the caller's old value is
    // overwritten on both paths.
    offset = 0;
    // Before Setup there is no component to choose between the two roots, so the path comes back
    // normalised and otherwise as given.
    if (resourceComponent_ == nullptr) return QVUtility::Path::GetRegularPath(path);
    return resourceComponent_->GetAssetPath(path);
}

void WDownload::ForgetResourceComponent(const Download::ResourceComponent* component) {
    // The comparison keeps a late call for an earlier component from clearing the pointer to the
    // one set up after it.
    if (resourceComponent_ == component) resourceComponent_ = nullptr;
}

namespace {

using Download::DownloaderComponent;

constexpr std::string_view kSetupFirst =
    "接入流程错误,需要先调用Setup,再调用InitResources,等待InitResources完成后才可以热更新";

// Looked up, not made: Stagework::Instance() would create the root, also after it was released at quit.
// None without a running player (the process is ending).
Stagework* Root() {
    engine::Player* player = engine::Player::Current();
    return player == nullptr ? nullptr : player->GetWorld().FindFirst<Stagework>();
}

// For removals and Shutdown: with FindModule, a missing controller gives null instead of a new one
// made just to be taken down.
DownloaderComponent* ExistingController() {
    Stagework* root = Root();
    return root == nullptr ? nullptr : root->FindModule<DownloaderComponent>();
}

bool StartsWithPlainHttp(const std::string& url) {
    constexpr std::string_view prefix = "http://";
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
}

// Content over plain http can be changed on the way (the lists vouch for the files, not for themselves):
// warned about, and dropped when the package requires TLS. False when nothing is left to download from.
bool KeepSecureServers(std::vector<std::string>& servers) {
    // Read once, so that the whole list is judged by the same rule even if the setting changes
    // meanwhile.
    const bool require = WDownload::RequireHttps();
    std::vector<std::string> kept;
    for (std::string& url : servers) {
        if (StartsWithPlainHttp(url)) {
            if (require) {
                Download::Log::ReportInfo("Init", "Content server dropped, https is required: " + url, true);
                continue;
            }
            QVLog::Warning("Content server without TLS: " + url);
        }
        kept.push_back(std::move(url));
    }
    // Moving strings out leaves the vector's size alone, so this still tells whether the list had
    // entries. A list that was empty from the start passes; one that lost its last server here
    // does not. Two plain http servers give false when https is required, and otherwise true with
    // two warnings.
    const bool hadServers = !servers.empty();
    servers = std::move(kept);
    return !hadServers || !servers.empty();
}

}  // namespace

bool WDownload::InitDownload(const std::string& vsnConfigJson, const std::string& gameCode, int maxAgentCount,
                             VersionChecker customVersionChecker) {
    RspVsn record;
    // An empty text and one that does not parse end in the same exception, so a half-read record
    // does not reach the other overload.
    if (vsnConfigJson.empty() || !record.FromJson(vsnConfigJson))
        throw std::invalid_argument("Value cannot be null. (Parameter 'vsnConfigJson')");
    return InitDownload(record, gameCode, maxAgentCount, std::move(customVersionChecker));
}

bool WDownload::InitDownload(const RspVsn& vsnConfig, const std::string& gameCode, int maxAgentCount,
                             VersionChecker customVersionChecker) {
    // Kept before the checks below, so the code is set even when the answer is false.
    gameCode_ = gameCode;
    if (vsnConfig.md5.value_or("").empty()) {
        Download::Log::ReportInfo("Init", "No need to hot update because of empty md5", false);
        return false;
    }
    // The update is skipped when the record names the version already running. This is the version
    // from GetVersion, not the one HotUpdateManager stores in the preferences. A missing version
    // counts as empty text.
    if (vsnConfig.vsn.value_or("") == GetVersion()) return false;
    // Checked after the two early returns: a record with nothing to update gives false even before
    // Setup, and the exception is kept for calls that need the component.
    if (resourceComponent_ == nullptr || !resourceComponent_->ValidHotUpdateState())
        throw StageworkException(std::string(kSetupFirst));
    // The server filter changes the list, so it works on a copy and the caller's record stays
    // whole. A record without a list skips the filter.
    RspVsn record = vsnConfig;
    if (record.cdnUrl && !KeepSecureServers(*record.cdnUrl)) return false;
    DownloaderComponent* controller = Controller();
    if (controller == nullptr) return false;
    // Set ahead of InitComponent so that the checker is in place by the time the controller is
    // initialised.
    controller->SetCustomVersionChecker(std::move(customVersionChecker));
    controller->InitComponent(Download::DefaultResourceHelper::OnRoot(), record, maxAgentCount,
                              readWritePath_, readOnlyPath_);
    return true;
}

// Null when there is no running player or no root; otherwise GetModule supplies the controller,
// made if absent. The forwarding calls below test for null and do nothing, or return null or
// false, in that case.
Download::DownloaderComponent* WDownload::Controller() {
    Stagework* root = Root();
    return root == nullptr ? nullptr : root->GetModule<DownloaderComponent>();
}

void WDownload::StartDownload(bool deepCheck) {
    if (DownloaderComponent* c = Controller()) c->StartDownload(deepCheck);
}
void WDownload::PauseDownload() {
    if (DownloaderComponent* c = Controller()) c->ForcePauseDownload();
}
void WDownload::ResumeDownload() {
    if (DownloaderComponent* c = Controller()) c->ResumeDownload();
}
void WDownload::RetryDownload() {
    if (DownloaderComponent* c = Controller()) c->RetryDownload();
}
void WDownload::StartSilenceUpdate() {
    if (DownloaderComponent* c = Controller()) c->StartSilenceUpdate();
}
void WDownload::ConfirmStartInCarrierNet() {
    if (DownloaderComponent* c = Controller()) c->ConfirmStartInCarrierNet();
}
void WDownload::DownloadSingleFile(const std::string& resourceName) {
    if (DownloaderComponent* c = Controller()) c->DownloadSingleFile(resourceName);
}
const Download::DetailInfo* WDownload::GetDetailInfo() {
    DownloaderComponent* c = Controller();
    // The address of the controller's own object, which is refreshed in place. It must not be kept
    // past Shutdown, which releases the controller.
    return c == nullptr ? nullptr : &c->GetDetailInfo();
}
const Download::GroupInfo* WDownload::GetGroupInfo(int group) {
    DownloaderComponent* c = Controller();
    return c == nullptr ? nullptr : c->GetGroupInfo(group);
}
bool WDownload::GetPauseState() {
    DownloaderComponent* c = Controller();
    return c != nullptr && c->Paused();
}
void WDownload::SetCheckAvailableSpace(AvailableSpace function) {
    // Held by the controller, not in the settings: after Shutdown a new controller starts without
    // it, so it has to be set again.
    if (DownloaderComponent* c = Controller()) c->SetAvailableSpace(std::move(function));
}

void WDownload::SwitchToBackground(int agentCount) {
    // Goes straight to the resource manager rather than through the controller; an exception from
    // the lookup passes on to the caller.
    StageworkEntry::GetModule<Download::ResourceManager>()->UpdateAgentCount(agentCount);
}

void WDownload::Shutdown() {
    // Cleared before the early return, so that script functions held by these callables are let go
    // even when no controller was made.
    SetCallSdkFunction(nullptr);
    SetCallSdkService(nullptr);
    DownloaderComponent* controller = ExistingController();
    if (controller == nullptr) return;
    controller->Shutdown();
    // Handlers added to the controller's events go with it, so a later run needs them added again.
    // The scalar settings, the paths and the resource component pointer stay for that run.
    Root()->Release<DownloaderComponent>();
}

void WDownload::AddOnDownloadUpdate(StageworkAction<const Download::DetailInfo&> handler) {
    // Making the controller here lets handlers be added before InitDownload. Without a root the
    // handler is dropped silently, and the same holds for the other additions to the controller's
    // events.
    if (DownloaderComponent* c = Controller()) c->OnDownloadUpdate.Add(std::move(handler));
}
void WDownload::RemoveOnDownloadUpdate(const StageworkAction<const Download::DetailInfo&>& handler) {
    // Removal matches by the handler's value, so the caller passes one equal to what it added.
    // With the controller already gone there is nothing left to do.
    if (DownloaderComponent* c = ExistingController()) c->OnDownloadUpdate.Remove(handler);
}
void WDownload::AddOnDownloadCompleted(StageworkAction<bool, int> handler) {
    if (DownloaderComponent* c = Controller()) c->OnDownloadCompleted.Add(std::move(handler));
}
void WDownload::RemoveOnDownloadCompleted(const StageworkAction<bool, int>& handler) {
    if (DownloaderComponent* c = ExistingController()) c->OnDownloadCompleted.Remove(handler);
}
void WDownload::AddOnResourceUpdated(
    StageworkAction<const Download::ResourceUpdateSuccessEventArgs&> handler) {
    if (DownloaderComponent* c = Controller()) c->OnResourceUpdated.Add(std::move(handler));
}
void WDownload::RemoveOnResourceUpdated(
    const StageworkAction<const Download::ResourceUpdateSuccessEventArgs&>& handler) {
    if (DownloaderComponent* c = ExistingController()) c->OnResourceUpdated.Remove(handler);
}
void WDownload::AddOnNetworkChangeToCarrier(StageworkAction<> handler) {
    if (DownloaderComponent* c = Controller()) c->OnNetworkChangeToCarrier.Add(std::move(handler));
}
void WDownload::RemoveOnNetworkChangeToCarrier(const StageworkAction<>& handler) {
    if (DownloaderComponent* c = ExistingController()) c->OnNetworkChangeToCarrier.Remove(handler);
}
void WDownload::AddOnConfirmDownloadInCarrier(StageworkAction<int64_t, bool> handler) {
    if (DownloaderComponent* c = Controller()) c->OnConfirmDownloadInCarrier.Add(std::move(handler));
}
void WDownload::RemoveOnConfirmDownloadInCarrier(const StageworkAction<int64_t, bool>& handler) {
    if (DownloaderComponent* c = ExistingController()) c->OnConfirmDownloadInCarrier.Remove(handler);
}

// Group events belong to the resource manager, so these handlers are not tied to the controller's
// lifetime and need removing separately.
void WDownload::AddOnGroupDownloadCompleted(StageworkAction<int, bool> handler) {
    Download::ResourceManager* module = nullptr;
    try {
        module = StageworkEntry::GetModule<Download::ResourceManager>();
    } catch (const StageworkException&) {
    }
    if (module == nullptr)
        throw StageworkException("Try to add OnGroupDownloadCompleted but ResourceManager not exist");
    module->AddGroupResourceUpdateCompleted(std::move(handler));
}
void WDownload::RemoveOnGroupDownloadCompleted(const StageworkAction<int, bool>& handler) {
    // Looked up without making it and without an exception, so that a late removal, as from
    // HotUpdateManager::Shutdown, passes quietly once the module is gone.
    if (auto* module = StageworkEntry::FindModule<Download::ResourceManager>())
        module->RemoveGroupResourceUpdateCompleted(handler);
}

}  // namespace QVFramework
