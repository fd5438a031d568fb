#pragma once
// The network probe's records and its configuration, with their JSON forms (keys in the order below). Every
// text a record writes is kept to the connection library's size for peer text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV::NetworkProbe {

struct DnsLogData {
    std::vector<std::string> ip_addresses;
    std::string connect_ip;
    std::string domain;
    std::string name;      // "System", "Google" or "Tencent"
    int resolve_time = 0;  // ms
    std::string error_msg;
    int code = 0;  // 0 success, 1 time-out, -1 other failure
    std::string ToJson() const;
};

struct HttpLogData {
    std::string RemoteIp;
    std::string Domain;
    int ResolveTime = 0;  // ms: the request's duration
    std::string ErrorMsg;
    int Code = 0;  // the HTTP status for checks; 0, 1 or -1 otherwise
    std::string ToJson() const;
};

struct TcpLogData {
    std::string RemoteIp;
    std::string Domain;
    int ConnectTime = 0;  // ms
    std::string ErrorMsg;
    int Code = 0;
    std::string ToJson() const;
};

struct ConfigData {
    int Weight = 0;
    int Timeout = 0;  // seconds; 0 keeps the current time-out
    bool Enable = false;
    bool EnableTcp = false;
    bool EnableHttp = false;
    std::vector<std::string> HttpUrls;
    std::vector<std::string> TcpServers;

    // The login centre's reply {"data": "<ConfigData JSON>"}; none when either level does not read.
    static std::optional<ConfigData> FromResponse(std::string_view body);
};

// The reply of the DNS-over-HTTPS JSON service: the answers' "data", or none without an answer list.
// Throws std::runtime_error for a text that is not such an object.
std::optional<std::vector<std::string>> ParseGoogleAnswers(std::string_view body);

// A text as a JSON string (for the "Crash" record), kept to the same size.
std::string JsonString(std::string_view text);

}  // namespace QV::NetworkProbe
