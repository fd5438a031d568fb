#pragma once
// The SDK's start record, its update, the role record and the packaged application data, with their JSON
// forms (keys in the order the native side and the log service read them).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/dns/DnsManager.h"

namespace QV::NativeCore {

enum class WsdkEnvironment { Sandbox = 0, Production = 1 };

struct WsdkConfig {
    WsdkEnvironment environment = WsdkEnvironment::Sandbox;
    std::optional<std::string> loginCenterUrl;
    std::optional<std::string> gameCode;
    std::optional<std::string> gameName;
    std::optional<std::string> language;
    Dns::DnsArea area = Dns::DnsArea::Global;
    std::optional<std::string> vsn;
    std::string channel;
    std::optional<std::string> sessionId;

    // environment, loginCenterUrl, then the seven fields; none is null.
    std::string ToJson() const;
    // Fills the keys present; false, `error` naming the key, for a text that is no object or a key of another
    // type.
    bool FromJson(std::string_view json, std::string* error = nullptr);
};

struct WsdkUpdatedConfig {
    std::string language;
};

struct RoleInfo {
    std::string accountId, sid, serverName, userId, userName, level, vip, token, avatar, sessionId;
    std::vector<std::pair<std::string, std::string>> optional;  // in the order given

    // The ten fields, then every optional entry as one more top-level string key.
    std::string ToJson() const;
    // Fills the named fields and "optional" (an object of strings); numbers are taken as their text.
    bool FromJson(std::string_view json, std::string* error = nullptr);
};

struct ApplicationData {
    std::optional<std::string> identifier;
    std::optional<std::string> version;
    bool FromJson(std::string_view json, std::string* error = nullptr);
};

}  // namespace QV::NativeCore
