// Safe conversion, the property registry and the proxy factories of the data-binding facility.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/databinding/PropertyRegistry.h"
#include "engine/databinding/ProxyFactory.h"
#include "engine/databinding/TargetProxy.h"

namespace engine::databinding {
namespace {

// A number as the widest fitting form: integers stay exact, the rest as double.
struct Number {
    // Tells which field to read: d when false; otherwise u if isUnsigned is set, and i if not.
    bool isInteger = true;
    // Set only for integers above the int64_t maximum. A uint8_t of 200 leaves it false and is
    // read from i.
    bool isUnsigned = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};

// Tries int64_t, then uint64_t, then double, and accepts a form only if it uses up the whole text.
// "9223372036854775808" is one too large for the first and fits the second; "1.5" stops both
// integer tries at the point and becomes a double; "12abc" fits none and gives nullopt.
std::optional<Number> ParseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // Empty or blank text is not a number, rather than zero; the callers choose the default.
    if (begin == end) return std::nullopt;
    Number n;
    if (auto [p, ec] = std::from_chars(begin, end, n.i); ec == std::errc() && p == end) {
        n.d = static_cast<double>(n.i);
        return n;
    }
    if (auto [p, ec] = std::from_chars(begin, end, n.u); ec == std::errc() && p == end) {
        n.isUnsigned = true;
        n.d = static_cast<double>(n.u);
        return n;
    }
    // This form also reads "nan" and "inf", so d need not be finite; Saturate allows for that when
    // the target is an integer type.
    if (auto [p, ec] = std::from_chars(begin, end, n.d); ec == std::errc() && p == end) {
        n.isInteger = false;
        return n;
    }
    return std::nullopt;
}

// Puts a boxed value into the common form. Booleans count as 0 or 1 and characters as their code,
// so u'A' is 65; text goes through ParseNumber. Empty values, vectors, rects and object references
// have no number and give nullopt.
std::optional<Number> AsNumber(const BoxedValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<Number> {
            using V = std::decay_t<decltype(v)>;
            Number n;
            if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, char16_t>) {
                n.i = static_cast<int64_t>(v);
                n.d = static_cast<double>(n.i);
                return n;
            } else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V>) {
                n.isUnsigned = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
                n.u = v;
                // Meaningful only while isUnsigned is false; for larger values the readers must
                // use u.
                n.i = static_cast<int64_t>(v);
                n.d = static_cast<double>(v);
                return n;
            } else if constexpr (std::is_integral_v<V>) {
                n.i = v;
                n.d = static_cast<double>(v);
                return n;
            } else if constexpr (std::is_floating_point_v<V>) {
                n.isInteger = false;
                n.d = v;
                return n;
            } else if constexpr (std::is_same_v<V, std::string>) {
                return ParseNumber(v);
            } else {
                return std::nullopt;
            }
        },
        value);
}

// Fits a number into T by clamping instead of wrapping: 300 becomes 127 as int8_t and 255 as
// uint8_t, and -5 becomes 0 in an unsigned type.
template <typename T>
T Saturate(const Number& n) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(n.isUnsigned ? static_cast<double>(n.u) : n.d);
    } else {
        if (!n.isInteger) {
            // Clamping would let NaN through, and casting it to an integer is undefined, so it
            // becomes zero.
            if (std::isnan(n.d)) return T{};
            const double clamped = std::clamp(n.d, static_cast<double>(std::numeric_limits<T>::lowest()),
                                              static_cast<double>(std::numeric_limits<T>::max()));
            // The largest int64_t rounds up to 2^63 as a double, one more than the type holds, so
            // casting the clamped value back would overflow. Returning the limit itself avoids the
            // cast.
            if (clamped >= static_cast<double>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
            // The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
            return static_cast<T>(clamped);
        }
        // Such a value is above the int64_t maximum, so of the integer targets only a 64-bit
        // unsigned one can hold it; the rest get their maximum.
        if (n.isUnsigned)
            return n.u > static_cast<uint64_t>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                              : static_cast<T>(n.u);
        if constexpr (std::is_unsigned_v<T>) {
            // Has to come before the cast below, where a negative number would wrap to a huge one
            // and yield the maximum instead of 0.
            if (n.i < 0) return 0;
            return static_cast<uint64_t>(n.i) > static_cast<uint64_t>(std::numeric_limits<T>::max())
                       ? std::numeric_limits<T>::max()
                       : static_cast<T>(n.i);
        } else {
            return static_cast<T>(
                std::clamp<int64_t>(n.i, std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()));
        }
    }
}

