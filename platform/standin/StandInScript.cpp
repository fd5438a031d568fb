/*
 * Turns script text into a Script in two passes, so that a value that does not fit can be named by
 * line and column. First the JSON reader feeds its events to TreeBuilder, which keeps the whole
 * document as a tree of Values with byte offsets. Then ReadScript walks the tree from the sections
 * down to single replies and answers, checking kinds, ranges and key names. A value that does not
 * fit throws Refusal, which Parse catches and turns into a position and a text. Syntax is settled
 * before meaning: a missing brace at the end is reported ahead of an unknown key at the top.
 */
#include "platform/standin/StandInScript.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "engine/content/AtomicFile.h"
#include "engine/content/JsonSerializer.h"
#include "platform/device/DeviceUtility.h"

namespace standin {

namespace {

// Upper bound of a scripted "delayFrames"; it fits an int, which the cast in ReadReply relies on.
constexpr int kMaxDelayFrames = 1'000'000;

// Declared ahead because the two types hold each other: a Value has a vector of Members, a Member
// a whole Value.
struct Member;

// A parsed value with the offset it starts at, so that a value that does not fit can be pointed at.
struct Value {
    // Integer is a whole number that fits int64_t; Double is one written with a fraction or
    // exponent, or too large for that. The checks go by this kind, so a "statusCode" of 1 is taken
    // and 1.0 is refused.
    enum class Kind { Null, Bool, Integer, Double, Text, Object, Array };
    Kind kind = Kind::Null;
    size_t offset = 0;
    // Only the field that belongs to kind is filled and the others keep their defaults, so kind
    // has to be tested before a field is read.
    bool boolean = false;
    int64_t integer = 0;
    double number = 0;
    std::string text;
    // A struct of its own rather than a pair: a pair of a type still being defined is refused by some
    // standard libraries.
    std::vector<Member> members;
    std::vector<Value> items;
};

// The name has no offset of its own, so an unknown key is reported at its value: {"foo": 1} is
// refused at column 9, where the 1 stands.
struct Member {
    std::string name;
    Value value;
};

// Builds the tree from the reader's events; the start of a value is the first byte after the previous
// token that is no blank, comma or colon.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
  public:
    // Both arguments must outlive the builder, which keeps a view and a reference. The stream has
    // to be the one the reader consumes and must start at the first byte of text, because its
    // Tell() serves as an index into the text.
    TreeBuilder(std::string_view text, const rapidjson::MemoryStream& stream)
        : text_(text), stream_(stream) {}

    bool Null() { return Add(Value::Kind::Null); }
    bool Bool(bool b) {
        Value& v = Add();
        v.kind = Value::Kind::Bool;
        v.boolean = b;
        return true;
    }
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(int64_t i) { return Integer(i); }
    // A value above 9223372036854775807 does not fit the signed field and is kept as a double,
    // with the rounding that brings: 18446744073709551615 becomes 18446744073709551616.
    bool Uint64(uint64_t u) {
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Double(static_cast<double>(u));
        return Integer(static_cast<int64_t>(u));
    }
    bool Double(double d) {
        Value& v = Add();
        v.kind = Value::Kind::Double;
        v.number = d;
        return true;
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        Value& v = Add();
        v.kind = Value::Kind::Text;
        v.text.assign(s, length);
        return true;
    }
    bool StartObject() {
        if (TooDeep()) return false;
        Value& v = Add();
        v.kind = Value::Kind::Object;
        open_.push_back(&v);
        return true;
    }
    // Appends the member with an empty value, which the next Add fills. A repeated key is appended
    // again, not merged, so the checks see both and the later one wins where they assign to a
    // field or a map entry.
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        open_.back()->members.push_back(Member{std::string(s, length), Value{}});
        Mark();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        open_.pop_back();
        Mark();
        return true;
    }
    bool StartArray() {
        if (TooDeep()) return false;
        Value& v = Add();
        v.kind = Value::Kind::Array;
        open_.push_back(&v);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        open_.pop_back();
        Mark();
        return true;
    }

    Value& Root() { return root_; }
    // Where the nesting went past the bound; none while it stays within.
    std::optional<size_t> TooDeepAt() const { return tooDeepAt_; }

