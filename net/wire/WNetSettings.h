#pragma once

#include <string>
#include <string_view>

namespace QV::WNet {

// Deployment settings of the connection library. The app hands them over at start-up from the package
// settings; tests set their own. Values are never logged: errors name the setting only.
class WNetSettings {
  public:
    // The shared initial handshake key, the default of every connect configuration's
    // initializeExchangeRc4Key: 24 printable ASCII characters.
    static constexpr std::string_view kInitializeExchangeRc4KeySetting = "wnet.initializeExchangeRc4Key";
    static constexpr std::size_t kInitializeExchangeRc4KeyLength = 24;

    // Reads the settings of the package settings object (JSON text, engine::PackageSettings::settings).
    // A missing key leaves the stored value as it is; a malformed value is refused: false, `error` naming the
    // setting, the stored value unchanged. Malformed JSON is refused likewise.
    static bool Load(std::string_view settingsJson, std::string* error = nullptr);

    // False (nothing stored, `error` naming the setting) unless `key` is 24 printable ASCII characters.
    static bool SetInitializeExchangeRc4Key(std::string_view key, std::string* error = nullptr);
    // "" until set.
    static std::string InitializeExchangeRc4Key();
    static bool IsValidInitializeExchangeRc4Key(std::string_view key);
    // Forgets every value (tests).
    static void Clear();
};

}  // namespace QV::WNet
