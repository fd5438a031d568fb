#pragma once
// Deployment settings of the HTTPS DNS resolvers and the network probe: the two services' addresses, the
// HTTPDNS account token and the cache file key. Loaded from the package settings; tests set their own;
// never logged (errors name the setting only). Any thread.

#include <string>
#include <string_view>

namespace engine {
class PackageSettings;
}

namespace QV::Dns {

struct DnsSettings {
    // Authority (host, or host:port) of the DNS-over-HTTPS JSON service.
    static constexpr std::string_view kGoogleHostSetting = "dns.googleHost";
    // IP literal (IPv4, or IPv6 in brackets), optionally with ":port", of the HTTPDNS service.
    static constexpr std::string_view kTencentAddressSetting = "dns.tencentAddress";
    // The HTTPDNS account token: 9 decimal digits.
    static constexpr std::string_view kTencentTokenSetting = "dns.tencentToken";
    // DES key and initialisation vector of the cache files: 8 ASCII digits each.
    static constexpr std::string_view kDesKeySetting = "dns.desKey";
    static constexpr std::string_view kDesIvSetting = "dns.desIv";

    // "" until set.
    std::string googleHost;
    std::string tencentAddress;
    std::string tencentToken;
    std::string desKey;
    std::string desIv;

    // A missing key leaves its value as it is; a malformed value refuses the whole load: false, `error`
    // naming the setting, nothing changed.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static DnsSettings Current();
    static void Set(DnsSettings settings);
    // Forgets every value (tests).
    static void Clear();

    // The host part of an authority ("h" of "h:443", "::1" of "[::1]:8443").
    static std::string HostOf(std::string_view authority);
};

}  // namespace QV::Dns
