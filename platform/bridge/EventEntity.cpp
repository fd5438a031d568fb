/*
 * Converts the envelope of native messages, a method name with optional arguments, to and from
 * JSON. EventEntity::FromJson first tries a strict reader made for the common shape and falls back
 * to the general record reader for whatever that one refuses. Writing goes member by member
 * through Written, with absent values as null. The helpers share no state.
 */
#include "platform/bridge/EventEntity.h"

#include <utility>

#include <rapidjson/document.h>

#include "frame/util/JsonMapper.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::NativeCore {

namespace {

using QVFramework::JsonWriter;
using QVFramework::QVUtility;

// Keeps absent and empty apart: none is written as null, an empty text as "". ReadText restores
// the same difference.
void WriteText(JsonWriter& writer, const std::optional<std::string>& text) {
    if (text) {
        writer.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
    } else {
        writer.Null();
    }
}

void WriteArgs(JsonWriter& writer, const ArgsJsonEntity& args) {
    writer.StartObject();
    writer.Key("statusCode");
    writer.Int(args.statusCode);
    writer.Key("data");
    WriteText(writer, args.data);
    writer.Key("message");
    WriteText(writer, args.message);
    writer.EndObject();
}

// A text member of the common shape: a string or null. False for anything else.
bool ReadText(const rapidjson::Value& value, std::optional<std::string>& out) {
    if (value.IsNull()) {
        out.reset();
        return true;
    }
    if (!value.IsString()) return false;
    // The explicit length keeps text that contains zero characters whole.
    out.emplace(value.GetString(), value.GetStringLength());
    return true;
}

bool ReadArgs(const rapidjson::Value& value, std::optional<ArgsJsonEntity>& out) {
    if (value.IsNull()) {
        out.reset();
        return true;
    }
    if (!value.IsObject()) return false;
    // Members missing from the JSON keep the defaults of ArgsJsonEntity, and out is assigned only
    // once every member has been accepted.
    ArgsJsonEntity args;
    for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        // IsInt accepts only integers that fit 32 bits. A statusCode of 3000000000, 1.0 or "1"
        // matches no branch and ends in the final else, which leaves the text to the record
        // reader.
        if (name == "statusCode" && member->value.IsInt()) {
            args.statusCode = member->value.GetInt();
        } else if (name == "data") {
            // Only a string or null passes; data given as a nested object makes the whole fast
            // read fail.
            if (!ReadText(member->value, args.data)) return false;
        } else if (name == "message") {
            if (!ReadText(member->value, args.message)) return false;
        } else {
            return false;
        }
    }
    out = std::move(args);
    return true;
}

// Every native reply takes this path: the envelope of the common shape read straight from the parse, so a
// reply costs one parse. False for anything else, which then goes through the record reader, whose verdict
// (a value, or the exception and its text) stands; the shapes accepted here read there the same way.
bool ReadEnvelopeFast(std::string_view text, std::optional<EventEntity>& out) {
    rapidjson::Document document;
    // The iterative flag keeps the parser from recursing, so deep nesting does not use up the call
    // stack. The length is passed because a string_view need not end in a zero. Empty text and
    // trailing characters after the value count as parse errors.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) return false;
    // A bare null is a successful read with no entity, which differs from returning false.
    if (document.IsNull()) {
        out.reset();
        return true;
    }
    if (!document.IsObject()) return false;
    EventEntity entity;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        if (name == "argsJson") {
            if (!ReadArgs(member->value, entity.argsJson)) return false;
        } else if (name == "method") {
            if (!ReadText(member->value, entity.method)) return false;
        } else {
            // One unknown member is enough to refuse the text, so it is the record reader that
            // decides what extra names mean.
            return false;
        }
    }
    out = std::move(entity);
    return true;
}

template <typename Write>
std::string Written(Write&& write) {
    // The writer holds a reference to the buffer, so the buffer is declared first and outlives it.
    // The callback must write one complete JSON value, as nothing here checks that.
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    write(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::optional<ArgsJsonEntity> ArgsJsonEntity::FromJson(std::string_view text) {
    // Goes straight to the record reader, whose exceptions reach the caller.
    return QVUtility::Json::ToObject<std::optional<ArgsJsonEntity>>(text);
}

std::string ArgsJsonEntity::ToJson() const {
    return Written([this](JsonWriter& writer) { WriteArgs(writer, *this); });
}

std::optional<EventEntity> EventEntity::FromJson(std::string_view text) {
    std::optional<EventEntity> entity;
    // True with an empty entity means the text was null, so the bool, not the entity, decides
    // whether to fall back. Refused text is parsed a second time below, and that reader may throw.
    if (ReadEnvelopeFast(text, entity)) return entity;
    return QVUtility::Json::ToObject<std::optional<EventEntity>>(text);
}

std::string EventEntity::ToJson() const {
    return Written([this](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("argsJson");
        if (argsJson) {
            // The arguments are nested as an object despite the key's name. With status 0, data
            // "x" and no message, method "M" gives
            // {"argsJson":{"statusCode":0,"data":"x","message":null},"method":"M"}.
            WriteArgs(writer, *argsJson);
        } else {
            writer.Null();
        }
        writer.Key("method");
        WriteText(writer, method);
        writer.EndObject();
    });
}

}  // namespace QV::NativeCore
