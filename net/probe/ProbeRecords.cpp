#include "net/probe/ProbeRecords.h"

#include <stdexcept>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace QV::NetworkProbe {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void Text(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void Int(Writer& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

template <typename Fill>
std::string Object(Fill fill) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    fill(w);
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

bool Bool(const rapidjson::Value& object, const char* key) {
    const auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

int IntOf(const rapidjson::Value& object, const char* key) {
    const auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

std::vector<std::string> Texts(const rapidjson::Value& object, const char* key) {
    std::vector<std::string> texts;
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsArray()) return texts;
    for (const auto& value : it->value.GetArray())
        if (value.IsString()) texts.emplace_back(value.GetString(), value.GetStringLength());
    return texts;
}

}  // namespace

std::string DnsLogData::ToJson() const {
    return Object([&](Writer& w) {
        w.Key("ip_addresses");
        w.StartArray();
        for (const std::string& address : ip_addresses)
            w.String(address.data(), static_cast<rapidjson::SizeType>(address.size()));
        w.EndArray();
        Text(w, "connect_ip", connect_ip);
        Text(w, "domain", domain);
        Text(w, "name", name);
        Int(w, "resolve_time", resolve_time);
        Text(w, "error_msg", error_msg);
        Int(w, "code", code);
    });
}

std::string HttpLogData::ToJson() const {
    return Object([&](Writer& w) {
        Text(w, "RemoteIp", RemoteIp);
        Text(w, "Domain", Domain);
        Int(w, "ResolveTime", ResolveTime);
        Text(w, "ErrorMsg", ErrorMsg);
        Int(w, "Code", Code);
    });
}

std::string TcpLogData::ToJson() const {
    return Object([&](Writer& w) {
        Text(w, "RemoteIp", RemoteIp);
        Text(w, "Domain", Domain);
        Int(w, "ConnectTime", ConnectTime);
        Text(w, "ErrorMsg", ErrorMsg);
        Int(w, "Code", Code);
    });
}

std::optional<ConfigData> ConfigData::FromResponse(std::string_view body) {
    rapidjson::Document outer;
    outer.Parse(body.data(), body.size());
    if (outer.HasParseError() || !outer.IsObject()) return std::nullopt;
    const auto data = outer.FindMember("data");
    if (data == outer.MemberEnd() || !data->value.IsString()) return std::nullopt;
    rapidjson::Document inner;
    inner.Parse(data->value.GetString(), data->value.GetStringLength());
    if (inner.HasParseError() || !inner.IsObject()) return std::nullopt;
    ConfigData config;
    config.Weight = IntOf(inner, "Weight");
    config.Timeout = IntOf(inner, "Timeout");
    config.Enable = Bool(inner, "Enable");
    config.EnableTcp = Bool(inner, "EnableTcp");
    config.EnableHttp = Bool(inner, "EnableHttp");
    config.HttpUrls = Texts(inner, "HttpUrls");
    config.TcpServers = Texts(inner, "TcpServers");
    return config;
}

std::optional<std::vector<std::string>> ParseGoogleAnswers(std::string_view body) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject())
        throw std::runtime_error("Google dns reply is not a JSON object");
    const auto answers = document.FindMember("Answer");
    if (answers == document.MemberEnd() || !answers->value.IsArray()) return std::nullopt;
    std::vector<std::string> addresses;
    for (const auto& answer : answers->value.GetArray()) {
        if (!answer.IsObject()) throw std::runtime_error("Google dns answer is not an object");
        const auto data = answer.FindMember("data");
        if (data != answer.MemberEnd() && data->value.IsString())
            addresses.emplace_back(data->value.GetString(), data->value.GetStringLength());
    }
    return addresses;
}

std::string JsonString(std::string_view text) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace QV::NetworkProbe
