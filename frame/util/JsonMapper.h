/*
 * Converts between C++ values and JSON by choosing one branch per type at compile time, once for
 * reading and once for writing. Read takes a node of a parsed tree and fills the target, Write
 * sends events to a writer, and both call themselves for elements, members and fields. The order
 * of the branches matters, because the first match wins and a type's own form comes before all
 * built-in ones. The key mode travels down through Read and has an effect only where ReadKey meets
 * a map key that is not text. The mapper keeps no state between calls.
 */
#pragma once
// The reflection mapper behind QVUtility::Json: values to and from JSON by member names.
//
// Supported: bool, integers (range-checked), float and double, enums (as numbers), std::string, std::optional
// (null when empty), std::vector, std::map and std::unordered_map, described records (engine/core/Describe.h)
// and the value tree (JsonValue, JsonDictionary, JsonList). Reading walks the tree of the dictionary parser.
// A type may bring its own form by declaring, beside it, `void QvWriteJson(QVFramework::JsonWriter&, const
// T&)` and/or `void QvReadJson(const QVFramework::JsonValue&, T&)`.
//
// Reading fails with JsonException. A JSON member that a record lacks fails with "The type {0} doesn't have
// the property '{1}'"; a member the JSON lacks keeps the field's value. Map keys: the plain read keeps them
// as text (a map with another key type fails); the converting read turns each name into the key type
// (integers and enums from decimal text, bool from "true"/"false").

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Describe.h"
#include "frame/util/JsonValue.h"

