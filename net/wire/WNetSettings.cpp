/*
 * Holds one process-wide settings value: Load edits a copy of it and stores the copy only after
 * the read succeeds, so a value it refuses never reaches Current.
 */
#include "net/wire/WNetSettings.h"

#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"

namespace QV::WNet {

namespace {

engine::SettingsStore<WNetSettings>& Store() {
    // Never deleted, so calls made during static destruction still find it.
    static auto* store = new engine::SettingsStore<WNetSettings>();
    return *store;
}

}  // namespace

bool WNetSettings::IsValidInitializeExchangeRc4Key(std::string_view key) {
    if (key.size() != kInitializeExchangeRc4KeyLength) {
        return false;
    }
    for (char c : key) {
        // Space to tilde pass; bytes from 0x80 up fail whether char is signed (negative, below
        // 0x20) or unsigned (above 0x7e).
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

bool WNetSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    WNetSettings next = Current();
    if (!settings.ReadString(kInitializeExchangeRc4KeySetting, next.initializeExchangeRc4Key,
                             {"24 printable ASCII characters", &IsValidInitializeExchangeRc4Key}, error))
        return false;
    Set(std::move(next));
    return true;
}

WNetSettings WNetSettings::Current() {
    return Store().Get();
}

void WNetSettings::Set(WNetSettings settings) {
    Store().Set(std::move(settings));
}

void WNetSettings::Clear() {
    Set({});
}

}  // namespace QV::WNet
