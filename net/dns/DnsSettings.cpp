/*
 * Checks, stores and hands out one process-wide set of DNS settings. Load copies the current set,
 * lets the package settings overwrite its fields through the validators below, and stores the copy
 * only when the whole chain has passed. Readers get their own copy from Current, so a later Set
 * does not change what they hold. Set stores what it is given unchecked; the validators run in
 * Load alone.
 */
#include "net/dns/DnsSettings.h"

#include <algorithm>
#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"
#include "net/client/IPAddress.h"

namespace QV::Dns {

namespace {

engine::SettingsStore<DnsSettings>& Store() {
    // Allocated once and never deleted, so the store can still be used while other static objects
    // are being destroyed at exit.
    static auto* store = new engine::SettingsStore<DnsSettings>();
    return *store;
}

bool AllDigits(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidPort(std::string_view port) {
    // The cap of five digits comes before std::stoi, whose argument is then 99999 at most and
    // cannot overflow int. "0" and "65536" pass this line and fail the range below; "00080" is
    // accepted as 80.
    if (port.empty() || port.size() > 5 || !AllDigits(port, port.size())) return false;
    const int value = std::stoi(std::string(port));
    return value > 0 && value <= 65535;
}

// "host" or "host:port"; IPv6 in brackets. Host characters: letters, digits, '-', '.', or an IP literal.
bool ValidAuthority(std::string_view authority, bool ipOnly) {
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        // For "[::1]:8443" close is 4, so host is the three characters "::1", rest is ":8443" and
        // port is "8443". A missing bracket, other text after it, or a bare ":" with no port is
        // refused.
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (!ValidPort(port)) return false;
        }
        // Brackets demand an IP literal even when ipOnly is false.
        return WNet::IPAddress::Parse(host).has_value();
    }
    // The first colon splits host from port, so IPv6 without brackets fails: "::1" would give the
    // port ":1", which is not all digits.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!ValidPort(port)) return false;
    }
    // Catches both an empty authority and one that is only a port, such as ":443".
    if (host.empty()) return false;
    if (ipOnly) return WNet::IPAddress::Parse(host).has_value();
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

bool ValidHost(std::string_view v) {
    return ValidAuthority(v, false);
}
bool ValidAddress(std::string_view v) {
    return ValidAuthority(v, true);
}
bool ValidToken(std::string_view v) {
    return AllDigits(v, 9);
}
bool ValidDesText(std::string_view v) {
    return AllDigits(v, 8);
}

}  // namespace

bool DnsSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    DnsSettings next = Current();
    // The && chain stops at the first refused value, so `error` speaks of that one. Fields already
    // overwritten exist only in `next`, which is dropped on failure.
    const bool ok =
        settings.ReadString(kGoogleHostSetting, next.googleHost,
                            {"a host name with an optional port", &ValidHost}, error) &&
        settings.ReadString(kTencentAddressSetting, next.tencentAddress,
                            {"an IP address with an optional port", &ValidAddress}, error) &&
        settings.ReadString(kTencentTokenSetting, next.tencentToken, {"9 decimal digits", &ValidToken},
                            error) &&
        settings.ReadString(kDesKeySetting, next.desKey, {"8 ASCII digits", &ValidDesText}, error) &&
        settings.ReadString(kDesIvSetting, next.desIv, {"8 ASCII digits", &ValidDesText}, error);
    if (!ok) return false;
    Set(std::move(next));
    return true;
}

DnsSettings DnsSettings::Current() {
    return Store().Get();
}

void DnsSettings::Set(DnsSettings settings) {
    Store().Set(std::move(settings));
}

void DnsSettings::Clear() {
    Set({});
}

std::string DnsSettings::HostOf(std::string_view authority) {
    // "[::1]:8443" yields "::1"; without a closing bracket everything after the opening one is
    // returned. Set does not validate, so malformed text must be tolerated here.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return std::string(
            authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace QV::Dns
