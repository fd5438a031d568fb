#pragma once
// The login centre's requests and replies (JSON keys are the field names, in declaration order). Keys
// missing from a reply keep the defaults; keys a record does not have are ignored. errno is a macro of the C
// library, so that field is errno_ here and "errno" in JSON and for the scripts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV::NativeCore {

struct ReqFullCfg {
    std::optional<std::string> vsn;
    std::optional<std::string> appVsn;
    int32_t sid = 0;
    std::optional<std::string> appName;
    int32_t fullPack = 0;
    std::string ToJson() const;
};

struct Version {
    std::optional<std::string> vsn;
    std::optional<std::string> md5;
};

struct RspFullCfg {
    int32_t errno_ = 0;
    std::optional<std::string> errmsg;
    std::optional<Version> vsn;
    std::optional<Version> full_vsn;
    std::optional<std::vector<std::string>> cdnUrl;
    std::optional<std::string> storeUrl;
    bool disableApkDownload = false;
    int32_t cluster_type = 0;
    std::optional<std::string> cluster_addr;
    std::optional<std::string> speedCheckFile;
    std::optional<std::string> wpay_addr, wchat_addr, community_srv_new_addr, community_web_new_addr,
        aics_ws_addr, aics_http_addr, aics_webview_addr, survey_webview_addr, wgate_addr;

    // False, `error` saying why, for a text that is no JSON object or holds a key of another JSON type.
    bool FromJson(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;
    // The nine service addresses, in the order the combination overlays them.
    struct ServiceAddress {
        const char* key;
        std::optional<std::string> RspFullCfg::*field;
    };
    static constexpr size_t kServiceAddressCount = 9;
    static const ServiceAddress kServiceAddresses[kServiceAddressCount];
    // The place of a key among them; -1 for another key.
    static int ServiceAddressIndex(std::string_view key);
};

struct ReqServers {
    std::optional<std::string> appName;
    int64_t account = 0;
    int32_t cluster_type = 0;
    std::string ToJson() const;
};

struct Server {
    int32_t sid = 0;
    std::optional<std::string> name;
    uint32_t ctime = 0;
    uint32_t status = 0;
    int32_t recommend = 0;
    int32_t bdid = 0;
};

struct RoleDigest {
    int32_t account = 0, roleId = 0, sid = 0;
    std::optional<std::string> name;
    int32_t logo = 0;
    int64_t exp = 0;
    int32_t vexp = 0, ctime = 0, last_online_time = 0, last_offline_time = 0, head_frame = 0, lv = 0;
};

struct RspServers {
    int32_t errno_ = 0;
    std::optional<std::string> errmsg;
    std::optional<std::vector<Server>> servers;
    std::optional<std::vector<RoleDigest>> roles;
    bool in_white_list = false;
    bool maintain_open = false;
    int64_t maintain_finish_time = 0;
    bool FromJson(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;
};

struct ReqNotice {
    int32_t language = 0;
    std::optional<std::string> md5;
    std::optional<std::string> appName;
    int32_t cluster_type = 0;
    std::string ToJson() const;
};

struct RspNotice {
    int32_t errno_ = 0;
    std::optional<std::string> errmsg;
    int32_t status = 0;
    std::optional<std::string> notice;
    std::optional<std::string> md5;
    std::optional<std::string> appName;
    bool FromJson(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;
};

}  // namespace QV::NativeCore