  private:
    // The tree is freed recursively, so its depth is bounded as every JSON reader of the engine bounds it.
    bool TooDeep() {
        // Tested before the new container is added: kMaxDepth containers may be open at once and
        // one more is refused. The event then returns false, which makes the reader stop. Texts
        // and numbers open no level and are not tested.
        if (open_.size() < static_cast<size_t>(engine::json::kMaxDepth)) return false;
        tooDeepAt_ = Start();
        return true;
    }
    bool Integer(int64_t i) {
        Value& v = Add();
        v.kind = Value::Kind::Integer;
        v.integer = i;
        return true;
    }
    bool Add(Value::Kind kind) {
        Add().kind = kind;
        return true;
    }
    // The slot of the value that starts now. Containers keep their children by value, and a child's slot
    // is filled before its own children are added, so the open pointers stay valid.
    Value& Add() {
        // Taken before Mark moves last_ on. The event for a text, number, boolean or null comes
        // when the reader has already consumed it, so the stream's own position would be behind
        // the value.
        const size_t start = Start();
        Value* slot = nullptr;
        if (open_.empty()) {
            slot = &root_;
        } else if (open_.back()->kind == Value::Kind::Object) {
            // The reader raises Key before the value it names, so a last member exists and its
            // value is still the empty one.
            slot = &open_.back()->members.back().value;
        } else {
            open_.back()->items.emplace_back();
            slot = &open_.back()->items.back();
        }
        slot->offset = start;
        Mark();
        return *slot;
    }
    // In {"a": 5} the key leaves last_ at 4, just behind its closing quote; the colon and the
    // blank are skipped and the 5 is found at offset 6.
    size_t Start() const {
        size_t at = last_;
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' ||
                                     text_[at] == '\r' || text_[at] == ',' || text_[at] == ':'))
            ++at;
        return at;
    }
    void Mark() { last_ = stream_.Tell(); }

    std::string_view text_;
    const rapidjson::MemoryStream& stream_;
    Value root_;
    std::vector<Value*> open_;
    size_t last_ = 0;
    std::optional<size_t> tooDeepAt_;
};

// Raised by the checks below with the offending value's offset.
struct Refusal {
    size_t offset;
    std::string what;
};

// Leaves the whole reading by exception, so the callers need no code for a half-read result. As it
// never returns, what follows a call may rely on the tested condition.
[[noreturn]] void Refuse(const Value& at, std::string what) {
    throw Refusal{at.offset, std::move(what)};
}

// Hands the value back so that a check and the read of its field fit in one expression. The phrase
// in what is completed to a message such as "a script object expected".
const Value& Expect(const Value& value, Value::Kind kind, const char* what) {
    if (value.kind != kind) Refuse(value, std::string(what) + " expected");
    return value;
}

template <typename Fn>
void ForMembers(const Value& object, const char* what, Fn&& fn) {
    // The kind is tested first, since a value of another kind has no members and would pass as an
    // empty object. Members are then visited in the order of the text.
    Expect(object, Value::Kind::Object, what);
    for (const Member& member : object.members) fn(member.name, member.value);
}

// Null gives the same result as leaving the key out, while an empty text stays a text that is
// present.
std::optional<std::string> OptionalText(const Value& value, const std::string& key) {
    if (value.kind == Value::Kind::Null) return std::nullopt;
    if (value.kind != Value::Kind::Text) Refuse(value, "\"" + key + "\" must be a text or null");
    return value.text;
}

// NativeError has a default class name, but a script may not lean on it: "class" is required and
// must not be empty. "message" may be left out, yet null is refused for it, unlike the "message"
// of a reply.
NativeError ReadError(const Value& value) {
    NativeError error;
    bool hasClass = false;
    ForMembers(value, "an object {\"class\", \"message\"}", [&](const std::string& key, const Value& member) {
        if (key == "class") {
            if (member.kind != Value::Kind::Text || member.text.empty())
                Refuse(member, "\"class\" must be a native class name");
            error.className = member.text;
            hasClass = true;
        } else if (key == "message") {
            error.message = Expect(member, Value::Kind::Text, "a text").text;
        } else {
            Refuse(member, "unknown key \"" + key + "\" in a throw");
        }
    });
    if (!hasClass) Refuse(value, "a throw needs \"class\"");
    return error;
}

Reply ReadReply(const Value& value) {
    Reply reply;
    ForMembers(value, "a reply object", [&](const std::string& key, const Value& member) {
        if (key == "statusCode") {
            // The range is tested on the 64-bit value before the cast, which would otherwise
            // change a number such as 3000000000 unnoticed.
            if (member.kind != Value::Kind::Integer || member.integer < std::numeric_limits<int32_t>::min() ||
                member.integer > std::numeric_limits<int32_t>::max())
                Refuse(member, "\"statusCode\" must be a 32-bit whole number");
            reply.statusCode = static_cast<int32_t>(member.integer);
        } else if (key == "data") {
            reply.data = OptionalText(member, key);
        } else if (key == "message") {
            reply.message = OptionalText(member, key);
        } else if (key == "delayFrames") {
            if (member.kind != Value::Kind::Integer || member.integer < 0 || member.integer > kMaxDelayFrames)
                Refuse(member,
                       "\"delayFrames\" must be a whole number from 0 to " + std::to_string(kMaxDelayFrames));
            reply.delayFrames = static_cast<int>(member.integer);
        } else if (key == "times") {
            // A value of another kind is read as an empty text, which matches none of the names
            // and so ends in the refusal below.
            const std::string& times = member.kind == Value::Kind::Text ? member.text : std::string();
            if (times == "once") {
                reply.times = Reply::Times::Once;
            } else if (times == "twice") {
                reply.times = Reply::Times::Twice;
            } else if (times == "never") {
                reply.times = Reply::Times::Never;
            } else {
                Refuse(member, "\"times\" must be \"once\", \"twice\" or \"never\"");
            }
        } else if (key == "throw") {
            reply.error = ReadError(member);
        } else {
            Refuse(member, "unknown key \"" + key + "\" in a reply");
        }
    });
    return reply;
}

