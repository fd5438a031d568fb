#pragma once
// One argument of a composite format ("{0}", "{1,5}", "{2:D3}"): a value and how it turns into text.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace QVFramework {

// A format text that does not fit its arguments: bad braces, an index past the list, an unknown specifier.
class FormatException : public std::runtime_error {
  public:
    explicit FormatException(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {
template <typename T>
concept HasMemberToString = requires(const T& v) {
    { v.ToString() } -> std::convertible_to<std::string>;
};
template <typename T>
concept HasFreeToString = requires(const T& v) {
    { ToString(v) } -> std::convertible_to<std::string>;
};
}  // namespace detail

// Refers to its value, so it must not outlive the call it is passed to (temporaries last for the whole call).
// Numbers take the numeric format items; texts, booleans, characters and objects with a ToString() ignore
// them, as the platform's formatting does for values that are not formattable.
class FormatArg {
  public:
    enum class Kind : uint8_t { Null, Bool, Char, Signed, Unsigned, Float, Double, Text, Object };
    using WriteFn = void (*)(const void* value, std::string& out);

    FormatArg() = default;
    FormatArg(std::nullptr_t) {}

    template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, FormatArg>)
        FormatArg(const T& value) {  // NOLINT: implicit by design, any argument converts
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<V, bool>) {
            kind_ = Kind::Bool;
            u_ = value ? 1 : 0;
        } else if constexpr (std::is_same_v<V, char>) {
            kind_ = Kind::Char;
            u_ = static_cast<unsigned char>(value);
        } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
            kind_ = Kind::Signed;
            i_ = value;
            bytes_ = sizeof(V);
        } else if constexpr (std::is_integral_v<V>) {
            kind_ = Kind::Unsigned;
            u_ = value;
            bytes_ = sizeof(V);
        } else if constexpr (std::is_same_v<V, float>) {
            kind_ = Kind::Float;
            f_ = value;
        } else if constexpr (std::is_floating_point_v<V>) {
            kind_ = Kind::Double;
            d_ = static_cast<double>(value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            if constexpr (std::is_pointer_v<V>) {
                if (value == nullptr) return;  // a null text formats as nothing
            }
            std::string_view text(value);
            kind_ = Kind::Text;
            text_ = text.data();
            size_ = text.size();
        } else if constexpr (detail::HasMemberToString<V> || detail::HasFreeToString<V>) {
            kind_ = Kind::Object;
            object_ = &value;
            write_ = &WriteObject<V>;
        } else if constexpr (std::is_enum_v<V>) {
            using U = std::underlying_type_t<V>;
            if constexpr (std::is_signed_v<U>) {
                kind_ = Kind::Signed;
                i_ = static_cast<U>(value);
            } else {
                kind_ = Kind::Unsigned;
                u_ = static_cast<U>(value);
            }
            bytes_ = sizeof(U);
        } else {
            static_assert(sizeof(V) == 0, "no text conversion: give the type a ToString() member");
        }
    }

    Kind GetKind() const { return kind_; }
    bool BoolValue() const { return u_ != 0; }
    char CharValue() const { return static_cast<char>(u_); }
    int64_t SignedValue() const { return i_; }
    uint64_t UnsignedValue() const { return u_; }
    float FloatValue() const { return f_; }
    double DoubleValue() const { return d_; }
    std::string_view TextValue() const { return {text_, size_}; }
    // Width of an integer in bytes: hexadecimal of a negative number shows its own width.
    int IntegerBytes() const { return bytes_; }
    // Appends the object's own text; it may format on this thread again.
    void WriteObject(std::string& out) const { write_(object_, out); }

  private:
    template <typename V>
    static void WriteObject(const void* value, std::string& out) {
        const V& v = *static_cast<const V*>(value);
        if constexpr (detail::HasMemberToString<V>) {
            out += v.ToString();
        } else {
            out += ToString(v);
        }
    }

    Kind kind_ = Kind::Null;
    uint8_t bytes_ = 0;
    union {
        int64_t i_;
        uint64_t u_ = 0;
        float f_;
        double d_;
        const char* text_;
        const void* object_;
    };
    size_t size_ = 0;
    WriteFn write_ = nullptr;
};

}  // namespace QVFramework
