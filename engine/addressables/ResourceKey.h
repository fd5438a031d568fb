#pragma once
// A key of the addressable system: a text (an address, a label, a GUID text), an integer of one of three
// widths, a 128-bit hash, or a key object of a registered type. Keys of different kinds never compare equal
// (the integer 5 and the unsigned integer 5 are two keys). The empty key is no key: locators refuse it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Hash128.h"

namespace engine {

class Type;

// A key object of a registered type (catalog keys of kind JsonObject). Made by the type's key factory.
class CustomKey {
  public:
    virtual ~CustomKey() = default;
    virtual const Type* KeyType() const = 0;
    virtual std::string ToJson() const = 0;
    virtual std::string ToString() const = 0;
    virtual bool Equals(const CustomKey& other) const = 0;
    virtual int32_t HashCode() const = 0;
};

class ResourceKey {
  public:
    enum class Kind : uint8_t { Empty, String, UInt16, UInt32, Int32, Hash128, Custom };

    ResourceKey() = default;
    ResourceKey(std::string text)  // NOLINT: a text converts to its key
        : value_(std::in_place_index<1>, std::make_shared<const std::string>(std::move(text))) {}
    ResourceKey(std::string_view text) : ResourceKey(std::string(text)) {}  // NOLINT
    ResourceKey(const char* text) : ResourceKey(std::string(text)) {}       // NOLINT
    // A text key over a text someone else keeps (an aliasing pointer into a block of texts, for example);
    // copies of the key share it. Null gives the empty key.
    static ResourceKey SharedText(std::shared_ptr<const std::string> text) {
        if (!text) return ResourceKey();
        return ResourceKey(Value(std::in_place_index<1>, std::move(text)));
    }
    static ResourceKey UInt16(uint16_t v) { return ResourceKey(Value(std::in_place_index<2>, v)); }
    static ResourceKey UInt32(uint32_t v) { return ResourceKey(Value(std::in_place_index<3>, v)); }
    static ResourceKey Int32(int32_t v) { return ResourceKey(Value(std::in_place_index<4>, v)); }
    static ResourceKey FromHash(const engine::Hash128& v) {
        return ResourceKey(Value(std::in_place_index<5>, v));
    }
    // Null gives the empty key.
    static ResourceKey FromCustom(std::shared_ptr<const CustomKey> v);

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsEmpty() const { return value_.index() == 0; }
    bool IsString() const { return value_.index() == 1; }
    // Null unless the key is of that kind.
    const std::string* AsString() const {
        const auto* text = std::get_if<1>(&value_);
        return text != nullptr ? text->get() : nullptr;
    }
    const uint16_t* AsUInt16() const { return std::get_if<2>(&value_); }
    const uint32_t* AsUInt32() const { return std::get_if<3>(&value_); }
    const int32_t* AsInt32() const { return std::get_if<4>(&value_); }
    const engine::Hash128* AsHash() const { return std::get_if<5>(&value_); }
    const CustomKey* AsCustom() const;

    // The text form: the text itself, an integer in decimal, a hash's 32 digits, a key object's own text;
    // empty for the empty key.
    std::string ToString() const;
    // The runtime hash: the string hash for texts, the value for integers (as a signed 32-bit number).
    int32_t HashCode() const;

    bool operator==(const ResourceKey& other) const;
    bool operator==(std::string_view text) const {
        const std::string* s = AsString();
        return s != nullptr && *s == text;
    }

  private:
    // Texts are shared between copies: keys are copied into maps and locations keep them.
    using Value = std::variant<std::monostate, std::shared_ptr<const std::string>, uint16_t, uint32_t,
                               int32_t, engine::Hash128, std::shared_ptr<const CustomKey>>;
    explicit ResourceKey(Value value) : value_(std::move(value)) {}
    friend struct ResourceKeyHash;
    Value value_;
};

// Hashing for unordered containers. Transparent, so a map of keys can be searched with a plain text without
// making a key.
struct ResourceKeyHash {
    using is_transparent = void;
    size_t operator()(const ResourceKey& key) const;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct ResourceKeyEqual {
    using is_transparent = void;
    bool operator()(const ResourceKey& a, const ResourceKey& b) const { return a == b; }
    bool operator()(const ResourceKey& a, std::string_view b) const { return a == b; }
    bool operator()(std::string_view a, const ResourceKey& b) const { return b == a; }
};

}  // namespace engine
