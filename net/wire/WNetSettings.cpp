#include "net/wire/WNetSettings.h"

#include <mutex>

#include <rapidjson/document.h>

namespace QV::WNet {

namespace {

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& StoredKey() {
    static std::string key;  // guarded by SettingsMutex()
    return key;
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

std::string InvalidKeyText() {
    return "Setting \"" + std::string(WNetSettings::kInitializeExchangeRc4KeySetting) +
           "\" must be 24 printable ASCII characters.";
}

}  // namespace

bool WNetSettings::IsValidInitializeExchangeRc4Key(std::string_view key) {
    if (key.size() != kInitializeExchangeRc4KeyLength) {
        return false;
    }
    for (char c : key) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

bool WNetSettings::SetInitializeExchangeRc4Key(std::string_view key, std::string* error) {
    if (!IsValidInitializeExchangeRc4Key(key)) {
        SetError(error, InvalidKeyText());
        return false;
    }
    std::lock_guard lock(SettingsMutex());
    StoredKey().assign(key);
    return true;
}

std::string WNetSettings::InitializeExchangeRc4Key() {
    std::lock_guard lock(SettingsMutex());
    return StoredKey();
}

void WNetSettings::Clear() {
    std::lock_guard lock(SettingsMutex());
    StoredKey().clear();
}

bool WNetSettings::Load(std::string_view settingsJson, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(settingsJson.data(), settingsJson.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        SetError(error, "Package settings are not a JSON object.");
        return false;
    }
    const auto name = rapidjson::StringRef(kInitializeExchangeRc4KeySetting.data(),
                                           kInitializeExchangeRc4KeySetting.size());
    const auto it = doc.FindMember(name);
    if (it == doc.MemberEnd()) {
        return true;
    }
    if (!it->value.IsString()) {
        SetError(error, InvalidKeyText());
        return false;
    }
    return SetInitializeExchangeRc4Key(std::string_view(it->value.GetString(), it->value.GetStringLength()),
                                       error);
}

}  // namespace QV::WNet
