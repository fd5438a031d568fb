#include "frame/util/JsonMapper.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace QVFramework::detail {

namespace {

JsonValue ToJsonValueAt(const rapidjson::Value& json, int depth) {
    switch (json.GetType()) {
        case rapidjson::kNullType: return JsonValue();
        case rapidjson::kFalseType: return JsonValue(false);
        case rapidjson::kTrueType: return JsonValue(true);
        case rapidjson::kStringType: return JsonValue(std::string(json.GetString(), json.GetStringLength()));
        case rapidjson::kNumberType:
            if (json.IsInt64()) return JsonValue(json.GetInt64());
            return JsonValue(json.GetDouble());  // a double, or an integer beyond the signed 64-bit range
        case rapidjson::kArrayType:
        case rapidjson::kObjectType: break;
    }
    if (depth >= kJsonMaxDepth) {
        throw JsonException("JSON nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    }
    if (json.IsArray()) {
        JsonList list;
        list.reserve(json.Size());
        for (const auto& element : json.GetArray()) list.push_back(ToJsonValueAt(element, depth + 1));
        return JsonValue(std::move(list));
    }
    JsonDictionary dictionary;
    for (const auto& member : json.GetObject()) {
        dictionary.Set(std::string_view(member.name.GetString(), member.name.GetStringLength()),
                       ToJsonValueAt(member.value, depth + 1));
    }
    return JsonValue(std::move(dictionary));
}

void WriteAt(JsonWriter& writer, const JsonValue& value, int depth);

void WriteDictionaryAt(JsonWriter& writer, const JsonDictionary& dictionary, int depth) {
    writer.StartObject();
    for (const auto& entry : dictionary) {
        writer.Key(entry.key.data(), static_cast<rapidjson::SizeType>(entry.key.size()));
        WriteAt(writer, entry.value, depth + 1);
    }
    writer.EndObject();
}

void WriteAt(JsonWriter& writer, const JsonValue& value, int depth) {
    if (depth > kJsonMaxDepth) {
        throw JsonException("JSON nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    }
    std::visit(
        [&](const auto& held) {
            using H = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<H, std::nullptr_t>) {
                writer.Null();
            } else if constexpr (std::is_same_v<H, bool>) {
                writer.Bool(held);
            } else if constexpr (std::is_same_v<H, int64_t>) {
                writer.Int64(held);
            } else if constexpr (std::is_same_v<H, double>) {
                writer.Double(held);
            } else if constexpr (std::is_same_v<H, std::string>) {
                writer.String(held.data(), static_cast<rapidjson::SizeType>(held.size()));
            } else if constexpr (std::is_same_v<H, JsonList>) {
                writer.StartArray();
                for (const auto& item : held) WriteAt(writer, item, depth + 1);
                writer.EndArray();
            } else {
                WriteDictionaryAt(writer, held, depth);
            }
        },
        value.GetData());
}

}  // namespace

std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return (status == 0 && readable) ? std::string(readable.get()) : std::string(name);
}

const char* KindOf(const rapidjson::Value& json) {
    switch (json.GetType()) {
        case rapidjson::kNullType: return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return "boolean";
        case rapidjson::kObjectType: return "object";
        case rapidjson::kArrayType: return "array";
        case rapidjson::kStringType: return "string";
        case rapidjson::kNumberType: return "number";
    }
    return "value";
}

JsonValue ToJsonValue(const rapidjson::Value& json) { return ToJsonValueAt(json, 0); }

void WriteJsonValue(JsonWriter& writer, const JsonValue& value) { WriteAt(writer, value, 0); }

void WriteJsonDictionary(JsonWriter& writer, const JsonDictionary& dictionary) {
    WriteDictionaryAt(writer, dictionary, 0);
}

void WriteFloat(JsonWriter& writer, float value) {
    thread_local engine::json::Allocator unused;  // a number takes nothing from it
    engine::json::Converter<float>::Write(value, unused).Accept(writer);
}

void ThrowMismatch(const rapidjson::Value& json, const std::string& typeName) {
    throw JsonException("Can't assign a JSON " + std::string(KindOf(json)) + " to type " + typeName);
}

}  // namespace QVFramework::detail
