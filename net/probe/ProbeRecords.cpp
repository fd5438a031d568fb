/*
 * Writes the probe's records as JSON and reads the two kinds of reply it receives. Each ToJson
 * hands Object a function that adds the members, and texts pass through String on their way out,
 * which limits their size. On the reading side the surrounding JSON must parse, while single
 * configuration members that are missing or of the wrong type fall back to zero, false or empty.
 * Nothing is kept between calls.
 */
#include "net/probe/ProbeRecords.h"

#include <stdexcept>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "net/detail/PeerInput.h"

namespace QV::NetworkProbe {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Every text of a record may come from a peer (addresses, hosts of the probe configuration, reason
// phrases): each is kept to a size.
void String(Writer& w, const std::string& value) {
    // The size is passed along, so a zero byte inside the text does not end it early.
    const std::string kept = WNet::detail::PeerText(value);
    w.String(kept.data(), static_cast<rapidjson::SizeType>(kept.size()));
}

void Text(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    String(w, value);
}

void Int(Writer& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

// Supplies the braces around what fill writes. fill must add complete key and value pairs and
// close the arrays it opens, or the writer's nesting breaks.
template <typename Fill>
std::string Object(Fill fill) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    fill(w);
    w.EndObject();
    // Copied by length before the buffer goes out of scope.
    return {buffer.GetString(), buffer.GetSize()};
}

// A missing key or a value that is not a boolean reads as false, so a configuration without Enable
// keeps the probe off.
bool Bool(const QVFramework::JsonDictionary& object, std::string_view key) {
    const QVFramework::JsonValue* value = object.Find(key);
    const bool* flag = value != nullptr ? value->Get<bool>() : nullptr;
    return flag != nullptr && *flag;
}

int IntOf(const QVFramework::JsonDictionary& object, std::string_view key) {
    return WNet::detail::Int32Member(object, key).value_or(0);
}

// Entries that are not strings are skipped one by one, so a bad entry does not cost the rest of
// the list.
std::vector<std::string> Texts(const QVFramework::JsonDictionary& object, std::string_view key) {
    std::vector<std::string> texts;
    const QVFramework::JsonList* list = WNet::detail::ListMember(object, key);
    if (list == nullptr) return texts;
    for (const QVFramework::JsonValue& value : *list)
        if (const std::string* text = value.Get<std::string>()) texts.push_back(*text);
    return texts;
}

}  // namespace

std::string DnsLogData::ToJson() const {
    return Object([&](Writer& w) {
        w.Key("ip_addresses");
        // The array is written even when there are no addresses, so the member is [] and not
        // absent.
        w.StartArray();
        for (const std::string& address : ip_addresses) String(w, address);
        w.EndArray();
        Text(w, "connect_ip", connect_ip);
        Text(w, "domain", domain);
        Text(w, "name", name);
        Int(w, "resolve_time", resolve_time);
        Text(w, "error_msg", error_msg);
        Int(w, "code", code);
    });
}

// Code carries an HTTP status or the probe's own 1 and -1, depending on which check filled the
// record.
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
    const std::optional<QVFramework::JsonDictionary> outer = WNet::detail::ParsePeerObject(body);
    if (!outer) return std::nullopt;
    // The configuration is JSON inside a JSON string, as in {"data":"{\"Enable\":true}"}, so it is
    // parsed twice. A data member that is itself an object has no text to parse and gives nullopt.
    const std::string* data = WNet::detail::TextMember(*outer, "data");
    if (data == nullptr) return std::nullopt;
    const std::optional<QVFramework::JsonDictionary> inner = WNet::detail::ParsePeerObject(*data);
    if (!inner) return std::nullopt;
    ConfigData config;
    // An inner "{}" is a valid configuration with Enable false, on which the probe stops quietly;
    // nullopt makes it throw.
    config.Weight = IntOf(*inner, "Weight");
    config.Timeout = IntOf(*inner, "Timeout");
    config.Enable = Bool(*inner, "Enable");
    config.EnableTcp = Bool(*inner, "EnableTcp");
    config.EnableHttp = Bool(*inner, "EnableHttp");
    config.HttpUrls = Texts(*inner, "HttpUrls");
    config.TcpServers = Texts(*inner, "TcpServers");
    return config;
}

// Has three results that GoogleResolve tells apart: an exception for a malformed reply, nullopt
// when there is no Answer list, and otherwise the list, which may be empty.
std::optional<std::vector<std::string>> ParseGoogleAnswers(std::string_view body) {
    const std::optional<QVFramework::JsonDictionary> document = WNet::detail::ParsePeerObject(body);
    if (!document) throw std::runtime_error("Google dns reply is not a JSON object");
    const QVFramework::JsonList* answers = WNet::detail::ListMember(*document, "Answer");
    if (answers == nullptr) return std::nullopt;
    std::vector<std::string> addresses;
    for (const QVFramework::JsonValue& entry : *answers) {
        const auto* answer = entry.Get<QVFramework::JsonDictionary>();
        if (answer == nullptr) throw std::runtime_error("Google dns answer is not an object");
        // The text is taken as it stands, without a look at the record's type or a test that it is
        // an IP address. CheckTcp and the HTTP client parse it before they dial.
        if (const std::string* data = WNet::detail::TextMember(*answer, "data")) addresses.push_back(*data);
    }
    return addresses;
}

// Yields a complete JSON value with its quotes, not an object: the text a"b becomes "a\"b".
std::string JsonString(std::string_view text) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    String(w, std::string(text));
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace QV::NetworkProbe
