#include "download/facade/WDownload.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "download/http/HttpClientDownloadAgentHelper.h"
#include "download/layout/ResourceComponent.h"
#include "engine/content/Application.h"
#include "engine/core/World.h"
#include "frame/root/Stagework.h"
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
    std::atomic<int64_t> redundantSize{132'120'576};
    std::mutex mutex;
    WDownload::AgentHelperFactory httpAgentHelper = [] {  // guarded by mutex
        return std::unique_ptr<Download::IDownloadAgentHelper>(
            std::make_unique<Download::HttpClientDownloadAgentHelper>());
    };
    WDownload::SdkFunction callSdkFunction;  // guarded by mutex
    WDownload::SdkService callSdkService;    // guarded by mutex
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

template <typename T>
T Locked(T& value) {
    const std::lock_guard lock(TheSettings().mutex);
    return value;
}

template <typename T>
void SetLocked(T& slot, T value) {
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

std::string WDownload::GetVersion() {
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
    if (root == nullptr) return;
    resourceComponent_ = root->GetModule<Download::ResourceComponent>();
    resourceComponent_->Setup(readWritePath_, readOnlyPath_, addressRoot, completed);
}

std::string WDownload::GetAssetPath(const std::string& path, uint64_t& offset) {
    offset = 0;
    if (resourceComponent_ == nullptr) return QVUtility::Path::GetRegularPath(path);
    return resourceComponent_->GetAssetPath(path);
}

void WDownload::ForgetResourceComponent(const Download::ResourceComponent* component) {
    if (resourceComponent_ == component) resourceComponent_ = nullptr;
}

}  // namespace QVFramework
