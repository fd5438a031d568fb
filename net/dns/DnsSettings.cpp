#include "net/dns/DnsSettings.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>

#include <rapidjson/document.h>

#include "net/client/IPAddress.h"

namespace QV::Dns {

namespace {

struct Values {
    std::string googleHost;
    std::string tencentAddress;
    std::string tencentToken;
    std::string desKey;
    std::string desIv;
};

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}

Values& Stored() {
    static Values values;  // guarded by SettingsMutex()
    return values;
}

bool AllDigits(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || !AllDigits(port, port.size())) return false;
    const int value = std::stoi(std::string(port));
    return value > 0 && value <= 65535;
}

// "host" or "host:port"; IPv6 in brackets. Host characters: letters, digits, '-', '.', or an IP literal.
bool ValidAuthority(std::string_view authority, bool ipOnly) {
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (!ValidPort(port)) return false;
        }
        return WNet::IPAddress::Parse(host).has_value();
    }
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!ValidPort(port)) return false;
    }
    if (host.empty()) return false;
    if (ipOnly) return WNet::IPAddress::Parse(host).has_value();
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

struct Setting {
    std::string_view name;
    std::string_view rule;
    std::function<bool(std::string_view)> valid;
    std::string Values::*field;
};

const std::array<Setting, 5>& Settings() {
    static const std::array<Setting, 5> settings = {{
        {DnsSettings::kGoogleHostSetting, "a host name with an optional port",
         [](std::string_view v) { return ValidAuthority(v, false); }, &Values::googleHost},
        {DnsSettings::kTencentAddressSetting, "an IP address with an optional port",
         [](std::string_view v) { return ValidAuthority(v, true); }, &Values::tencentAddress},
        {DnsSettings::kTencentTokenSetting, "9 decimal digits",
         [](std::string_view v) { return AllDigits(v, 9); }, &Values::tencentToken},
        {DnsSettings::kDesKeySetting, "8 ASCII digits", [](std::string_view v) { return AllDigits(v, 8); },
         &Values::desKey},
        {DnsSettings::kDesIvSetting, "8 ASCII digits", [](std::string_view v) { return AllDigits(v, 8); },
         &Values::desIv},
    }};
    return settings;
}

void SetError(std::string* error, const Setting& setting) {
    if (error != nullptr)
        *error = "Setting \"" + std::string(setting.name) + "\" must be " + std::string(setting.rule) + ".";
}

bool Set(std::size_t index, std::string_view value, std::string* error) {
    const Setting& setting = Settings()[index];
    if (!setting.valid(value)) {
        SetError(error, setting);
        return false;
    }
    std::lock_guard lock(SettingsMutex());
    Stored().*setting.field = std::string(value);
    return true;
}

std::string Get(std::string Values::*field) {
    std::lock_guard lock(SettingsMutex());
    return Stored().*field;
}

}  // namespace

bool DnsSettings::Load(std::string_view settingsJson, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(settingsJson.data(), settingsJson.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        if (error != nullptr) *error = "Package settings are not a JSON object.";
        return false;
    }
    Values loaded;
    {
        std::lock_guard lock(SettingsMutex());
        loaded = Stored();
    }
    for (const Setting& setting : Settings()) {
        const auto it = doc.FindMember(rapidjson::StringRef(setting.name.data(), setting.name.size()));
        if (it == doc.MemberEnd()) continue;
        if (!it->value.IsString() ||
            !setting.valid(std::string_view(it->value.GetString(), it->value.GetStringLength()))) {
            SetError(error, setting);
            return false;
        }
        loaded.*setting.field = std::string(it->value.GetString(), it->value.GetStringLength());
    }
    std::lock_guard lock(SettingsMutex());
    Stored() = std::move(loaded);
    return true;
}

bool DnsSettings::SetGoogleHost(std::string_view value, std::string* error) {
    return Set(0, value, error);
}
bool DnsSettings::SetTencentAddress(std::string_view value, std::string* error) {
    return Set(1, value, error);
}
bool DnsSettings::SetTencentToken(std::string_view value, std::string* error) {
    return Set(2, value, error);
}
bool DnsSettings::SetDesKey(std::string_view value, std::string* error) {
    return Set(3, value, error);
}
bool DnsSettings::SetDesIv(std::string_view value, std::string* error) {
    return Set(4, value, error);
}

std::string DnsSettings::GoogleHost() {
    return Get(&Values::googleHost);
}
std::string DnsSettings::TencentAddress() {
    return Get(&Values::tencentAddress);
}
std::string DnsSettings::TencentToken() {
    return Get(&Values::tencentToken);
}
std::string DnsSettings::DesKey() {
    return Get(&Values::desKey);
}
std::string DnsSettings::DesIv() {
    return Get(&Values::desIv);
}

void DnsSettings::Clear() {
    std::lock_guard lock(SettingsMutex());
    Stored() = {};
}

std::string DnsSettings::HostOf(std::string_view authority) {
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return std::string(
            authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace QV::Dns