Answer ReadAnswer(const Value& value) {
    Answer answer;
    switch (value.kind) {
        // Null keeps the default NativeValue, which is how an Answer expresses null.
        case Value::Kind::Null:
            break;
        case Value::Kind::Bool:
            answer.value = value.boolean;
            break;
        case Value::Kind::Integer:
            // The width follows the number: 5 is answered as a 32-bit value, 3000000000 as a
            // 64-bit one.
            if (value.integer >= std::numeric_limits<int32_t>::min() &&
                value.integer <= std::numeric_limits<int32_t>::max()) {
                answer.value = static_cast<int32_t>(value.integer);
            } else {
                answer.value = value.integer;
            }
            break;
        case Value::Kind::Double:
            answer.value = value.number;
            break;
        case Value::Kind::Text:
            answer.value = value.text;
            break;
        case Value::Kind::Object:
            // The count is tested first, so that an empty object is refused before members[0] is
            // touched.
            if (value.members.size() != 1 || value.members[0].name != "throw")
                Refuse(value, "an answer object holds only \"throw\"");
            answer.error = ReadError(value.members[0].value);
            break;
        case Value::Kind::Array:
            Refuse(value, "an answer is a text, number, boolean, null or {\"throw\": ...}");
    }
    return answer;
}

Script ReadScript(const Value& root) {
    Script script;
    const std::vector<std::string> deviceMethods = SdkStandIn::DeviceMethods();
    ForMembers(root, "a script object", [&](const std::string& key, const Value& section) {
        if (key == "replies") {
            ForMembers(section, "an object of replies", [&](const std::string& function, const Value& reply) {
                // Function names are taken as they stand, so a misspelled one is accepted here;
                // only the device class's methods below are checked against a list.
                script.replies[function] = ReadReply(reply);
            });
        } else if (key == "callFunc") {
            ForMembers(section, "an object of answers",
                       [&](const std::string& function, const Value& answer) {
                           script.callFunc[function] = ReadAnswer(answer);
                       });
        } else if (key == "static") {
            ForMembers(section, "an object of classes",
                       [&](const std::string& className, const Value& methods) {
                           // The device class is the only one a script can set; another name is
                           // refused even if its object is empty.
                           if (className != QV::NativeCore::DeviceUtility::kDeviceClass)
                               Refuse(methods, "the stand-in has no static class \"" + className + "\"");
                           ForMembers(methods, "an object of answers",
                                      [&](const std::string& method, const Value& answer) {
                                          // The name is tested before the answer is read, so an
                                          // unknown method is reported as such even when its
                                          // answer is malformed too.
                                          if (std::find(deviceMethods.begin(), deviceMethods.end(), method) ==
                                              deviceMethods.end())
                                              Refuse(answer, className + " has no method \"" + method + "\"");
                                          script.deviceFacts[method] = ReadAnswer(answer);
                                      });
                       });
        } else {
            Refuse(section, "unknown key \"" + key + "\" (replies, callFunc, static)");
        }
    });
    return script;
}

std::string Position(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

}  // namespace

std::optional<Script> StandInScript::Parse(std::string_view text, std::string* error) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    TreeBuilder builder(text, stream);
    rapidjson::Reader reader;
    // The iterative mode keeps the reader's nesting on its own heap stack instead of the call
    // stack, so deep input cannot exhaust the latter before TooDeep stops it.
    const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder);
    // Asked before IsError: stopping the reader from an event also counts as a parse error, whose
    // general text would hide the real reason.
    if (builder.TooDeepAt()) {
        if (error != nullptr)
            *error = Position(text, *builder.TooDeepAt()) + ": Nested deeper than 512 levels.";
        return std::nullopt;
    }
    if (parsed.IsError()) {
        if (error != nullptr)
            *error = Position(text, parsed.Offset()) + ": " + rapidjson::GetParseError_En(parsed.Code());
        return std::nullopt;
    }
    try {
        return ReadScript(builder.Root());
    } catch (const Refusal& refusal) {
        if (error != nullptr) *error = Position(text, refusal.offset) + ": " + refusal.what;
        return std::nullopt;
    }
}

std::optional<Script> StandInScript::ReadFile(const std::filesystem::path& file, std::string* error) {
    // The qualifier is needed, as the plain name would find this class's own ReadFile.
    const std::optional<std::string> text = engine::ReadFile(file);
    if (!text) {
        if (error != nullptr) *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    // Parse writes to a local text so that the path can be put in front; on success the caller's
    // error is left untouched.
    std::string why;
    std::optional<Script> script = Parse(*text, &why);
    if (!script && error != nullptr) *error = file.string() + ": " + why;
    return script;
}

}  // namespace standin
