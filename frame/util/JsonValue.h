#pragma once
// The value tree of a JSON text read into "a map from string to any object": empty (null), booleans, 64-bit
// integers and doubles kept apart, texts, lists and dictionaries that keep their insertion order.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace QVFramework {

// A value read as a type it does not hold (the platform's invalid cast).
class InvalidCastException : public std::runtime_error {
  public:
    explicit InvalidCastException(const std::string& message) : std::runtime_error(message) {}
};

// A JSON text that does not parse, or a value that does not fit the type it is read into.
class JsonException : public std::runtime_error {
  public:
    explicit JsonException(const std::string& message) : std::runtime_error(message) {}
};

// Nesting deeper than this is refused when reading, so no later walk over the tree can exhaust the stack.
inline constexpr int kJsonMaxDepth = 512;

class JsonValue;
struct JsonDictionaryEntry;
using JsonList = std::vector<JsonValue>;

// Entries in insertion order; setting a present key replaces its value in place. Large dictionaries keep a
// hash index, so reading a text with many keys stays linear.
class JsonDictionary {
  public:
    using Entry = JsonDictionaryEntry;

    JsonDictionary();
    // Takes the entries in their order; a repeated key keeps its first place and its last value.
    static JsonDictionary FromEntries(std::vector<Entry> entries);
    JsonDictionary(const JsonDictionary& other);
    JsonDictionary(JsonDictionary&& other) noexcept;
    JsonDictionary& operator=(const JsonDictionary& other);
    JsonDictionary& operator=(JsonDictionary&& other) noexcept;
    ~JsonDictionary();

    size_t Count() const;
    bool Empty() const;
    bool ContainsKey(std::string_view key) const;
    // Null when the key is absent. The pointer lasts until the dictionary changes.
    const JsonValue* Find(std::string_view key) const;
    JsonValue* Find(std::string_view key);
    // Adds the key at the end or replaces its value; returns the stored value.
    JsonValue& Set(std::string_view key, JsonValue value);
    // The value under the key, added as null when absent.
    JsonValue& operator[](std::string_view key);
    bool Remove(std::string_view key);
    void Clear();
    void Reserve(size_t count);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();

    bool operator==(const JsonDictionary& other) const;

  private:
    size_t IndexOf(std::string_view key) const;  // Count() when absent
    void Rehash(size_t slotCount);
    void AddToIndex(size_t entry);

    std::vector<Entry> entries_;
    // Open addressing: entry index + 1, 0 for a free slot. Absent while the dictionary is small.
    std::unique_ptr<std::vector<uint32_t>> slots_;
};

class JsonValue {
  public:
    using Data = std::variant<std::nullptr_t, bool, int64_t, double, std::string, JsonList, JsonDictionary>;

    JsonValue() : data_(nullptr) {}
    JsonValue(std::nullptr_t) : data_(nullptr) {}
    JsonValue(bool value) : data_(value) {}
    template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
        JsonValue(I value) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(int64_t)) {
            // Beyond the 64-bit signed range only a double can hold it.
            if (value > static_cast<uint64_t>(INT64_MAX)) {
                data_ = static_cast<double>(value);
                return;
            }
        }
        data_ = static_cast<int64_t>(value);
    }
    JsonValue(double value) : data_(value) {}
    JsonValue(float value) : data_(static_cast<double>(value)) {}
    JsonValue(const char* value) : data_(std::string(value)) {}
    JsonValue(std::string_view value) : data_(std::string(value)) {}
    JsonValue(std::string value) : data_(std::move(value)) {}
    JsonValue(JsonList value) : data_(std::move(value)) {}
    JsonValue(JsonDictionary value) : data_(std::move(value)) {}

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(data_); }
    bool IsBool() const { return std::holds_alternative<bool>(data_); }
    bool IsInt64() const { return std::holds_alternative<int64_t>(data_); }
    bool IsDouble() const { return std::holds_alternative<double>(data_); }
    bool IsString() const { return std::holds_alternative<std::string>(data_); }
    bool IsList() const { return std::holds_alternative<JsonList>(data_); }
    bool IsDictionary() const { return std::holds_alternative<JsonDictionary>(data_); }

    // Null when the value holds another type.
    template <typename T>
    const T* Get() const {
        return std::get_if<T>(&data_);
    }
    template <typename T>
    T* Get() {
        return std::get_if<T>(&data_);
    }
    // The held T; InvalidCastException when it holds another type.
    template <typename T>
    const T& As() const {
        if (const T* value = Get<T>()) return *value;
        ThrowCast(TypeName<T>());
    }

    const Data& GetData() const { return data_; }
    Data& GetData() { return data_; }
    // "null", "bool", "long", "double", "string", "list", "dictionary": for messages.
    const char* KindName() const;

    bool operator==(const JsonValue& other) const { return data_ == other.data_; }

    template <typename T>
    static const char* TypeName() {
        if constexpr (std::is_same_v<T, bool>)
            return "bool";
        else if constexpr (std::is_same_v<T, int64_t>)
            return "long";
        else if constexpr (std::is_same_v<T, double>)
            return "double";
        else if constexpr (std::is_same_v<T, std::string>)
            return "string";
        else if constexpr (std::is_same_v<T, JsonList>)
            return "list";
        else if constexpr (std::is_same_v<T, JsonDictionary>)
            return "dictionary";
        else
            return "null";
    }

  private:
    [[noreturn]] void ThrowCast(const char* wanted) const;

    Data data_;
};

struct JsonDictionaryEntry {
    std::string key;
    JsonValue value;
    bool operator==(const JsonDictionaryEntry& other) const = default;
};

}  // namespace QVFramework
