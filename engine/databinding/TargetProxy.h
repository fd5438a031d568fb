#pragma once
// The UI data-binding facility's proxy: one member of one target object, written and read by type code, with
// typed setters and getters for the common value types and one untyped pair over BoxedValue.

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine::databinding {

// The common type-code numbering.
enum class TypeCode : int {
    Empty = 0,
    Object = 1,
    DBNull = 2,
    Boolean = 3,
    Char = 4,
    SByte = 5,
    Byte = 6,
    Int16 = 7,
    UInt16 = 8,
    Int32 = 9,
    UInt32 = 10,
    Int64 = 11,
    UInt64 = 12,
    Single = 13,
    Double = 14,
    Decimal = 15,
    DateTime = 16,
    String = 18,
};

// What a member of type code Object holds, where it matters for typed access.
enum class MemberKind { Plain, Vector2, Vector3, Vector4, Rect, Quaternion, Event };

// A value without static type. Holding any alternative but the string allocates nothing.
using BoxedValue = std::variant<std::monostate, bool, char16_t, int8_t, uint8_t, int16_t, uint16_t, int32_t,
                                uint32_t, int64_t, uint64_t, float, double, std::string, glm::vec2, glm::vec3,
                                glm::vec4, Rect, glm::quat, Ref<Object>>;

// The typed members: name, C++ type. Each has SetName(v) and GetName() on the proxy.
#define QV_DATABIND_TYPED(X) \
    X(Boolean, bool)         \
    X(Char, char16_t)        \
    X(SByte, int8_t)         \
    X(Byte, uint8_t)         \
    X(Int16, int16_t)        \
    X(UInt16, uint16_t)      \
    X(Int32, int32_t)        \
    X(UInt32, uint32_t)      \
    X(Int64, int64_t)        \
    X(UInt64, uint64_t)      \
    X(Single, float)         \
    X(Double, double)        \
    X(String, std::string)   \
    X(Vector2, glm::vec2)    \
    X(Vector3, glm::vec3)    \
    X(Vector4, glm::vec4)    \
    X(Rect, Rect)            \
    X(Quaternion, glm::quat)

// The type code and kind of each typed member's C++ type.
template <typename V>
struct ValueTraits;
#define QV_DATABIND_TRAIT(Type, Code, KindValue)                   \
    template <>                                                    \
    struct ValueTraits<Type> {                                     \
        static constexpr TypeCode kCode = TypeCode::Code;          \
        static constexpr MemberKind kKind = MemberKind::KindValue; \
    };
QV_DATABIND_TRAIT(bool, Boolean, Plain)
QV_DATABIND_TRAIT(char16_t, Char, Plain)
QV_DATABIND_TRAIT(int8_t, SByte, Plain)
QV_DATABIND_TRAIT(uint8_t, Byte, Plain)
QV_DATABIND_TRAIT(int16_t, Int16, Plain)
QV_DATABIND_TRAIT(uint16_t, UInt16, Plain)
QV_DATABIND_TRAIT(int32_t, Int32, Plain)
QV_DATABIND_TRAIT(uint32_t, UInt32, Plain)
QV_DATABIND_TRAIT(int64_t, Int64, Plain)
QV_DATABIND_TRAIT(uint64_t, UInt64, Plain)
QV_DATABIND_TRAIT(float, Single, Plain)
QV_DATABIND_TRAIT(double, Double, Plain)
QV_DATABIND_TRAIT(std::string, String, Plain)
QV_DATABIND_TRAIT(glm::vec2, Object, Vector2)
QV_DATABIND_TRAIT(glm::vec3, Object, Vector3)
QV_DATABIND_TRAIT(glm::vec4, Object, Vector4)
QV_DATABIND_TRAIT(Rect, Object, Rect)
QV_DATABIND_TRAIT(glm::quat, Object, Quaternion)
#undef QV_DATABIND_TRAIT

// Converts without throwing: numbers, booleans and numeric text between each other (saturating at the
// target's range; text that is no number gives zero), anything to its text for String, and values of
// Object members kept when they already fit the kind (else empty). Members that are events keep the value.
BoxedValue ConvertSafe(const BoxedValue& value, TypeCode code, MemberKind kind = MemberKind::Plain);
// The text form of a value, as logs show it.
std::string ToText(const BoxedValue& value);

// The value as T the way an unboxing cast takes it: the same alternative, or a script integer (int64) or
// number (double) standing for a narrower kind it fits. False, out untouched, when it does not unbox.
template <typename T>
bool TryUnbox(const BoxedValue& value, T& out) {
    if (const T* same = std::get_if<T>(&value)) {
        out = *same;
        return true;
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (const int64_t* i = std::get_if<int64_t>(&value)) {
            if constexpr (std::is_unsigned_v<T>) {
                if (*i < 0 || static_cast<uint64_t>(*i) > std::numeric_limits<T>::max()) return false;
            } else {
                if (*i < std::numeric_limits<T>::lowest() || *i > std::numeric_limits<T>::max()) return false;
            }
            out = static_cast<T>(*i);
            return true;
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const double* d = std::get_if<double>(&value)) {
            out = static_cast<T>(*d);
            return true;
        }
        if (const int64_t* i = std::get_if<int64_t>(&value)) {
            out = static_cast<T>(*i);
            return true;
        }
    }
    return false;
}

class TargetProxy {
  public:
    virtual ~TargetProxy() = default;

    // A proxy may offer the typed setter of its own type as a plain function, so that hot callers skip the
    // dispatch by type code: it writes the value when it unboxes (TryUnbox) to the member's type and answers
    // whether it did. Only settable proxies offer one; null otherwise.
    using DirectSetter = bool (*)(TargetProxy& proxy, const BoxedValue& value);
    DirectSetter TypedSetter() const { return typedSetter_; }

    // Null once the target was destroyed.
    virtual Object* Target() const = 0;
    virtual const std::string& MemberName() const = 0;
    virtual TypeCode GetTypeCode() const = 0;
    virtual MemberKind Kind() const { return MemberKind::Plain; }
    virtual bool IsSettable() const { return true; }
    virtual bool IsReadable() const { return true; }
    // The event name that signals changes of the member, as the proxy was asked for.
    const std::string& UpdateTrigger() const { return updateTrigger_; }
    void SetUpdateTrigger(std::string trigger) { updateTrigger_ = std::move(trigger); }

    // The untyped pair; a value of the wrong type is converted as ConvertSafe does.
    virtual void SetValue(const BoxedValue& value) = 0;
    virtual BoxedValue GetValue() const = 0;

    // Typed access. By default it goes through the untyped pair; proxies override those of their own type so
    // no boxed temporary is made.
    // The formatter cannot see that the member list below declares functions.
    // clang-format off
#define QV_DATABIND_DECLARE(Name, Type)                                                               \
    virtual void Set##Name(const Type& v) { SetValue(BoxedValue(v)); }                                 \
    virtual Type Get##Name() const {                                                                   \
        BoxedValue boxed = ConvertSafe(GetValue(), ValueTraits<Type>::kCode, ValueTraits<Type>::kKind); \
        const Type* got = std::get_if<Type>(&boxed);                                                   \
        return got ? *got : Type{};                                                                    \
    }
    QV_DATABIND_TYPED(QV_DATABIND_DECLARE)
#undef QV_DATABIND_DECLARE
    // clang-format on

  protected:
    void SetTypedSetter(DirectSetter setter) {
        typedSetter_ = setter;
    }

  private:
    std::string updateTrigger_;
    DirectSetter typedSetter_ = nullptr;
};

}  // namespace engine::databinding
