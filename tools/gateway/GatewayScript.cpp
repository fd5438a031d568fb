/*
 * Turns the gateway's JSON script into a GatewayScript, builds Action values through small
 * factories, and reads and checks the 24-character initial key. ParseScript parses the text and
 * walks it from the top: listen addresses and connections lead to ParseConnection, then ParseStep,
 * then ParseAction. Each object level wraps its JSON value in an ObjectReader, which rejects
 * unknown members, checks types and ranges, and leaves the target's default alone when a member is
 * absent. Parsing stops at the first error, and the message carries a path such as
 * connections[0].steps[2].do[1], which grows as the parsers descend.
 */
#include "tools/gateway/GatewayScript.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace gateway {

namespace {

// Fields other than kind and bytes keep the defaults of Action, so a factory that needs more sets
// them on the result, as Send and Length do.
Action Make(Action::Kind kind, std::string bytes = {}) {
    Action action;
    action.kind = kind;
    action.bytes = std::move(bytes);
    return action;
}

}  // namespace

Action Action::Send(std::uint8_t group, std::uint8_t cmd, std::string payload, bool compressed) {
    Action action = Make(Kind::Send, std::move(payload));
    action.group = group;
    action.cmd = cmd;
    action.compressed = compressed;
    return action;
}
Action Action::Kick(std::string reason) {
    return Make(Kind::Kick, std::move(reason));
}
Action Action::KickNotJson(std::string payload) {
    return Make(Kind::KickNotJson, std::move(payload));
}
Action Action::OtherDevice() {
    return Make(Kind::OtherDevice);
}
Action Action::Fin() {
    return Make(Kind::Fin);
}
Action Action::Rst() {
    return Make(Kind::Rst);
}
// The same kind as Length with the value 0, so code that handles Action::Kind::Length covers both.
Action Action::ZeroLength() {
    return Length(0);
}
Action Action::Length(std::uint32_t value) {
    Action action = Make(Kind::Length);
    action.length = value;
    return action;
}
Action Action::Raw(std::string bytes) {
    return Make(Kind::Raw, std::move(bytes));
}
Action Action::Handshake() {
    return Make(Kind::Handshake);
}

// Bytes of 0x80 and above fail on either kind of char: where char is signed they are negative and
// so below 0x20, where it is unsigned they are above 0x7e.
bool IsValidInitialKey(std::string_view key) {
    if (key.size() != 24) return false;
    for (char c : key)
        if (c < 0x20 || c > 0x7e) return false;  // printable ASCII, space included, as the client checks
    return true;
}

// Returns the key without its line ending, or nullopt with the reason in error, which must not be
// null. Binary mode keeps the bytes as they are in the file, so a carriage return is still there
// to be stripped below.
std::optional<std::string> ReadInitialKeyFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the initial key file " + path.string();
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The two-byte ending has to be tested first, because such a text also ends with \n. A
    // 24-character key saved with \r\n is 26 bytes and comes out as 24; removing just the \n would
    // leave 25 and fail the length check. One line ending is removed, so an extra blank line makes
    // the key invalid.
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    // The error states the rule and leaves out what was read, so the key's text does not travel
    // with the message.
    if (!IsValidInitialKey(text)) {
        *error = "the initial key file must hold 24 printable ASCII characters";
        return std::nullopt;
    }
    return text;
}

namespace {

// Reads one JSON object member by member, naming the place of the first error.
class ObjectReader {
  public:
    // Holds a reference to the JSON value and the caller's error pointer, so both must outlive the
    // reader. The typed readers return true for an absent member without touching the target, and
    // false through Fail for a bad one, which lets callers chain them with || and stop at the
    // first error.
    ObjectReader(const rapidjson::Value& object, std::string where, std::string* error)
        : object_(object), where_(std::move(where)), error_(error) {}

    // Refuses a member whose name is not in the list, so a misspelt option is reported instead of
    // silently leaving its default in place. A new script member must be added to the list as well
    // as read.
    bool Only(std::initializer_list<std::string_view> keys) {
        for (auto it = object_.MemberBegin(); it != object_.MemberEnd(); ++it) {
            const std::string_view name(it->name.GetString(), it->name.GetStringLength());
            bool known = false;
            for (std::string_view key : keys) known = known || key == name;
            if (!known) return Fail("unknown member \"" + std::string(name) + "\"");
        }
        return true;
    }

    // Null means the member is absent. A member written as JSON null is present, so it gets past
    // the null checks and then fails the type checks of the readers.
    const rapidjson::Value* Find(const char* key) const {
        auto it = object_.FindMember(key);
        return it == object_.MemberEnd() ? nullptr : &it->value;
    }

