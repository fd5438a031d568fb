/*
 * Writes a parsed value tree out as JSON text and holds the parts of the mapper that need no
 * template parameter. WriteAt and WriteDictionaryAt call each other down the tree and pass the
 * depth along; the two outer writers start them at depth zero. The other functions serve the
 * templates of JsonMapper.h with type names, number handling and errors.
 */
#include "frame/util/JsonMapper.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/content/JsonSerializer.h"

namespace QVFramework::detail {

namespace {

void WriteAt(JsonWriter& writer, const JsonValue& value, int depth);

// The depth is that of the dictionary itself: WriteAt passes its own on unchanged, and the members
// get one more.
void WriteDictionaryAt(JsonWriter& writer, const JsonDictionary& dictionary, int depth) {
    writer.StartObject();
    for (const auto& entry : dictionary) {
        writer.Key(entry.key.data(), static_cast<rapidjson::SizeType>(entry.key.size()));
        WriteAt(writer, entry.value, depth + 1);
    }
    writer.EndObject();
}

void WriteAt(JsonWriter& writer, const JsonValue& value, int depth) {
    // Tested before going down, since each level costs stack. Text already sent stays in the
    // writer's buffer when this throws.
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
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return (status == 0 && readable) ? std::string(readable.get()) : std::string(name);
}

bool IsWhole(double value) {
    // Infinity equals its own trunc, so the finiteness test is what rejects it. 3.0 and -0.0 pass,
    // 3.5 does not.
    return std::isfinite(value) && std::trunc(value) == value;
}

void WriteJsonValue(JsonWriter& writer, const JsonValue& value) {
    WriteAt(writer, value, 0);
}

void WriteJsonDictionary(JsonWriter& writer, const JsonDictionary& dictionary) {
    WriteDictionaryAt(writer, dictionary, 0);
}

void WriteFloat(JsonWriter& writer, float value) {
    // The writer has no call for float, and 0.1f widened to double would print as
    // 0.10000000149011612.
    thread_local engine::json::Allocator unused;  // a number takes nothing from it
    engine::json::Converter<float>::Write(value, unused).Accept(writer);
}

void ThrowMismatch(const JsonValue& json, const std::string& typeName) {
    throw JsonException("Can't assign a JSON " + std::string(json.KindName()) + " to type " + typeName);
}

void ThrowOutOfRange(const JsonValue& json, const std::string& typeName) {
    throw JsonException("The JSON " + std::string(json.KindName()) + " is out of the range of type " +
                        typeName);
}

}  // namespace QVFramework::detail
