#pragma once
// Time-outs of the HTTP adapter, from the package settings. The CA file is engine::HttpSettings'
// "http.caFile". Any thread.

#include <string>
#include <string_view>

namespace engine {
class PackageSettings;
}

namespace QV::Http {

struct HttpPackageSettings {
    static constexpr std::string_view kConnectTimeoutSetting = "http.connectTimeoutSeconds";
    static constexpr std::string_view kTotalTimeoutSetting = "http.totalTimeoutSeconds";

    int connectTimeoutSeconds = 15;
    int totalTimeoutSeconds = 60;  // a request still unanswered then ends as no response

    // Reads both keys of the package settings; a missing key leaves the value. False (error naming the
    // setting) for a value that is not a whole number from 1 to 3600; nothing changes then.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static HttpPackageSettings Current();
    static void Set(HttpPackageSettings settings);
    // Back to the defaults (tests).
    static void Clear();
};

}  // namespace QV::Http
