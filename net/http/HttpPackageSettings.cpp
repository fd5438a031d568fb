/*
 * Keeps one process-wide set of HTTP time-outs in a settings store that Load, Current, Set and
 * Clear all go through.
 */
#include "net/http/HttpPackageSettings.h"

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"

namespace QV::Http {

namespace {

constexpr int kMaxSeconds = 3600;

// Created on first use and not deleted, so it stays usable during static destruction.
engine::SettingsStore<HttpPackageSettings>& Store() {
    static auto* store = new engine::SettingsStore<HttpPackageSettings>();
    return *store;
}

}  // namespace

bool HttpPackageSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    // Edits a copy, so a bad total time-out cannot leave a new connect time-out behind.
    HttpPackageSettings next = Current();
    if (!settings.ReadInt(kConnectTimeoutSetting, next.connectTimeoutSeconds, 1, kMaxSeconds, error) ||
        !settings.ReadInt(kTotalTimeoutSetting, next.totalTimeoutSeconds, 1, kMaxSeconds, error))
        return false;
    Set(next);
    return true;
}

HttpPackageSettings HttpPackageSettings::Current() {
    return Store().Get();
}

void HttpPackageSettings::Set(HttpPackageSettings settings) {
    Store().Set(settings);
}

void HttpPackageSettings::Clear() {
    Set({});
}

}  // namespace QV::Http
