#include "download/facade/WDownload.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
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

namespace {

constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};

// The first unit from the largest down whose size lies strictly below the value, and the value in it as a
// single-precision number; -1 when none does.
int UnitOf(double value, float& scaled) {
    for (int i = static_cast<int>(kUnits.size()) - 1; i >= 0; --i) {
        const double unit = static_cast<double>(int64_t{1} << (10 * i));
        if (unit < value) {
            scaled = static_cast<float>(value / unit);
            return i;
        }
    }
    return -1;
}

std::string WithDecimals(float value, int decimals, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, static_cast<double>(value), unit);
    return text;
}

}  // namespace

std::string WDownload::GetReadableSize(int64_t dataSize) {
    float scaled = 0;
    const int unit = UnitOf(static_cast<double>(dataSize), scaled);
    if (unit < 0) return std::to_string(dataSize) + kUnits[0];
    return WithDecimals(scaled, 2, kUnits[static_cast<size_t>(unit)]);
}

std::string WDownload::GetReadableSpeed(float speed) {
    float scaled = 0;
    const int unit = UnitOf(static_cast<double>(speed), scaled);
    if (unit >= 0) return WithDecimals(scaled, 3, kUnits[static_cast<size_t>(unit)]) + "/S";
    // The plain number, as short as it reads back.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, speed).ptr;
    return std::string(text, end) + kUnits[0] + "/S";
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