    bool Bool(const char* key, bool* out) {
        const rapidjson::Value* v = Find(key);
        if (v == nullptr) return true;
        if (!v->IsBool()) return Fail(std::string(key) + " must be true or false");
        *out = v->GetBool();
        return true;
    }

    // Takes JSON integers that fit in 64 signed bits: 5 passes, while 5.0 and "5" do not. The
    // range is checked before the cast to T and the cast itself checks nothing, so the caller must
    // pass a min and max that T can hold.
    template <typename T>
    bool Int(const char* key, T* out, std::int64_t min, std::int64_t max) {
        const rapidjson::Value* v = Find(key);
        if (v == nullptr) return true;
        if (!v->IsInt64() || v->GetInt64() < min || v->GetInt64() > max)
            return Fail(std::string(key) + " must be a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max));
        *out = static_cast<T>(v->GetInt64());
        return true;
    }

    template <typename T>
    bool OptionalInt(const char* key, std::optional<T>* out, std::int64_t min, std::int64_t max) {
        // Int also returns true for an absent member, so without this test a missing value would
        // be stored as 0 instead of leaving the optional as it was.
        if (Find(key) == nullptr) return true;
        T value{};
        if (!Int(key, &value, min, max)) return false;
        *out = value;
        return true;
    }

    // Whole numbers are accepted too and converted to double. The limit is printed by
    // std::to_string, so a min of 0 shows as 0.000000 in the message.
    bool Number(const char* key, double* out, double min) {
        const rapidjson::Value* v = Find(key);
        if (v == nullptr) return true;
        if (!v->IsNumber() || v->GetDouble() < min)
            return Fail(std::string(key) + " must be a number of at least " + std::to_string(min));
        *out = v->GetDouble();
        return true;
    }

    // Copies by length, so a text with an escaped NUL inside arrives whole.
    bool String(const char* key, std::string* out) {
        const rapidjson::Value* v = Find(key);
        if (v == nullptr) return true;
        if (!v->IsString()) return Fail(std::string(key) + " must be a text");
        out->assign(v->GetString(), v->GetStringLength());
        return true;
    }

    // Maps a text to an enum value by exact, case-sensitive match. A value that is not a text
    // falls through to the same error as an unknown text.
    template <typename E>
    bool Choice(const char* key, E* out, std::initializer_list<std::pair<std::string_view, E>> choices) {
        const rapidjson::Value* v = Find(key);
        if (v == nullptr) return true;
        if (v->IsString()) {
            const std::string_view text(v->GetString(), v->GetStringLength());
            for (const auto& [name, value] : choices)
                if (name == text) {
                    *out = value;
                    return true;
                }
        }
        // Builds the list of allowed names for the message, for example: data must be one of
        // "echo", "ignore".
        std::string names;
        for (const auto& choice : choices)
            names += (names.empty() ? "\"" : ", \"") + std::string(choice.first) + "\"";
        return Fail(std::string(key) + " must be one of " + names);
    }

    // Returns false always, so that a caller can report and give up in one return statement. It
    // overwrites the error text, so it must not be called after a nested parser has already stored
    // a more exact message.
    bool Fail(const std::string& text) {
        *error_ = where_ + ": " + text;
        return false;
    }

    const std::string& Where() const { return where_; }

  private:
    const rapidjson::Value& object_;
    std::string where_;
    std::string* error_;
};

// Accepts upper and lower case digits without separators; 4a gives 4 * 16 + 10 = 74. An empty text
// gives no bytes and succeeds. After a bad digit, out still holds the bytes decoded before it, so
// the caller must not use it on failure.
bool ParseHex(std::string_view hex, std::string* out) {
    if (hex.size() % 2 != 0) return false;
    out->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int byte = 0;
        for (char c : hex.substr(i, 2)) {
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return false;
            byte = byte * 16 + digit;
        }
        out->push_back(static_cast<char>(byte));
    }
    return true;
}

// "text", "hex" or "size" (that many bytes counting up from 0): the payload of send and raw actions.
bool ReadBytes(ObjectReader& reader, std::string* out) {
    // Presence is counted before anything is read, so two sources are refused even when one of
    // them is empty. With none of the three, out stays unchanged and the call succeeds, which
    // gives an action without payload bytes.
    const bool hasText = reader.Find("text") != nullptr;
    const bool hasHex = reader.Find("hex") != nullptr;
    const bool hasSize = reader.Find("size") != nullptr;
    if (int(hasText) + int(hasHex) + int(hasSize) > 1) return reader.Fail("give one of text, hex and size");
    if (hasText) return reader.String("text", out);
    if (hasHex) {
        std::string hex;
        if (!reader.String("hex", &hex)) return false;
        if (!ParseHex(hex, out)) return reader.Fail("hex must be pairs of hexadecimal digits");
        return true;
    }
    if (hasSize) {
        std::size_t size = 0;
        // The limit is 16 << 20 = 16777216 bytes, checked before the resize so that a script
        // cannot ask for a larger buffer.
        if (!reader.Int("size", &size, 0, 16 << 20)) return false;
        out->resize(size);
        // The pattern repeats after 256 bytes: a size of 258 ends with the bytes 255, 0, 1.
        for (std::size_t i = 0; i < size; ++i) (*out)[i] = static_cast<char>(i & 0xff);
    }
    return true;
}

// Reads the kind first, because the members allowed beside it depend on it. Each branch stores a
// factory's result in out and then fills in its fields, so out may be half filled when this
// returns false.
bool ParseAction(const rapidjson::Value& value, const std::string& where, Action* out, std::string* error) {
    if (!value.IsObject()) {
        *error = where + ": an action must be an object";
        return false;
    }
    ObjectReader reader(value, where, error);
    std::string kind;
    if (!reader.String("action", &kind)) return false;
    if (kind == "send") {
        // Read as int and narrowed afterwards; the range 0 to 255 makes the casts to uint8_t
        // lossless.
        int group = 0, cmd = 0;
        if (!reader.Only({"action", "group", "cmd", "text", "hex", "size", "compress"}) ||
            !reader.Int("group", &group, 0, 255) || !reader.Int("cmd", &cmd, 0, 255))
            return false;
        *out = Action::Send(static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(cmd), {});
        return ReadBytes(reader, &out->bytes) && reader.Bool("compress", &out->compressed);
    }
    if (kind == "kick") {
        if (!reader.Only({"action", "reason", "notJson"})) return false;
        // The presence of notJson selects the other kind of kick. Both kinds carry their text in
        // bytes, so reason and notJson cannot be given together.
        if (reader.Find("notJson") != nullptr) {
            *out = Action::KickNotJson({});
            return reader.Find("reason") == nullptr ? reader.String("notJson", &out->bytes)
                                                    : reader.Fail("give reason or notJson, not both");
        }
        *out = Action::Kick({});
        return reader.String("reason", &out->bytes);
    }
    if (kind == "raw") {
        *out = Action::Raw({});
        return reader.Only({"action", "text", "hex", "size"}) && ReadBytes(reader, &out->bytes);
    }
    // The value may be anything up to 4294967295, the largest a uint32_t holds; leaving it out
    // gives 0.
    if (kind == "length") {
        *out = Action::Length(0);
        return reader.Only({"action", "value"}) &&
               reader.Int("value", &out->length, 0, std::numeric_limits<std::uint32_t>::max());
    }
    // Kinds that take no parameters. Any member besides action is refused for them, and a new kind
    // of this sort needs just one more entry here.
    const std::pair<std::string_view, Action> bare[] = {{"otherDevice", Action::OtherDevice()},
                                                        {"fin", Action::Fin()},
                                                        {"rst", Action::Rst()},
                                                        {"zeroLength", Action::ZeroLength()},
                                                        {"handshake", Action::Handshake()}};
    for (const auto& [name, action] : bare)
        if (name == kind) {
            *out = action;
            return reader.Only({"action"});
        }
    return reader.Fail("unknown action \"" + kind + "\"");
}

// Members other than do may be left out and then keep the defaults of Step. The ranges of group
// and cmd start at -1, one below the smallest byte value, so both are read into fields wider than
// a byte.
bool ParseStep(const rapidjson::Value& value, const std::string& where, Step* out, std::string* error) {
    if (!value.IsObject()) {
        *error = where + ": a step must be an object";
        return false;
    }
    ObjectReader reader(value, where, error);
    if (!reader.Only({"on", "group", "cmd", "nth", "do"}) ||
        !reader.Choice("on", &out->on,
                       {{"accept", Step::On::Accept},
                        {"keyExchange", Step::On::KeyExchange},
                        {"frame", Step::On::Frame}}) ||
        !reader.Int("group", &out->group, -1, 255) || !reader.Int("cmd", &out->cmd, -1, 255) ||
        !reader.Int("nth", &out->nth, 0, std::numeric_limits<int>::max()))
        return false;
    // A step has to carry do, unlike its other members, though the array may be empty. Actions are
    // kept in script order.
    const rapidjson::Value* actions = reader.Find("do");
    if (actions == nullptr || !actions->IsArray()) return reader.Fail("do must be an array of actions");
    for (rapidjson::SizeType i = 0; i < actions->Size(); ++i) {
        Action action;
        // The nested parser has already written its message with the longer path, so this returns
        // plain false and does not call Fail.
        if (!ParseAction((*actions)[i], where + ".do[" + std::to_string(i) + "]", &action, error))
            return false;
        out->actions.push_back(std::move(action));
    }
    return true;
}

// Writes the value back as JSON without whitespace, so {"a": 1} becomes {"a":1}. The size is
// passed along so that NUL bytes in the buffer would not cut the text short.
std::string CompactJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

// Fills out over whatever it already holds: absent members keep their present value. Callers pass
// a fresh ConnectionScript or the script's default one and drop the result on failure.
bool ParseConnection(const rapidjson::Value& value, const std::string& where, ConnectionScript* out,
                     std::string* error) {
    using C = ConnectionScript;
    if (!value.IsObject()) {
        *error = where + ": a connection script must be an object";
        return false;
    }
    ObjectReader reader(value, where, error);
    // Only runs first, so an unknown member is reported before any bad value. heartbeatTime and
    // seqCs are optionals, which keeps an absent member distinct from an explicit 0. A new enum
    // value needs its script name in the matching Choice list, or scripts cannot select it.
    if (!reader.Only({"mode", "heartbeat", "heartbeatTime", "data", "compress", "reconnect", "refuseErrno",
                      "garbleText", "seqCs", "serverPack", "version", "rspVsn", "steps"}) ||
        !reader.Choice("mode", &out->mode,
                       {{"normal", C::Mode::Normal},
                        {"acceptThenRst", C::Mode::AcceptThenRst},
                        {"neverHandshake", C::Mode::NeverHandshake}}) ||
        !reader.Choice("heartbeat", &out->heartbeat,
                       {{"answer", C::Heartbeat::Answer}, {"ignore", C::Heartbeat::Ignore}}) ||
        !reader.OptionalInt("heartbeatTime", &out->heartbeatTime, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max()) ||
        !reader.Choice("data", &out->data, {{"echo", C::Data::Echo}, {"ignore", C::Data::Ignore}}) ||
        !reader.Bool("compress", &out->compressEcho) ||
        !reader.Choice("reconnect", &out->reconnect,
                       {{"accept", C::Reconnect::Accept},
                        {"refuse", C::Reconnect::Refuse},
                        {"garble", C::Reconnect::Garble},
                        {"ignore", C::Reconnect::Ignore}}) ||
        !reader.Int("refuseErrno", &out->refuseErrno, std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max()) ||
        !reader.String("garbleText", &out->garbleText) ||
        !reader.OptionalInt("seqCs", &out->seqCs, 0, std::numeric_limits<std::uint32_t>::max()) ||
        !reader.Choice("serverPack", &out->serverPack,
                       {{"send", C::ServerPack::Send},
                        {"none", C::ServerPack::None},
                        {"notJson", C::ServerPack::NotJson}}) ||
        !reader.Choice("version", &out->version,
                       {{"data", C::Version::AsData},
                        {"reply", C::Version::Reply},
                        {"wrong", C::Version::Wrong},
                        {"none", C::Version::None}}))
        return false;
    // A text is stored exactly as given and so need not be JSON itself, while an object is stored
    // as compact JSON. Numbers, arrays and null are refused.
    if (const rapidjson::Value* rspVsn = reader.Find("rspVsn")) {
        if (rspVsn->IsString())
            out->rspVsn.assign(rspVsn->GetString(), rspVsn->GetStringLength());
        else if (rspVsn->IsObject())
            out->rspVsn = CompactJson(*rspVsn);
        else
            return reader.Fail("rspVsn must be an object or a text");
    }
    if (const rapidjson::Value* steps = reader.Find("steps")) {
        if (!steps->IsArray()) return reader.Fail("steps must be an array");
        for (rapidjson::SizeType i = 0; i < steps->Size(); ++i) {
            Step step;
            if (!ParseStep((*steps)[i], where + ".steps[" + std::to_string(i) + "]", &step, error))
                return false;
            out->steps.push_back(std::move(step));
        }
    }
    return true;
}

// Each entry is either a plain address text or an object with an address and its own connection
// script. The address text is not checked here.
bool ParseListen(const rapidjson::Value& value, GatewayScript* out, std::string* error) {
    if (!value.IsArray() || value.Empty()) {
        *error = "listen must be a non-empty array";
        return false;
    }
    // The script's list replaces the default addresses instead of adding to them.
    out->listen.clear();
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
        const std::string where = "listen[" + std::to_string(i) + "]";
        const rapidjson::Value& item = value[i];
        ListenAddress address;
        if (item.IsString()) {
            address.address.assign(item.GetString(), item.GetStringLength());
        } else if (item.IsObject()) {
            ObjectReader reader(item, where, error);
            if (!reader.Only({"address", "connection"}) || !reader.String("address", &address.address))
                return false;
            if (const rapidjson::Value* connection = reader.Find("connection")) {
                // The optional is filled before parsing, so an empty connection object still
                // counts as a script of its own, with the defaults of ConnectionScript.
                address.connection.emplace();
                if (!ParseConnection(*connection, where + ".connection", &*address.connection, error))
                    return false;
            }
        } else {
            *error = where + ": an address must be a text or an object";
            return false;
        }
        out->listen.push_back(std::move(address));
    }
    return true;
}

}  // namespace