// The result holds a T whatever comes in: the value itself if it already is one, the saturated
// number if it has one, and otherwise zero. Callers may therefore read it with std::get<T>.
template <typename T>
BoxedValue NumberTo(const BoxedValue& value) {
    if (const T* same = std::get_if<T>(&value)) return *same;
    const std::optional<Number> n = AsNumber(value);
    return n ? BoxedValue(Saturate<T>(*n)) : BoxedValue(T{});
}

// There is no conversion between the structured types: a vec3 offered to a Vector2 member gives a
// default BoxedValue, not its first two components.
template <typename T>
BoxedValue KeepIf(const BoxedValue& value) {
    if (std::holds_alternative<T>(value)) return value;
    return BoxedValue();
}

}  // namespace

std::string ToText(const BoxedValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                // ConvertSafe accepts these same spellings, so a boolean survives the trip through
                // text.
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, char16_t>) {
                // ASCII is written as the character itself; other codes are written as decimal
                // numbers, so code 233 gives "233".
                return v < 0x80 ? std::string(1, static_cast<char>(v)) : std::to_string(static_cast<int>(v));
            } else if constexpr (std::is_same_v<V, int8_t> || std::is_same_v<V, uint8_t>) {
                return std::to_string(static_cast<int>(v));
            } else if constexpr (std::is_integral_v<V>) {
                return std::to_string(v);
            } else if constexpr (std::is_floating_point_v<V>) {
                char buffer[32];
                // Without a precision, to_chars writes the shortest text that reads back as the
                // same value, so 0.1f gives "0.1". The buffer has room for the longest such
                // double.
                auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
                return ec == std::errc() ? std::string(buffer, p) : std::string();
            } else if constexpr (std::is_same_v<V, Ref<Object>>) {
                return v ? v->Name() : "null";
            } else if constexpr (std::is_same_v<V, Rect>) {
                return "(x:" + std::to_string(v.x) + ", y:" + std::to_string(v.y) +
                       ", width:" + std::to_string(v.width) + ", height:" + std::to_string(v.height) + ")";
            } else {
                std::string text = "(";
                constexpr int count = std::is_same_v<V, glm::quat> ? 4 : V::length();
                // Components are written by std::to_string with six decimals, so vec2(1, 2) reads
                // "(1.000000, 2.000000)".
                for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(v[i]);
                return text + ")";
            }
        },
        value);
}

// Converts to the member's type without reporting failure: input that does not fit is clamped or
// replaced by a default. The kind matters for TypeCode::Object alone, where it selects the
// structured type to keep.
BoxedValue ConvertSafe(const BoxedValue& value, TypeCode code, MemberKind kind) {
    switch (code) {
        case TypeCode::Boolean: {
            if (const bool* b = std::get_if<bool>(&value)) return *b;
            // Text other than these four spellings is tried as a number: "2" is true, "0" is
            // false, and "yes" is no number and so false.
            if (const std::string* s = std::get_if<std::string>(&value)) {
                if (*s == "True" || *s == "true") return true;
                if (*s == "False" || *s == "false") return false;
            }
            const std::optional<Number> n = AsNumber(value);
            // Both integer fields are tested because text above the int64_t maximum leaves i at 0
            // and has its value in u.
            return n ? BoxedValue(n->isInteger ? (n->i != 0 || n->u != 0) : n->d != 0) : BoxedValue(false);
        }
        case TypeCode::Char:
            return NumberTo<char16_t>(value);
        case TypeCode::SByte:
            return NumberTo<int8_t>(value);
        case TypeCode::Byte:
            return NumberTo<uint8_t>(value);
        case TypeCode::Int16:
            return NumberTo<int16_t>(value);
        case TypeCode::UInt16:
            return NumberTo<uint16_t>(value);
        case TypeCode::Int32:
            return NumberTo<int32_t>(value);
        case TypeCode::UInt32:
            return NumberTo<uint32_t>(value);
        case TypeCode::Int64:
            return NumberTo<int64_t>(value);
        case TypeCode::UInt64:
            return NumberTo<uint64_t>(value);
        case TypeCode::Single:
            return NumberTo<float>(value);
        case TypeCode::Double:
        // Decimal shares the double form, so it has a double's precision.
        case TypeCode::Decimal:
            return NumberTo<double>(value);
        case TypeCode::String:
            // An empty value becomes an empty string here, where ToText alone would give "null".
            return std::holds_alternative<std::monostate>(value) ? BoxedValue(std::string())
                                                                 : BoxedValue(ToText(value));
        case TypeCode::Object:
            switch (kind) {
                case MemberKind::Vector2:
                    return KeepIf<glm::vec2>(value);
                case MemberKind::Vector3:
                    return KeepIf<glm::vec3>(value);
                case MemberKind::Vector4:
                    return KeepIf<glm::vec4>(value);
                case MemberKind::Rect:
                    return KeepIf<Rect>(value);
                case MemberKind::Quaternion:
                    return KeepIf<glm::quat>(value);
                case MemberKind::Plain:
                case MemberKind::Event:
                    return value;
            }
            return value;
        default:
            return value;
    }
}

