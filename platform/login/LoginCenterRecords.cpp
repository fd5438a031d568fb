/*
 * Converts the login centre's records between C++ and JSON text. A reply passes through
 * ReadRecord, which parses the text, lets a lambda name the keys and replaces the record only when
 * all of them read well; output passes through Object, which puts the braces around what a lambda
 * writes. The ReadFields and Put overloads do the same work for the records nested inside a reply.
 * A table of the service addresses ties each JSON key to its member and is shared with the code
 * that overlays them.
 */
#include "platform/login/LoginCenterRecords.h"

#include "platform/common/JsonFields.h"

namespace QV::NativeCore {

using detail::Field;
using detail::FieldReader;
using detail::JsonWriter;

// Fills out directly, without a copy of its own, so out may be partly changed when the result is
// false. ReadRecord's copy of the enclosing record absorbs that.
bool ReadFields(const rapidjson::Value& v, Version& out) {
    return FieldReader(v).Read("vsn", out.vsn).Read("md5", out.md5).Ok();
}
// Has to stay in the namespace of Version: the field templates live elsewhere and find this
// overload through the type of their argument.
void Put(JsonWriter& w, const Version& v) {
    w.StartObject();
    Field(w, "vsn", v.vsn);
    Field(w, "md5", v.md5);
    w.EndObject();
}
// The key strings are repeated in the Put below. A field added to one side only would be lost when
// a record is written and read again.
bool ReadFields(const rapidjson::Value& v, Server& out) {
    return FieldReader(v)
        .Read("sid", out.sid)
        .Read("name", out.name)
        .Read("ctime", out.ctime)
        .Read("status", out.status)
        .Read("recommend", out.recommend)
        .Read("bdid", out.bdid)
        .Ok();
}
void Put(JsonWriter& w, const Server& v) {
    w.StartObject();
    Field(w, "sid", v.sid);
    Field(w, "name", v.name);
    Field(w, "ctime", v.ctime);
    Field(w, "status", v.status);
    Field(w, "recommend", v.recommend);
    Field(w, "bdid", v.bdid);
    w.EndObject();
}
// exp is the one 64-bit number here; the other numbers are read as int32_t.
bool ReadFields(const rapidjson::Value& v, RoleDigest& out) {
    return FieldReader(v)
        .Read("account", out.account)
        .Read("roleId", out.roleId)
        .Read("sid", out.sid)
        .Read("name", out.name)
        .Read("logo", out.logo)
        .Read("exp", out.exp)
        .Read("vexp", out.vexp)
        .Read("ctime", out.ctime)
        .Read("last_online_time", out.last_online_time)
        .Read("last_offline_time", out.last_offline_time)
        .Read("head_frame", out.head_frame)
        .Read("lv", out.lv)
        .Ok();
}
// The order of these calls is the order of the keys in the text.
void Put(JsonWriter& w, const RoleDigest& v) {
    w.StartObject();
    Field(w, "account", v.account);
    Field(w, "roleId", v.roleId);
    Field(w, "sid", v.sid);
    Field(w, "name", v.name);
    Field(w, "logo", v.logo);
    Field(w, "exp", v.exp);
    Field(w, "vexp", v.vexp);
    Field(w, "ctime", v.ctime);
    Field(w, "last_online_time", v.last_online_time);
    Field(w, "last_offline_time", v.last_offline_time);
    Field(w, "head_frame", v.head_frame);
    Field(w, "lv", v.lv);
    w.EndObject();
}

namespace {

// fill adds members only, as the braces are written here. The text is copied out before the local
// buffer goes away.
template <typename Fill>
std::string Object(Fill fill) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    fill(w);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads into a copy, so a failed reading leaves the record as it was.
template <typename T, typename Read>
bool ReadRecord(std::string_view json, T& record, std::string* error, Read read) {
    rapidjson::Document doc;
    // Text that is no JSON object stops here, before the record is touched; ParseObject is given
    // error to explain why.
    if (!detail::ParseObject(json, doc, error)) return false;
    // Starting from the present values means a key missing from json keeps what the record held:
    // the default in a new record, but the earlier value when one record is read into twice.
    T next = record;
    FieldReader reader(doc);
    read(reader, next);
    // Checked once after the whole chain, so a single unreadable field rejects the entire reply. A
    // null error pointer means the caller does not want the reason.
    if (!reader.Ok()) {
        if (error) *error = reader.Error();
        return false;
    }
    // The only write to the caller's record.
    record = std::move(next);
    return true;
}

}  // namespace

std::string ReqFullCfg::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "vsn", vsn);
        Field(w, "appVsn", appVsn);
        Field(w, "sid", sid);
        Field(w, "appName", appName);
        Field(w, "fullPack", fullPack);
    });
}