// Returns the whole script or nullopt, never a partly read one. The error is written on failure
// alone and must not be null; on success its old content stays.
std::optional<GatewayScript> ParseScript(std::string_view json, std::string* error) {
    rapidjson::Document document;
    // The length is passed because a string_view need not end in NUL. Content after the closing
    // brace is a parse error too.
    document.Parse(json.data(), json.size());
    if (document.HasParseError()) {
        *error = "script is not JSON: " + std::string(rapidjson::GetParseError_En(document.GetParseError())) +
                 " at offset " + std::to_string(document.GetErrorOffset());
        return std::nullopt;
    }
    if (!document.IsObject()) {
        *error = "script must be a JSON object";
        return std::nullopt;
    }
    GatewayScript script;
    ObjectReader reader(document, "script", error);
    // Absent settings keep the defaults of GatewayScript. The chain stops at the first failure,
    // with the message already stored under the place name script.
    if (!reader.Only({"listen", "port", "rsaBits", "maxSeconds", "maxConnections", "refuse", "refuseAfter",
                      "firstSessionId", "maxFrameBytes", "webSocket", "connections", "defaultConnection"}) ||
        !reader.Bool("webSocket", &script.webSocket) || !reader.Int("port", &script.port, 0, 65535) ||
        !reader.Int("rsaBits", &script.rsaBits, 1024, 2048) ||
        !reader.Number("maxSeconds", &script.maxSeconds, 0) ||
        !reader.Int("maxConnections", &script.maxConnections, 1, std::numeric_limits<int>::max()) ||
        !reader.Bool("refuse", &script.refuse) ||
        !reader.Int("refuseAfter", &script.refuseAfter, -1, std::numeric_limits<int>::max()) ||
        !reader.Int("firstSessionId", &script.firstSessionId, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max()) ||
        !reader.Int("maxFrameBytes", &script.maxFrameBytes, 8, std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // The range check above lets values between the two sizes through: 4096 has already failed
    // there, while 1536 gets this far and is refused here.
    if (script.rsaBits != 1024 && script.rsaBits != 2048) {
        reader.Fail("rsaBits must be 1024 or 2048");
        return std::nullopt;
    }
    if (const rapidjson::Value* listen = reader.Find("listen"))
        if (!ParseListen(*listen, &script, error)) return std::nullopt;
    if (const rapidjson::Value* connections = reader.Find("connections")) {
        if (!connections->IsArray()) {
            reader.Fail("connections must be an array");
            return std::nullopt;
        }
        for (rapidjson::SizeType i = 0; i < connections->Size(); ++i) {
            // Each entry starts from the defaults of ConnectionScript, not from defaultConnection,
            // so settings made there are not inherited by the entries of connections.
            ConnectionScript connection;
            if (!ParseConnection((*connections)[i], "connections[" + std::to_string(i) + "]", &connection,
                                 error))
                return std::nullopt;
            script.connections.push_back(std::move(connection));
        }
    }
    // Parsed in place over the default script, so a member left out of defaultConnection keeps its
    // built-in value.
    if (const rapidjson::Value* fallback = reader.Find("defaultConnection"))
        if (!ParseConnection(*fallback, "defaultConnection", &script.defaultConnection, error))
            return std::nullopt;
    return script;
}

}  // namespace gateway
