/*
 * Moves records between JSON and C++ by overload: Read finds a key and hands its value to the
 * Convert for the field's type, while Field writes a key and hands the value to the matching Put.
 * Optionals and vectors call back into the same overloads for their contents. The first failure
 * stops the later reads, so a chain of them needs one Ok check at its end, but fields read before
 * the failure keep their new values.
 */
#pragma once
// Reading and writing the platform's records field by field over RapidJSON: a key of another JSON type fails
// the whole reading (naming the key), a missing key or null leaves the field as it was.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV::NativeCore::detail {

class FieldReader {
  public:
    explicit FieldReader(const rapidjson::Value& object) : object_(object) {}
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    template <typename T>
    FieldReader& Read(const char* key, T& field) {
        if (!Ok()) return *this;
        auto it = object_.FindMember(key);
        // A null never reaches Convert from here: an optional holding 5 keeps it. Inside an array,
        // as in [1,null], Convert does see the null and gives an empty optional.
        if (it == object_.MemberEnd() || it->value.IsNull()) return *this;
        // The key named is the one given to this Read, even when the mismatch lies deeper, in an
        // array element or a nested record.
        if (!Convert(it->value, field)) error_ = std::string("the key \"") + key + "\" has another type";
        return *this;
    }

    static bool Convert(const rapidjson::Value& v, std::string& out) {
        if (!v.IsString()) return false;
        out.assign(v.GetString(), v.GetStringLength());
        return true;
    }
    static bool Convert(const rapidjson::Value& v, bool& out) {
        if (!v.IsBool()) return false;
        out = v.GetBool();
        return true;
    }
    static bool Convert(const rapidjson::Value& v, int32_t& out) {
        // Integers outside 32 bits fail instead of being cut, and so does 1.0, which RapidJSON
        // holds as a double.
        if (!v.IsInt()) return false;
        out = v.GetInt();
        return true;
    }
    static bool Convert(const rapidjson::Value& v, uint32_t& out) {
        if (!v.IsUint()) return false;
        out = v.GetUint();
        return true;
    }
    static bool Convert(const rapidjson::Value& v, int64_t& out) {
        if (!v.IsInt64()) return false;
        out = v.GetInt64();
        return true;
    }
    template <typename T>
    static bool Convert(const rapidjson::Value& v, std::optional<T>& out) {
        if (v.IsNull()) {
            out.reset();
            return true;
        }
        T value{};
        if (!Convert(v, value)) return false;
        out = std::move(value);
        return true;
    }
    template <typename T>
    static bool Convert(const rapidjson::Value& v, std::vector<T>& out) {
        if (!v.IsArray()) return false;
        // Filled aside so that a bad element, as in [1,"x"] for integers, leaves the caller's
        // vector unchanged.
        std::vector<T> items;
        for (const auto& item : v.GetArray()) {
            T value{};
            if (!Convert(item, value)) return false;
            items.push_back(std::move(value));
        }
        out = std::move(items);
        return true;
    }
    // Records: a static bool ReadFields(const rapidjson::Value&, T&) found by argument lookup.
    template <typename T>
    requires requires(const rapidjson::Value& v, T& t) { ReadFields(v, t); }
    static bool Convert(const rapidjson::Value& v, T& out) { return v.IsObject() && ReadFields(v, out); }

  private:
    // Held by reference: the JSON value must outlive the reader.
    const rapidjson::Value& object_;
    std::string error_;
};

// Parses text as one JSON object; false, `error` saying why, otherwise.
inline bool ParseObject(std::string_view json, rapidjson::Document& doc, std::string* error) {
    // The length is passed because a string_view need not end in a zero. Empty text, or text
    // following the object, is a parse error.
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        if (error) *error = doc.HasParseError() ? "the text is not JSON" : "the JSON is not an object";
        return false;
    }
    return true;
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

inline void Put(JsonWriter& w, const std::string& v) {
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}
// A string literal would convert to bool before std::string and be written as true, so text has to
// arrive as a std::string.
inline void Put(JsonWriter& w, bool v) {
    w.Bool(v);
}
inline void Put(JsonWriter& w, int32_t v) {
    w.Int(v);
}
inline void Put(JsonWriter& w, uint32_t v) {
    w.Uint(v);
}
inline void Put(JsonWriter& w, int64_t v) {
    w.Int64(v);
}
// Declared ahead for the optional overload below: for an optional vector of integers, argument
// lookup searches the std and rapidjson namespaces, not this one.
template <typename T>
void Put(JsonWriter& w, const std::vector<T>& v);
template <typename T>
void Put(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
        Put(w, *v);
    } else {
        // The key is already written by Field, so a value must follow it.
        w.Null();
    }
}
template <typename T>
void Put(JsonWriter& w, const std::vector<T>& v) {
    w.StartArray();
    for (const T& item : v) Put(w, item);
    w.EndArray();
}
template <typename T>
void Field(JsonWriter& w, const char* key, const T& value) {
    w.Key(key);
    Put(w, value);
}

}  // namespace QV::NativeCore::detail
