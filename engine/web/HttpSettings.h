#pragma once
// Settings of the engine's HTTP(S) client, from the package settings; tests set their own. Any thread.

#include <string>
#include <string_view>

namespace engine {

class PackageSettings;

struct HttpSettings {
    // A PEM file of the certificate authorities that TLS peers are checked against, instead of the system's
    // (for local peers with a throw-away authority). Peer and host name checks stay on either way. The path
    // is used as given: absolute, or relative to the working folder. Read at each request's Send.
    static constexpr std::string_view kCaFileSetting = "http.caFile";

    std::string caFile;  // empty: the system's authorities

    // A missing key leaves the value as it is; a refused value changes nothing (error names the key).
    static bool Load(const PackageSettings& settings, std::string* error = nullptr);
    static HttpSettings Current();
    static void Set(HttpSettings settings);
    // Back to the defaults (tests).
    static void Clear();

    // Current().caFile, for the many readers of that one value.
    static std::string CaFile() { return Current().caFile; }
};

}  // namespace engine