// The position of an entry is its index for ServiceAddressIndex and for the overlay in
// WLogin::CombinedConfig, which adds missing keys in this order. Keep kServiceAddressCount equal
// to the number of entries: a larger count would leave entries with a null key, which the
// comparisons would then read.
const RspFullCfg::ServiceAddress RspFullCfg::kServiceAddresses[kServiceAddressCount] = {
    {"wgate_addr", &RspFullCfg::wgate_addr},
    {"wpay_addr", &RspFullCfg::wpay_addr},
    {"wchat_addr", &RspFullCfg::wchat_addr},
    {"community_srv_new_addr", &RspFullCfg::community_srv_new_addr},
    {"community_web_new_addr", &RspFullCfg::community_web_new_addr},
    {"aics_ws_addr", &RspFullCfg::aics_ws_addr},
    {"aics_http_addr", &RspFullCfg::aics_http_addr},
    {"aics_webview_addr", &RspFullCfg::aics_webview_addr},
    {"survey_webview_addr", &RspFullCfg::survey_webview_addr}};

// Compares whole keys, case included: "wpay_addr" gives 1, "vsn_addr" gives -1. Callers must test
// for -1 before using the result as an index.
int RspFullCfg::ServiceAddressIndex(std::string_view key) {
    for (size_t i = 0; i < kServiceAddressCount; ++i)
        if (key == kServiceAddresses[i].key) return static_cast<int>(i);
    return -1;
}

// A new service address needs its own Read line here, since reading does not go through the table.
bool RspFullCfg::FromJson(std::string_view json, std::string* error) {
    return ReadRecord(json, *this, error, [](FieldReader& r, RspFullCfg& c) {
        r.Read("errno", c.errno_)
            .Read("errmsg", c.errmsg)
            .Read("vsn", c.vsn)
            .Read("full_vsn", c.full_vsn)
            .Read("cdnUrl", c.cdnUrl)
            .Read("storeUrl", c.storeUrl)
            .Read("disableApkDownload", c.disableApkDownload)
            .Read("cluster_type", c.cluster_type)
            .Read("cluster_addr", c.cluster_addr)
            .Read("speedCheckFile", c.speedCheckFile)
            .Read("wpay_addr", c.wpay_addr)
            .Read("wchat_addr", c.wchat_addr)
            .Read("community_srv_new_addr", c.community_srv_new_addr)
            .Read("community_web_new_addr", c.community_web_new_addr)
            .Read("aics_ws_addr", c.aics_ws_addr)
            .Read("aics_http_addr", c.aics_http_addr)
            .Read("aics_webview_addr", c.aics_webview_addr)
            .Read("survey_webview_addr", c.survey_webview_addr)
            .Read("wgate_addr", c.wgate_addr);
    });
}

std::string RspFullCfg::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "errno", errno_);
        Field(w, "errmsg", errmsg);
        Field(w, "vsn", vsn);
        Field(w, "full_vsn", full_vsn);
        Field(w, "cdnUrl", cdnUrl);
        Field(w, "storeUrl", storeUrl);
        Field(w, "disableApkDownload", disableApkDownload);
        Field(w, "cluster_type", cluster_type);
        Field(w, "cluster_addr", cluster_addr);
        Field(w, "speedCheckFile", speedCheckFile);
        // The table begins with wgate_addr, but the JSON order puts it last, so the loop passes
        // over it and the line below writes it. The string_view makes the test compare characters;
        // two const char pointers would compare addresses.
        for (const ServiceAddress& address : kServiceAddresses)
            if (std::string_view(address.key) != "wgate_addr") Field(w, address.key, this->*address.field);
        Field(w, "wgate_addr", wgate_addr);
    });
}

std::string ReqServers::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "appName", appName);
        Field(w, "account", account);
        Field(w, "cluster_type", cluster_type);
    });
}

// The elements of servers and roles are read by the ReadFields overloads above.
bool RspServers::FromJson(std::string_view json, std::string* error) {
    return ReadRecord(json, *this, error, [](FieldReader& r, RspServers& s) {
        r.Read("errno", s.errno_)
            .Read("errmsg", s.errmsg)
            .Read("servers", s.servers)
            .Read("roles", s.roles)
            .Read("in_white_list", s.in_white_list)
            .Read("maintain_open", s.maintain_open)
            .Read("maintain_finish_time", s.maintain_finish_time);
    });
}

std::string RspServers::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "errno", errno_);
        Field(w, "errmsg", errmsg);
        Field(w, "servers", servers);
        Field(w, "roles", roles);
        Field(w, "in_white_list", in_white_list);
        Field(w, "maintain_open", maintain_open);
        Field(w, "maintain_finish_time", maintain_finish_time);
    });
}

std::string ReqNotice::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "language", language);
        Field(w, "md5", md5);
        Field(w, "appName", appName);
        Field(w, "cluster_type", cluster_type);
    });
}

bool RspNotice::FromJson(std::string_view json, std::string* error) {
    return ReadRecord(json, *this, error, [](FieldReader& r, RspNotice& n) {
        r.Read("errno", n.errno_)
            .Read("errmsg", n.errmsg)
            .Read("status", n.status)
            .Read("notice", n.notice)
            .Read("md5", n.md5)
            .Read("appName", n.appName);
    });
}

std::string RspNotice::ToJson() const {
    return Object([&](JsonWriter& w) {
        Field(w, "errno", errno_);
        Field(w, "errmsg", errmsg);
        Field(w, "status", status);
        Field(w, "notice", notice);
        Field(w, "md5", md5);
        Field(w, "appName", appName);
    });
}

}  // namespace QV::NativeCore
