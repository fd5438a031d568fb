#pragma once
// The engine's JSON serializer for described records (engine/core/Describe.h): field names as keys, a record
// is always a JSON object (no top-level array). Unknown keys are ignored; a missing key keeps the field's
// value.
//
// Supported field types: bool, integers (range-checked on reading), float and double, std::string, enums (as
// their number), std::vector and std::map<std::string, ...> of supported types, nested described records,
// glm::vec2/3/4, glm::ivec2/3/4 and glm::quat (arrays of numbers; a quaternion is [x, y, z, w]),
// std::shared_ptr of a described record (null or the record), and Refs linking a node, a component or an
// asset (engine/content/NodeLinks.h). Non-finite floats are written as the bare words NaN, Infinity and
// -Infinity and read back.
//
// The value conversions (engine::json::Converter) work on RapidJSON values so that other mappers can reuse
// them for a single value or a whole record.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/content/NodeLinks.h"
#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
namespace json {

using Value = rapidjson::Value;
using Allocator = rapidjson::MemoryPoolAllocator<>;

// Converter<T>::Write(value, allocator) -> Value and Converter<T>::Read(json, value&, error) -> bool.
// Read leaves the value as it was when it returns false, except for records, which are read in place. A
// failed Read puts "path: message" in error; the path names the misfitting part from the value read down
// ("domains.wgatePortNumber", "items[2]") and is empty, so the text starts with ": ", when the value itself
// misfits.
template <typename T>
struct Converter;

template <typename T>
concept Convertible = requires(const T& in, T& out, const Value& json, Allocator& allocator,
                               std::string* error) {
    { Converter<T>::Write(in, allocator) } -> std::same_as<Value>;
    { Converter<T>::Read(json, out, error) } -> std::same_as<bool>;
};

// The member of an object under key; null when absent or when the value is no object.
inline const Value* Find(const Value& object, std::string_view key) {
    if (!object.IsObject()) return nullptr;
    const auto member = object.FindMember(
        Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
    return member == object.MemberEnd() ? nullptr : &member->value;
}

namespace detail {

inline bool Fail(std::string* error, std::string_view message) {
    if (error != nullptr) {
        error->assign(": ");
        error->append(message);
    }
    return false;
}

// Puts one path step in front of an error from a nested value: a field or key name, or "[index]".
inline void PrependPath(std::string* error, std::string_view step) {
    if (error == nullptr) return;
    const bool joined = error->empty() || error->front() == ':' || error->front() == '[';
    std::string path(step);
    if (!joined) path += '.';
    error->insert(0, path);
}

// The shortest decimal that reads back as the same float, as a double, so 0.1f is written "0.1".
inline double FloatAsShortestDouble(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = static_cast<double>(value);
    std::from_chars(text, written.ptr, result);
    return result;
}

template <typename T>
bool ReadNumberAsFloat(const Value& json, T& out, std::string* error) {
    if (!json.IsNumber()) return Fail(error, "expected a number");
    const double value = json.GetDouble();
    if constexpr (std::is_same_v<T, float>) {
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            return Fail(error, "number out of range");
    }
    out = static_cast<T>(value);
    return true;
}

template <typename T>
bool ReadInteger(const Value& json, T& out, std::string* error) {
    if (json.IsInt64()) {
        const int64_t value = json.GetInt64();
        if (!std::in_range<T>(value)) return Fail(error, "integer out of range");
        out = static_cast<T>(value);
        return true;
    }
    if (json.IsUint64()) {
        const uint64_t value = json.GetUint64();
        if (!std::in_range<T>(value)) return Fail(error, "integer out of range");
        out = static_cast<T>(value);
        return true;
    }
    if (json.IsDouble()) {
        // Writers that keep every number as a double give 3.0 for 3.
        const double value = json.GetDouble();
        if (!std::isfinite(value) || std::trunc(value) != value) return Fail(error, "expected an integer");
        if (value < -9.2e18 || value > 9.2e18) return Fail(error, "integer out of range");
        const auto whole = static_cast<int64_t>(value);
        if (!std::in_range<T>(whole)) return Fail(error, "integer out of range");
        out = static_cast<T>(whole);
        return true;
    }
    return Fail(error, "expected an integer");
}

}  // namespace detail

template <>
struct Converter<bool> {
    static Value Write(bool value, Allocator&) { return Value(value); }
    static bool Read(const Value& json, bool& out, std::string* error) {
        if (!json.IsBool()) return detail::Fail(error, "expected true or false");
        out = json.GetBool();
        return true;
    }
};

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Converter<T> {
    static Value Write(T value, Allocator&) {
        if constexpr (std::is_signed_v<T>)
            return Value(static_cast<int64_t>(value));
        else
            return Value(static_cast<uint64_t>(value));
    }
    static bool Read(const Value& json, T& out, std::string* error) {
        return detail::ReadInteger(json, out, error);
    }
};

template <typename T>
requires std::is_floating_point_v<T>
struct Converter<T> {
    static Value Write(T value, Allocator&) {
        if constexpr (std::is_same_v<T, float>)
            return Value(detail::FloatAsShortestDouble(value));
        else
            return Value(static_cast<double>(value));
    }
    static bool Read(const Value& json, T& out, std::string* error) {
        return detail::ReadNumberAsFloat(json, out, error);
    }
};

template <typename T>
requires std::is_enum_v<T>
struct Converter<T> {
    using Underlying = std::underlying_type_t<T>;
    static Value Write(T value, Allocator& allocator) {
        return Converter<Underlying>::Write(static_cast<Underlying>(value), allocator);
    }
    static bool Read(const Value& json, T& out, std::string* error) {
        Underlying raw{};
        if (!Converter<Underlying>::Read(json, raw, error)) return false;
        out = static_cast<T>(raw);
        return true;
    }
};

template <>
struct Converter<std::string> {
    static Value Write(const std::string& value, Allocator& allocator) {
        return Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    }
    static bool Read(const Value& json, std::string& out, std::string* error) {
        if (!json.IsString()) return detail::Fail(error, "expected a string");
        out.assign(json.GetString(), json.GetStringLength());
        return true;
    }
};

template <Convertible T>
struct Converter<std::vector<T>> {
    static Value Write(const std::vector<T>& value, Allocator& allocator) {
        Value array(rapidjson::kArrayType);
        array.Reserve(static_cast<rapidjson::SizeType>(value.size()), allocator);
        for (const auto& item : value) array.PushBack(Converter<T>::Write(item, allocator), allocator);
        return array;
    }
    static bool Read(const Value& json, std::vector<T>& out, std::string* error) {
        if (!json.IsArray()) return detail::Fail(error, "expected an array");
        std::vector<T> items;
        items.reserve(json.Size());
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i) {
            T item{};
            if (!Converter<T>::Read(json[i], item, error)) {
                detail::PrependPath(error, "[" + std::to_string(i) + "]");
                return false;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }
};

template <Convertible T>
struct Converter<std::map<std::string, T>> {
    static Value Write(const std::map<std::string, T>& value, Allocator& allocator) {
        Value object(rapidjson::kObjectType);
        for (const auto& [key, item] : value)
            object.AddMember(Converter<std::string>::Write(key, allocator),
                             Converter<T>::Write(item, allocator), allocator);
        return object;
    }
    static bool Read(const Value& json, std::map<std::string, T>& out, std::string* error) {
        if (!json.IsObject()) return detail::Fail(error, "expected an object");
        std::map<std::string, T> items;
        for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
            std::string key(it->name.GetString(), it->name.GetStringLength());
            T item{};
            if (!Converter<T>::Read(it->value, item, error)) {
                detail::PrependPath(error, key);
                return false;
            }
            items[std::move(key)] = std::move(item);
        }
        out = std::move(items);
        return true;
    }
};

// Float vectors, and int vectors such as the cells of a tile map.
template <glm::length_t L, typename T>
requires(std::is_same_v<T, float> || std::is_same_v<T, int>) struct Converter<glm::vec<L, T, glm::defaultp>> {
    using Vec = glm::vec<L, T, glm::defaultp>;
    static Value Write(const Vec& value, Allocator& allocator) {
        Value array(rapidjson::kArrayType);
        for (glm::length_t i = 0; i < L; ++i)
            array.PushBack(Converter<T>::Write(value[i], allocator), allocator);
        return array;
    }
    static bool Read(const Value& json, Vec& out, std::string* error) {
        if (!json.IsArray() || json.Size() != static_cast<rapidjson::SizeType>(L))
            return detail::Fail(error, "expected an array of " + std::to_string(L) + " numbers");
        Vec result{};
        for (glm::length_t i = 0; i < L; ++i) {
            if (!Converter<T>::Read(json[static_cast<rapidjson::SizeType>(i)], result[i], error)) {
                detail::PrependPath(error, "[" + std::to_string(i) + "]");
                return false;
            }
        }
        out = result;
        return true;
    }
};

template <>
struct Converter<glm::quat> {
    static Value Write(const glm::quat& value, Allocator& allocator) {
        return Converter<glm::vec4>::Write(glm::vec4(value.x, value.y, value.z, value.w), allocator);
    }
    static bool Read(const Value& json, glm::quat& out, std::string* error) {
        glm::vec4 xyzw{};
        if (!Converter<glm::vec4>::Read(json, xyzw, error)) return false;
        out = glm::quat(xyzw.w, xyzw.x, xyzw.y, xyzw.z);
        return true;
    }
};

// A link to a node of the same template (engine/content/NodeLinks.h): {"node": path} or null.
template <>
struct Converter<Ref<Node>> {
    static Value Write(const Ref<Node>& value, Allocator& allocator) {
        std::string path;
        if (!NodeLinkScope::PathOf(value.Get(), path)) return Value(rapidjson::kNullType);
        Value object(rapidjson::kObjectType);
        object.AddMember("node", Value(path.data(), static_cast<rapidjson::SizeType>(path.size()), allocator),
                         allocator);
        return object;
    }
    static bool Read(const Value& json, Ref<Node>& out, std::string* error) {
        if (json.IsNull()) {
            out.Reset();
            return true;
        }
        const Value* path = Find(json, "node");
        if (path == nullptr || !path->IsString())
            return detail::Fail(error, "expected {\"node\": path} or null");
        NodeLinkScope::Resolve(std::string_view(path->GetString(), path->GetStringLength()), out);
        return true;
    }
};

// A link to an object template as fields that take either kind hold it: a node of the same template
// ({"node": path}) or an asset by name ({"asset": name}), or null.
template <>
struct Converter<Ref<Object>> {
    static Value Write(const Ref<Object>& value, Allocator& allocator);
    static bool Read(const Value& json, Ref<Object>& out, std::string* error);
};

// A link to a component of a node of the same template: {"node": path, "component": type, "index": n} or
// null; index (the n-th of that type on the node) is written only when it is not 0.
template <typename T>
requires(std::is_base_of_v<Component, T>) struct Converter<Ref<T>> {
    static Value Write(const Ref<T>& value, Allocator& allocator) {
        std::string path, type;
        size_t index = 0;
        if (!NodeLinkScope::LinkOf(value.Get(), path, type, index)) return Value(rapidjson::kNullType);
        Value object(rapidjson::kObjectType);
        object.AddMember("node", Converter<std::string>::Write(path, allocator), allocator);
        object.AddMember("component", Converter<std::string>::Write(type, allocator), allocator);
        if (index != 0) object.AddMember("index", Value(static_cast<uint64_t>(index)), allocator);
        return object;
    }
    static bool Read(const Value& json, Ref<T>& out, std::string* error) {
        if (json.IsNull()) {
            out.Reset();
            return true;
        }
        const Value* path = Find(json, "node");
        const Value* type = Find(json, "component");
        const Value* at = Find(json, "index");
        size_t index = 0;
        if (path == nullptr || !path->IsString() || type == nullptr || !type->IsString() ||
            (at != nullptr && !detail::ReadInteger(*at, index, nullptr)))
            return detail::Fail(error, "expected {\"node\": path, \"component\": type} or null");
        Component* found = nullptr;
        std::string why;
        if (!NodeLinkScope::ResolveComponent(
                std::string_view(path->GetString(), path->GetStringLength()),
                std::string_view(type->GetString(), type->GetStringLength()), index,
                [](const Component& c) {
                    // A field of the base type takes any component (and a cast to it would only test the
                    // reference for null, which GCC warns about).
                    if constexpr (std::is_same_v<T, Component>)
                        return true;
                    else
                        return dynamic_cast<const T*>(&c) != nullptr;
                },
                found, why))
            return detail::Fail(error, why);
        out = found != nullptr ? dynamic_cast<T*>(found) : nullptr;
        return true;
    }
};

// A link to an asset by name (engine/content/NodeLinks.h): {"asset": name} or null. In a field of a narrower
// asset type, an asset of another type by that name reads as none, as a missing one does (the type is known
// only once the bundle holding it is loaded).
template <typename T>
requires(std::is_base_of_v<Asset, T> && !std::is_base_of_v<Component, T>) struct Converter<Ref<T>> {
    static Value Write(const Ref<T>& value, Allocator& allocator) {
        Asset* asset = value.Get();
        if (asset == nullptr) return Value(rapidjson::kNullType);
        NodeLinkScope::RecordAsset(asset);
        Value object(rapidjson::kObjectType);
        object.AddMember("asset", Converter<std::string>::Write(asset->Name(), allocator), allocator);
        return object;
    }
    static bool Read(const Value& json, Ref<T>& out, std::string* error) {
        if (json.IsNull()) {
            out.Reset();
            return true;
        }
        const Value* name = Find(json, "asset");
        if (name == nullptr || !name->IsString())
            return detail::Fail(error, "expected {\"asset\": name} or null");
        Asset* found =
            NodeLinkScope::ResolveAsset(std::string_view(name->GetString(), name->GetStringLength())).Get();
        out = dynamic_cast<T*>(found);
        return true;
    }
};

// A described record: an object with one member per field, in declaration order.
template <typename T>
requires IsDescribed<T>
struct Converter<T> {
    static Value Write(const T& record, Allocator& allocator) {
        Value object(rapidjson::kObjectType);
        ForEachField<T>([&](const auto& field) {
            using Member = typename std::remove_cvref_t<decltype(field)>::MemberType;
            static_assert(Convertible<Member>,
                          "a described field has a type the JSON serializer does not support");
            // A converter may leave a value out that reads back the same when missing.
            if constexpr (requires(const Member& m) { Converter<Member>::Omit(m); })
                if (Converter<Member>::Omit(record.*field.pointer)) return;
            object.AddMember(rapidjson::StringRef(field.name),
                             Converter<Member>::Write(record.*field.pointer, allocator), allocator);
        });
        return object;
    }
    // In place: fields whose keys are missing keep their values.
    static bool Read(const Value& json, T& record, std::string* error) {
        if (!json.IsObject()) return detail::Fail(error, "expected an object");
        bool ok = true;
        ForEachField<T>([&](const auto& field) {
            using Member = typename std::remove_cvref_t<decltype(field)>::MemberType;
            if (!ok) return;
            const Value* member = Find(json, field.name);
            if (member == nullptr) return;
            if (!Converter<Member>::Read(*member, record.*field.pointer, error)) {
                detail::PrependPath(error, field.name);
                ok = false;
            }
        });
        return ok;
    }
};

// A shared described record (items that callbacks and scripts hold on to): null, or the record's object.
template <typename T>
requires IsDescribed<T> && std::is_default_constructible_v<T>
struct Converter<std::shared_ptr<T>> {
    static Value Write(const std::shared_ptr<T>& value, Allocator& allocator) {
        return value ? Converter<T>::Write(*value, allocator) : Value(rapidjson::kNullType);
    }
    static bool Read(const Value& json, std::shared_ptr<T>& out, std::string* error) {
        if (json.IsNull()) {
            out.reset();
            return true;
        }
        auto record = std::make_shared<T>();
        if (!Converter<T>::Read(json, *record, error)) return false;
        out = std::move(record);
        return true;
    }
};

// Text forms shared by every JSON reader and writer of the engine. Both work without recursion, and neither
// goes deeper than kMaxDepth nested arrays and objects, so whatever later walks a parsed value recursively
// (copies, merges, readers) stays within a bounded stack.
inline constexpr int kMaxDepth = 512;
// Parses a whole text; NaN and Infinity accepted. Deeper nesting is a parse error.
bool Parse(std::string_view text, rapidjson::Document& document, std::string* error);
// Compact text, no whitespace. Empty for a value nested deeper than kMaxDepth, which no parsed value is.
std::string Stringify(const Value& value);

}  // namespace json

class JsonSerializer {
  public:
    template <typename T>
    requires IsDescribed<T>
    static std::string ToJson(const T& record) {
        rapidjson::Document document;
        return json::Stringify(json::Converter<T>::Write(record, document.GetAllocator()));
    }

    // False when the text is not a JSON object or a value does not fit its field; error then says where.
    // A copyable record is left untouched on failure; any other one (a component) may be partly read.
    template <typename T>
    requires IsDescribed<T>
    static bool FromJson(std::string_view text, T& record, std::string* error = nullptr) {
        rapidjson::Document document;
        if (!json::Parse(text, document, error)) return false;
        std::string where;
        bool ok;
        if constexpr (std::is_copy_assignable_v<T>) {
            T copy = record;
            ok = json::Converter<T>::Read(document, copy, &where);
            if (ok) record = std::move(copy);
        } else {
            ok = json::Converter<T>::Read(document, record, &where);
        }
        if (!ok && error != nullptr) *error = where.starts_with(": ") ? where.substr(2) : where;
        return ok;
    }
};

}  // namespace engine