namespace {
// Created on first use, so entries can be added from static initialisers of other source files
// whatever order those run in. There is no lock, so adding must not overlap with other use on
// another thread.
std::vector<PropertyRegistry::Entry>& Entries() {
    static std::vector<PropertyRegistry::Entry> entries;
    return entries;
}
}  // namespace

// Growing the vector may move its entries, so a pointer from Find is good only until the next Add.
void PropertyRegistry::Add(Entry entry) {
    Entries().push_back(std::move(entry));
}

// Searches from the newest entry back, so a later registration for the same member takes
// precedence over an earlier one where both accept the target. The name is compared first, and
// accepts runs only on a match.
const PropertyRegistry::Entry* PropertyRegistry::Find(const Object& target, std::string_view member) {
    const auto& entries = Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->member == member && it->accepts(target)) return &*it;
    return nullptr;
}

std::shared_ptr<TargetProxy> UniversalTargetProxyFactory::CreateProxy(Object* target,
                                                                      std::string_view member) {
    if (target == nullptr) return nullptr;
    const PropertyRegistry::Entry* entry = PropertyRegistry::Find(*target, member);
    // Null tells PriorityTargetProxyFactory to try its next factory; it is not an error here.
    if (entry == nullptr) return nullptr;
    return entry->make(target);
}

namespace {
// Holds its target through a Ref, so it may outlive the object: once the target is gone, reads
// give an empty string and writes do nothing.
class NameProxy : public TargetProxy {
  public:
    explicit NameProxy(Object* target) : target_(target) {}
    Object* Target() const override { return target_.Get(); }
    const std::string& MemberName() const override {
        // Static because the method returns a reference, which must outlive the call.
        static const std::string name = "name";
        return name;
    }
    TypeCode GetTypeCode() const override { return TypeCode::String; }
    void SetValue(const BoxedValue& value) override {
        // Conversion to String yields a std::string on both of its paths, so this get finds the
        // type it asks for. A boxed 5 sets the name "5", and an empty value sets an empty name.
        SetString(std::get<std::string>(ConvertSafe(value, TypeCode::String)));
    }
    BoxedValue GetValue() const override { return GetString(); }
    void SetString(const std::string& v) override {
        if (Object* o = target_.Get()) o->SetName(v);
    }
    std::string GetString() const override {
        Object* o = target_.Get();
        return o ? o->Name() : std::string();
    }

  private:
    Ref<Object> target_;
};
}  // namespace

std::shared_ptr<TargetProxy> EngineObjectProxyFactory::CreateProxy(Object* target, std::string_view member) {
    if (target == nullptr || member != "name") return nullptr;
    return std::make_shared<NameProxy>(target);
}

void PriorityTargetProxyFactory::Register(std::shared_ptr<ITargetProxyFactory> factory, int priority) {
    // Finds the first slot of lower priority, or the end. The list thus stays in descending order,
    // and equal priorities keep their registration order: adding a 5 to 10, 5, 1 puts it between
    // the old 5 and the 1.
    auto at = std::find_if(factories_.begin(), factories_.end(),
                           [priority](const Slot& s) { return s.priority < priority; });
    factories_.insert(at, Slot{std::move(factory), priority});
}

// Asks the factories from the highest priority down and takes the first proxy offered, setting the
// update trigger before handing it out. The caller gets a usable proxy or an exception, not null.
std::shared_ptr<TargetProxy> PriorityTargetProxyFactory::CreateProxy(Object* target, std::string_view member,
                                                                     std::string_view updateTrigger) {
    for (const Slot& slot : factories_)
        if (std::shared_ptr<TargetProxy> proxy = slot.factory->CreateProxy(target, member)) {
            proxy->SetUpdateTrigger(std::string(updateTrigger));
            return proxy;
        }
    // Reached when no factory offers a proxy. A null target can end here too, since the two
    // factories above return null for it, so the message must not read its name.
    throw BindingException("Unable to create a proxy for member '" + std::string(member) + "' of target '" +
                           (target ? target->Name() : std::string("null")) + "'");
}

}  // namespace engine::databinding
