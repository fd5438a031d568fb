#pragma once
// Settings of the engine's HTTP(S) client. The app hands them over from the package settings; tests set
// their own. Any thread.

#include <string>
#include <string_view>

namespace engine {

class HttpSettings {
  public:
    // A PEM file of the certificate authorities that TLS peers are checked against, instead of the system's
    // (for local peers with a throw-away authority). Peer and host name checks stay on either way. The path
    // is used as given: absolute, or relative to the working folder. Read at each request's Send.
    static constexpr std::string_view kCaFileSetting = "http.caFile";

    // Reads the settings of the package settings object (JSON text, engine::PackageSettings::settings). A
    // missing key leaves the value as it is; a value that is not a text, or malformed JSON, is refused:
    // false, error naming the setting, nothing changed.
    static bool Load(std::string_view settingsJson, std::string* error = nullptr);

    // Empty: the system's authorities.
    static std::string CaFile();
    static void SetCaFile(std::string path);
    // Back to the defaults (tests).
    static void Clear();
};

}  // namespace engine
