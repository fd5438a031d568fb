/*
 * Turns the SDK's records into JSON text and fills them from it. Writing goes through one
 * JsonWriter per call, and the order of the Field calls is the order of the keys in the text.
 * Reading follows one pattern in the three FromJson methods: parse, work on a copy of the record,
 * and move the copy in only when every check has passed. So a failed read leaves the record as it
 * was, and a key absent from the text keeps the value it had.
 */
#include "platform/sdk/WsdkConfig.h"

#include "platform/common/JsonFields.h"

namespace QV::NativeCore {

using detail::Field;
using detail::FieldReader;
using detail::JsonWriter;

namespace {

// The size is passed along, so a text with a zero character inside is not cut short there.
std::string Text(const rapidjson::StringBuffer& buffer) {
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A role field as the scripts may give it: a text, or a number written as its text.
bool RoleText(const rapidjson::Value& v, std::string& out) {
    // A text is taken as it is, and a number is written back as JSON, so 12 becomes "12".
    // Booleans, arrays, objects and null give false and leave `out` untouched.
    if (v.IsString()) return FieldReader::Convert(v, out);
    if (!v.IsNumber()) return false;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    v.Accept(w);
    out = Text(buffer);
    return true;
}

}  // namespace

// The two enums go out as their numbers: Production is written as 1.
std::string WsdkConfig::ToJson() const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Field(w, "environment", static_cast<int32_t>(environment));
    Field(w, "loginCenterUrl", loginCenterUrl);
    Field(w, "gameCode", gameCode);
    Field(w, "gameName", gameName);
    Field(w, "language", language);
    Field(w, "area", static_cast<int32_t>(area));
    Field(w, "vsn", vsn);
    Field(w, "channel", channel);
    Field(w, "sessionId", sessionId);
    w.EndObject();
    return Text(buffer);
}

bool WsdkConfig::FromJson(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    if (!detail::ParseObject(json, doc, error)) return false;
    WsdkConfig next = *this;
    // The enums are read through plain integers, so that a number outside the enum can be refused
    // before it is cast. They start from the current values, which stand when the key is absent.
    int32_t env = static_cast<int32_t>(next.environment), dnsArea = static_cast<int32_t>(next.area);
    FieldReader reader(doc);
    reader.Read("environment", env)
        .Read("loginCenterUrl", next.loginCenterUrl)
        .Read("gameCode", next.gameCode)
        .Read("gameName", next.gameName)
        .Read("language", next.language)
        .Read("area", dnsArea)
        .Read("vsn", next.vsn)
        .Read("channel", next.channel)
        .Read("sessionId", next.sessionId);
    // The range is judged only when the reader has no complaint; otherwise the branch below
    // reports the reader's own error. An environment of 2 is refused here, and nothing of the text
    // is kept.
    if (reader.Ok() && (env < 0 || env > 1 || dnsArea < 0 || dnsArea > 1)) {
        if (error) *error = "environment and area are 0 or 1";
        return false;
    }
    if (!reader.Ok()) {
        if (error) *error = reader.Error();
        return false;
    }
    next.environment = static_cast<WsdkEnvironment>(env);
    next.area = static_cast<Dns::DnsArea>(dnsArea);
    *this = std::move(next);
    return true;
}

std::string RoleInfo::ToJson() const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Field(w, "accountId", accountId);
    Field(w, "sid", sid);
    Field(w, "serverName", serverName);
    Field(w, "userId", userId);
    Field(w, "userName", userName);
    Field(w, "level", level);
    Field(w, "vip", vip);
    Field(w, "token", token);
    Field(w, "avatar", avatar);
    Field(w, "sessionId", sessionId);
    // These entries share the top level with the ten named keys instead of standing under
    // "optional". FromJson looks for them under "optional", so a text written here does not bring
    // them back when read again.
    for (const auto& [key, value] : optional) Field(w, key.c_str(), value);
    w.EndObject();
    return Text(buffer);
}

bool RoleInfo::FromJson(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    if (!detail::ParseObject(json, doc, error)) return false;
    RoleInfo next = *this;
    // The pointers lead into `next`, so the table is good only until `next` is moved from at the
    // end.
    const std::pair<const char*, std::string*> fields[] = {{"accountId", &next.accountId},
                                                           {"sid", &next.sid},
                                                           {"serverName", &next.serverName},
                                                           {"userId", &next.userId},
                                                           {"userName", &next.userName},
                                                           {"level", &next.level},
                                                           {"vip", &next.vip},
                                                           {"token", &next.token},
                                                           {"avatar", &next.avatar},
                                                           {"sessionId", &next.sessionId}};
    for (const auto& [key, field] : fields) {
        auto it = doc.FindMember(key);
        // Null counts as absent, and the field keeps its value.
        if (it == doc.MemberEnd() || it->value.IsNull()) continue;
        if (!RoleText(it->value, *field)) {
            if (error) *error = std::string("the key \"") + key + "\" has another type";
            return false;
        }
    }
    auto extra = doc.FindMember("optional");
    if (extra != doc.MemberEnd() && !extra->value.IsNull()) {
        if (!extra->value.IsObject()) {
            if (error) *error = "the key \"optional\" has another type";
            return false;
        }
        // A given "optional" object replaces the earlier entries as a whole; an empty one clears
        // them. Without the key, or with null, they stay.
        next.optional.clear();
        for (const auto& member : extra->value.GetObject()) {
            std::string value;
            if (!RoleText(member.value, value)) {
                if (error) *error = "the key \"optional\" has another type";
                return false;
            }
            next.optional.emplace_back(member.name.GetString(), std::move(value));
        }
    }
    *this = std::move(next);
    return true;
}

// Both keys may be missing; only a text that does not parse to an object or a value of another
// type makes this fail.
bool ApplicationData::FromJson(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    if (!detail::ParseObject(json, doc, error)) return false;
    FieldReader reader(doc);
    ApplicationData next = *this;
    reader.Read("identifier", next.identifier).Read("version", next.version);
    if (!reader.Ok()) {
        if (error) *error = reader.Error();
        return false;
    }
    *this = std::move(next);
    return true;
}

}  // namespace QV::NativeCore
