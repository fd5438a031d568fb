#include "net/http/HttpPackageSettings.h"

#include <mutex>

#include <rapidjson/document.h>

namespace QV::Http {

namespace {

constexpr int kMaxSeconds = 3600;

std::mutex& SettingsMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

HttpPackageSettings& SettingsStore() {
    static HttpPackageSettings* settings = new HttpPackageSettings();
    return *settings;
}

}  // namespace

bool HttpPackageSettings::Load(std::string_view settingsJson, std::string* error) {
    rapidjson::Document document;
    document.Parse(settingsJson.data(), settingsJson.size());
    if (document.HasParseError() || !document.IsObject()) {
        if (error) *error = "Package settings are not a JSON object.";
        return false;
    }
    HttpPackageSettings next = Current();
    for (auto [key, target] : {std::pair{kConnectTimeoutSetting, &next.connectTimeoutSeconds},
                               std::pair{kTotalTimeoutSetting, &next.totalTimeoutSeconds}}) {
        const auto it = document.FindMember(rapidjson::StringRef(key.data(), key.size()));
        if (it == document.MemberEnd()) continue;
        if (!it->value.IsInt() || it->value.GetInt() < 1 || it->value.GetInt() > kMaxSeconds) {
            if (error)
                *error =
                    "Setting \"" + std::string(key) + "\" must be a whole number of seconds from 1 to 3600.";
            return false;
        }
        *target = it->value.GetInt();
    }
    Set(next);
    return true;
}

HttpPackageSettings HttpPackageSettings::Current() {
    std::lock_guard lock(SettingsMutex());
    return SettingsStore();
}

void HttpPackageSettings::Set(HttpPackageSettings settings) {
    std::lock_guard lock(SettingsMutex());
    SettingsStore() = settings;
}

}  // namespace QV::Http