namespace QVFramework {

// Compact text; non-finite doubles as the bare words NaN, Infinity and -Infinity, as the engine writes them.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Maps with std::string keys read the same in both modes.
enum class JsonKeyMode { Text, Convert };

namespace detail {

// These traits match the exact standard templates with any allocator, comparer or hash. A class
// derived from one of them does not match and needs its own form or a description.
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <typename K, typename V, typename H, typename E, typename A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

// The call is found through the namespaces of its arguments, so the function must be declared
// before the mapper is first used with T. An overload that takes a base class also matches the
// types derived from it.
template <typename T>
concept HasCustomRead = requires(const JsonValue& json, T& value) {
    QvReadJson(json, value);
};
template <typename T>
concept HasCustomWrite = requires(JsonWriter& writer, const T& value) {
    QvWriteJson(writer, value);
};

std::string Demangle(const char* name);
bool IsWhole(double value);
void WriteJsonValue(JsonWriter& writer, const JsonValue& value);
void WriteJsonDictionary(JsonWriter& writer, const JsonDictionary& dictionary);
void WriteFloat(JsonWriter& writer, float value);
// Because these two never return, Read can use a pointer right after its null check without an
// else branch.
[[noreturn]] void ThrowMismatch(const JsonValue& json, const std::string& typeName);
[[noreturn]] void ThrowOutOfRange(const JsonValue& json, const std::string& typeName);

}  // namespace detail

// The name of T in messages: a described record's own name, otherwise the compiler's.
template <typename T>
std::string JsonTypeName() {
    if constexpr (engine::IsDescribed<T>) {
        return engine::Describe<T>::Name();
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Without this case, messages would show the long basic_string template name.
        return "string";
    } else {
        return detail::Demangle(typeid(T).name());
    }
}

// On failure, optionals, vectors and maps keep their old content, because they are built aside and
// moved in at the end. Records are filled in place, so the members read before the failure stay
// changed.
class JsonMapper {
  public:
    template <typename T>
    static void Read(const JsonValue& json, T& out, JsonKeyMode mode) {
        if constexpr (detail::HasCustomRead<T>) {
            // The function gets each value as it is, null included, but not the key mode, so maps
            // it reads through the mapper need a mode of its own choice.
            QvReadJson(json, out);
        } else if constexpr (std::is_same_v<T, JsonValue>) {
            out = json;
        } else if constexpr (std::is_same_v<T, JsonDictionary>) {
            if (json.IsNull()) {
                out.Clear();
            } else if (const auto* dictionary = json.Get<JsonDictionary>()) {
                out = *dictionary;
            } else {
                detail::ThrowMismatch(json, "dictionary");
            }
        } else if constexpr (detail::IsOptional<T>::value) {
            if (json.IsNull()) {
                out.reset();
                return;
            }
            // Starts from a fresh value, not from what the optional held: fields missing in the
            // JSON get the defaults of the type.
            typename T::value_type value{};
            Read(json, value, mode);
            out = std::move(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (json.IsNull()) {
                out.clear();
            } else if (const auto* text = json.Get<std::string>()) {
                out = *text;
            } else {
                detail::ThrowMismatch(json, "string");
            }
        } else if constexpr (detail::IsVector<T>::value) {
            if (json.IsNull()) {
                out.clear();
                return;
            }
            const auto* list = json.Get<JsonList>();
            if (list == nullptr) detail::ThrowMismatch(json, JsonTypeName<T>());
            T items;
            items.reserve(list->size());
            for (const auto& element : *list) {
                // A local of the element type also works for std::vector<bool>, whose elements
                // cannot be bound to a bool reference.
                typename T::value_type item{};
                Read(element, item, mode);
                items.push_back(std::move(item));
            }
            out = std::move(items);
        } else if constexpr (detail::IsMap<T>::value) {
            if (json.IsNull()) {
                out.clear();
                return;
            }
            const auto* dictionary = json.Get<JsonDictionary>();
            if (dictionary == nullptr) detail::ThrowMismatch(json, JsonTypeName<T>());
            T items;
            for (const auto& entry : *dictionary) {
                // The key is converted before the value is read, so a bad key is the error
                // reported when both are wrong.
                auto key = ReadKey<typename T::key_type>(entry.key, mode);
                typename T::mapped_type item{};
                Read(entry.value, item, mode);
                // Different texts can convert to the same key, such as "1" and "01" for an int;
                // the later entry then wins.
                items.insert_or_assign(std::move(key), std::move(item));
            }
            out = std::move(items);
        } else if constexpr (engine::IsDescribed<T>) {
            if (json.IsNull()) {
                // A null resets every field to its default, unlike an empty object, which changes
                // nothing.
                out = T{};
                return;
            }
            const auto* dictionary = json.Get<JsonDictionary>();
            if (dictionary == nullptr) detail::ThrowMismatch(json, JsonTypeName<T>());
            // The loop runs over the JSON members, not the fields, so that an unknown name is
            // noticed. Each member searches the fields in turn, with an exact, case-sensitive
            // match.
            for (const auto& entry : *dictionary) {
                bool found = false;
                engine::ForEachField<T>([&](const auto& field) {
                    // ForEachField goes on after a match; the flag turns the remaining calls into
                    // no-ops.
                    if (found || entry.key != field.name) return;
                    found = true;
                    // Reads into the existing field, so nested records merge: {"pos":{"x":1}} sets
                    // pos.x and leaves pos.y as it was.
                    Read(entry.value, out.*field.pointer, mode);
                });
                if (!found) {
                    throw JsonException("The type " + JsonTypeName<T>() + " doesn't have the property '" +
                                        entry.key + "'");
                }
            }
        } else if constexpr (std::is_same_v<T, bool>) {
            // Must come before the integer branch, since bool is an integral type too. Null is a
            // mismatch here, not false.
            if (!json.IsBool()) detail::ThrowMismatch(json, "bool");
            out = *json.Get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            // A whole double counts too: some writers keep every number as a double.
            if (const auto* integer = json.Get<int64_t>()) {
                // Compares by value without sign conversion: -1 fails for an unsigned type, and
                // 300 fails for uint8_t, where a bare cast would give 44. std::in_range does not
                // compile for plain char.
                if (!std::in_range<T>(*integer)) detail::ThrowOutOfRange(json, JsonTypeName<T>());
                out = static_cast<T>(*integer);
            } else if (const auto* number = json.Get<double>()) {
                // 3.0 reads as 3. 3.5, NaN and the infinities are a mismatch rather than out of
                // range.
                if (!detail::IsWhole(*number)) detail::ThrowMismatch(json, JsonTypeName<T>());
                // Casting a double outside the int64_t range is undefined, so the bounds are
                // tested before the cast. -2^63 fits and is allowed; 2^63 is the first value that
                // does not, hence the >=.
                if (*number < -0x1p63 || *number >= 0x1p63 ||
                    !std::in_range<T>(static_cast<int64_t>(*number))) {
                    detail::ThrowOutOfRange(json, JsonTypeName<T>());
                }
                out = static_cast<T>(static_cast<int64_t>(*number));
            } else {
                detail::ThrowMismatch(json, JsonTypeName<T>());
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            double value = 0;
            if (const auto* integer = json.Get<int64_t>()) {
                // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
                value = static_cast<double>(*integer);
            } else if (const auto* number = json.Get<double>()) {
                value = *number;
            } else {
                detail::ThrowMismatch(json, JsonTypeName<T>());
            }
            if constexpr (std::is_same_v<T, float>) {
                // Converting a double beyond the float range is undefined, so 1e39 is refused
                // here. Values too small for a float, such as 1e-50, pass and become zero.
                if (value > std::numeric_limits<float>::max() || value < -std::numeric_limits<float>::max()) {
                    detail::ThrowOutOfRange(json, "float");
                }
            }
            out = static_cast<T>(value);
        } else if constexpr (std::is_enum_v<T>) {
            // The range check is that of the underlying type, so a number that matches no
            // enumerator is accepted. Errors name the underlying type, not the enum.
            std::underlying_type_t<T> raw{};
            Read(json, raw, mode);
            out = static_cast<T>(raw);
        } else {
            // The condition depends on T, so it fails only when an unsupported type really reaches
            // this branch.
            static_assert(sizeof(T) == 0, "the JSON mapper does not support this type");
        }
    }

    // Nesting of vectors, maps and records is not counted here; only value trees have a depth
    // limit, and each tree starts counting from zero.
    template <typename T>
    static void Write(JsonWriter& writer, const T& value) {
        if constexpr (detail::HasCustomWrite<T>) {
            QvWriteJson(writer, value);
        } else if constexpr (std::is_same_v<T, JsonValue>) {
            detail::WriteJsonValue(writer, value);
        } else if constexpr (std::is_same_v<T, JsonDictionary>) {
            detail::WriteJsonDictionary(writer, value);
        } else if constexpr (detail::IsOptional<T>::value) {
            if (value) {
                // Nothing marks the optional itself, so an optional holding an empty optional also
                // writes null and reads back as an empty outer one.
                Write(writer, *value);
            } else {
                writer.Null();
            }
        } else if constexpr (std::is_same_v<T, std::string>) {
            writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        } else if constexpr (std::is_same_v<T, bool>) {
            // Must come before the integer branches, or true would be written as 1.
            writer.Bool(value);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            writer.Int64(static_cast<int64_t>(value));
        } else if constexpr (std::is_integral_v<T>) {
            writer.Uint64(static_cast<uint64_t>(value));
        } else if constexpr (std::is_same_v<T, float>) {
            detail::WriteFloat(writer, value);
        } else if constexpr (std::is_floating_point_v<T>) {
            writer.Double(static_cast<double>(value));
        } else if constexpr (std::is_enum_v<T>) {
            Write(writer, static_cast<std::underlying_type_t<T>>(value));
        } else if constexpr (detail::IsVector<T>::value) {
            writer.StartArray();
            // Iterating a std::vector<bool> may give a proxy object; the cast makes Write see the
            // real element type.
            for (const auto& item : value) Write(writer, static_cast<const typename T::value_type&>(item));
            writer.EndArray();
        } else if constexpr (detail::IsMap<T>::value) {
            writer.StartObject();
            // A std::map writes its keys in sorted order. An unordered_map has no fixed order, so
            // equal maps can give different texts.
            for (const auto& [key, item] : value) {
                WriteKey(writer, key);
                Write(writer, item);
            }
            writer.EndObject();
        } else if constexpr (engine::IsDescribed<T>) {
            writer.StartObject();
            // Every field is written, an empty optional as null, so the text always carries the
            // full set of members.
            engine::ForEachField<T>([&](const auto& field) {
                writer.Key(field.name);
                Write(writer, value.*field.pointer);
            });
            writer.EndObject();
        } else {
            static_assert(sizeof(T) == 0, "the JSON mapper does not support this type");
        }
    }

  private:
    template <typename K>
    static K ReadKey(std::string_view text, JsonKeyMode mode) {
        if constexpr (std::is_same_v<K, std::string>) {
            return K(text);
        } else {
            // Reached once per entry, so an empty object still reads into a map with any key type.
            if (mode == JsonKeyMode::Text) {
                throw JsonException("The value \"" + std::string(text) + "\" is not of type \"" +
                                    JsonTypeName<K>() + "\" and cannot be used in this generic collection.");
            }
            K key{};
            // ConvertKey reports failure by its result, so the message can name the map's own key
            // type even when an enum was converted through its underlying type.
            if (!ConvertKey(text, key)) {
                throw JsonException("The text '" + std::string(text) + "' is not a valid " +
                                    JsonTypeName<K>() + " key.");
            }
            return key;
        }
    }

    template <typename K>
    static bool ConvertKey(std::string_view text, K& key) {
        if constexpr (std::is_same_v<K, bool>) {
            // Ignores ASCII case on the text's side only, so the words passed in must be lower
            // case. This accepts the "True" and "False" that WriteKey produces.
            auto equals = [&](std::string_view word) {
                if (text.size() != word.size()) return false;
                for (size_t i = 0; i < text.size(); ++i) {
                    char c = text[i];
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                    if (c != word[i]) return false;
                }
                return true;
            };
            if (equals("true"))
                key = true;
            else if (equals("false"))
                key = false;
            else
                return false;
            return true;
        } else if constexpr (std::is_enum_v<K>) {
            std::underlying_type_t<K> raw{};
            if (!ConvertKey(text, raw)) return false;
            key = static_cast<K>(raw);
            return true;
        } else if constexpr (std::is_arithmetic_v<K>) {
            const char* end = text.data() + text.size();
            auto result = std::from_chars(text.data(), end, key);
            // Both tests are needed: the error code catches empty text and overflow, such as "300"
            // for uint8_t, and the end pointer catches trailing characters, as in "12abc". Leading
            // spaces and a plus sign fail too.
            return result.ec == std::errc() && result.ptr == end;
        } else {
            static_assert(sizeof(K) == 0, "map keys must be text, numbers, booleans or enums");
            return false;
        }
    }

    // Produces the texts that ConvertKey turns back into the same key, so maps written here can be
    // read with the converting mode.
    template <typename K>
    static void WriteKey(JsonWriter& writer, const K& key) {
        if constexpr (std::is_same_v<K, std::string>) {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        } else if constexpr (std::is_same_v<K, bool>) {
            writer.Key(key ? "True" : "False");
        } else if constexpr (std::is_enum_v<K>) {
            WriteKey(writer, static_cast<std::underlying_type_t<K>>(key));
        } else if constexpr (std::is_arithmetic_v<K>) {
            // Ample for the longest integer, 20 characters, and for the shortest exact form of a
            // double, such as "0.1".
            char text[64];
            auto end = std::to_chars(text, text + sizeof text, key).ptr;
            // to_chars adds no terminator, so the length must be passed. The last argument marks
            // the characters as temporary.
            writer.Key(text, static_cast<rapidjson::SizeType>(end - text), true);
        } else {
            static_assert(sizeof(K) == 0, "map keys must be text, numbers, booleans or enums");
        }
    }
};

}  // namespace QVFramework
