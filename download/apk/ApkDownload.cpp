/*
 * Forwards the scripts' calls to the ApkDownloaderComponent on the Stagework root and keeps the
 * path of the finished package. Commands, the detail query and added handlers go through
 * Component(), which makes the component when needed; Shutdown and removed handlers go through
 * ExistingComponent(), which does not. Without a root the calls do nothing or return false or
 * null. The path lives outside the component, so InstallApk can still use it after the component
 * was released.
 */
#include "download/apk/ApkDownload.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "download/common/Log.h"
#include "download/facade/WDownload.h"
#include "download/native/AndroidDownloadService.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/native/NativeBridge.h"
#include "frame/root/Stagework.h"
#include "frame/util/JsonValue.h"

namespace QVFramework::Download {

namespace {

// Guards the path because the component's worker can store it at the end of a run while the main
// thread reads it.
std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference, so the caller must hold PathMutex() for as long as it uses it.
std::optional<std::string>& PathSlot() {
    static std::optional<std::string> path;  // guarded by PathMutex()
    return path;
}

// Looked up, not made: Stagework::Instance() would create the root, also after it was released at quit.
Stagework* Root() {
    engine::Player* player = engine::Player::Current();
    return player == nullptr ? nullptr : player->GetWorld().FindFirst<Stagework>();
}

// The component, made on first use; null once the root is gone.
ApkDownloaderComponent* Component() {
    Stagework* root = Root();
    return root == nullptr ? nullptr : root->GetModule<ApkDownloaderComponent>();
}

// The component only when it exists: shutting down or removing a handler makes none.
ApkDownloaderComponent* ExistingComponent() {
    Stagework* root = Root();
    return root == nullptr ? nullptr : root->FindModule<ApkDownloaderComponent>();
}

}  // namespace

// Returns a copy made under the lock; a later SetApkResourcePath does not change what the caller
// holds.
std::optional<std::string> ApkDownload::ApkResourcePath() {
    std::lock_guard lock(PathMutex());
    return PathSlot();
}

void ApkDownload::SetApkResourcePath(std::optional<std::string> path) {
    std::lock_guard lock(PathMutex());
    PathSlot() = std::move(path);
}

bool ApkDownload::StartUpdateApk(const std::string& vsnConfigJson, const std::string& gameCode,
                                 AvailableSpace availableSpaceChecker, int maxAgentCount) {
    RspVsn record;
    // An empty text and one that cannot be parsed give the same exception, thrown before the game
    // code or the component is touched.
    if (vsnConfigJson.empty() || !record.FromJson(vsnConfigJson))
        throw std::invalid_argument("Value cannot be null. (Parameter 'vsnConfigJson')");
    return StartUpdateApk(record, gameCode, std::move(availableSpaceChecker), maxAgentCount);
}

bool ApkDownload::StartUpdateApk(const RspVsn& vsn, const std::string& gameCode,
                                 AvailableSpace availableSpaceChecker, int maxAgentCount) {
    // Set before the start can be refused, so the new game code stays in place even when this
    // returns false.
    WDownload::SetGameCode(gameCode);
    // A record without a store address passes on an empty one, and StartDownload's address check
    // decides about it.
    const std::string url = vsn.storeUrl.value_or("");
    ApkDownloaderComponent* component = Component();
    if (component == nullptr) return false;
    return component->StartDownload(vsn.vsn.value_or(""), url, std::move(availableSpaceChecker),
                                    maxAgentCount);
}

// Points at the component's own object, which later calls and frames refresh in place. It must not
// be kept beyond Shutdown, which releases the component; copy the values that are needed longer.
const DetailInfo* ApkDownload::GetDetailInfo() {
    ApkDownloaderComponent* component = Component();
    return component == nullptr ? nullptr : &component->GetDetailInfo();
}

void ApkDownload::Shutdown() {
    Stagework* root = Root();
    ApkDownloaderComponent* component = ExistingComponent();
    if (component == nullptr) return;
    // The component stops its worker and drops the run before the root releases it.
    component->Shutdown();
    root->Release<ApkDownloaderComponent>();
}

void ApkDownload::ConfirmStartInCarrierNet() {
    // Agreeing to carrier data is the same as resuming: the pause that SetCurrentNetwork set is
    // lifted.
    if (ApkDownloaderComponent* component = Component()) component->PauseDownload(false);
}

void ApkDownload::ResumeDownload() {
    if (ApkDownloaderComponent* component = Component()) component->PauseDownload(false);
}

void ApkDownload::RetryDownload() {
    if (ApkDownloaderComponent* component = Component()) component->RetryDownload();
}

bool ApkDownload::InstallApk() {
    try {
        // Works on one copy of the path, so the check and the call below see the same value even
        // if a run ends in between.
        const std::optional<std::string> path = ApkResourcePath();
        if (!path || path->empty()) {
            Log::Error("Install apk with exception null or empty of apl resource path");
            return false;
        }
        const engine::NativeValue answer = engine::NativeBridge::CallStaticOrThrow(
            AndroidDownloadService::kJavaClass, "apkInstallApk", {*path});
        // An answer of another type than bool gives null here and counts as not started. True
        // means that the Java side answered true, not that the installation has finished.
        const bool* started = std::get_if<bool>(&answer);
        return started != nullptr && *started;
    } catch (const std::exception& e) {
        // A failed bridge call ends here, so the caller sees false instead of an exception.
        engine::Log::Exception(e.what());
        Log::Error(std::string("Install apk with exception ") + e.what());
        return false;
    }
}

void ApkDownload::OpenStoreUrl(const std::string& url, const std::string& targetVersion) {
    engine::Application::OpenURL(url);
    // The report follows the call to open the address and does not depend on its outcome.
    JsonDictionary fields;
    fields.Set("store_url", url);
    fields.Set("apk_version", targetVersion);
    Log::ReportInfoByEvent("click_jump_store", fields, "event");
}

// Makes the component if there is none, so scripts can subscribe before the first StartUpdateApk.
// The handlers belong to the component: after Shutdown they have to be added again.
void ApkDownload::AddOnDownloadUpdate(StageworkAction<const DetailInfo&> handler) {
    if (ApkDownloaderComponent* component = Component()) component->OnDownloadUpdate.Add(std::move(handler));
}

// With no component there is no handler to remove, and making one just for this would bring it
// back after Shutdown.
void ApkDownload::RemoveOnDownloadUpdate(const StageworkAction<const DetailInfo&>& handler) {
    if (ApkDownloaderComponent* component = ExistingComponent()) component->OnDownloadUpdate.Remove(handler);
}

void ApkDownload::AddOnDownloadCompleted(StageworkAction<bool, int> handler) {
    if (ApkDownloaderComponent* component = Component())
        component->OnDownloadCompleted.Add(std::move(handler));
}

void ApkDownload::RemoveOnDownloadCompleted(const StageworkAction<bool, int>& handler) {
    if (ApkDownloaderComponent* component = ExistingComponent())
        component->OnDownloadCompleted.Remove(handler);
}

void ApkDownload::AddOnNetworkChangeToCarrier(StageworkAction<> handler) {
    if (ApkDownloaderComponent* component = Component())
        component->OnNetworkChangeToCarrier.Add(std::move(handler));
}

void ApkDownload::RemoveOnNetworkChangeToCarrier(const StageworkAction<>& handler) {
    if (ApkDownloaderComponent* component = ExistingComponent())
        component->OnNetworkChangeToCarrier.Remove(handler);
}

void ApkDownload::AddOnConfirmDownloadInCarrier(StageworkAction<int64_t> handler) {
    if (ApkDownloaderComponent* component = Component())
        component->OnConfirmDownloadInCarrier.Add(std::move(handler));
}

void ApkDownload::RemoveOnConfirmDownloadInCarrier(const StageworkAction<int64_t>& handler) {
    if (ApkDownloaderComponent* component = ExistingComponent())
        component->OnConfirmDownloadInCarrier.Remove(handler);
}

void ApkDownload::AddOnConfirmDownload(StageworkAction<int64_t> handler) {
    if (ApkDownloaderComponent* component = Component()) component->OnConfirmDownload.Add(std::move(handler));
}

void ApkDownload::RemoveOnConfirmDownload(const StageworkAction<int64_t>& handler) {
    if (ApkDownloaderComponent* component = ExistingComponent()) component->OnConfirmDownload.Remove(handler);
}

}  // namespace QVFramework::Download
