#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {
class PackageSettings;
}

namespace QV::WNet {

// Deployment settings of the connection library, from the package settings; tests set their own. Values are
// never logged: errors name the setting only. Any thread.
struct WNetSettings {
    // The shared initial handshake key, the default of every connect configuration's
    // initializeExchangeRc4Key: 24 printable ASCII characters.
    static constexpr std::string_view kInitializeExchangeRc4KeySetting = "wnet.initializeExchangeRc4Key";
    static constexpr std::size_t kInitializeExchangeRc4KeyLength = 24;

    std::string initializeExchangeRc4Key;  // "" until set

    // A missing key leaves the stored value as it is; a malformed value is refused: false, `error` naming the
    // setting, nothing changed.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static WNetSettings Current();
    static void Set(WNetSettings settings);
    // Forgets every value (tests).
    static void Clear();

    static bool IsValidInitializeExchangeRc4Key(std::string_view key);
};

}  // namespace QV::WNet
