#pragma once
// Writes the public fields of a data record out as the source of a Lua module that returns one table.
//
// A record is a type described with QV_DESCRIBE; its fields are written in that order at a level of four
// spaces each: 32-bit integers and floats as numbers (locale-free, shortest form that reads back the same),
// texts as quoted Lua string literals, enumerations as their integer value, std::vector of numbers or texts
// inline ({1,2,}), of records nested one level per element, described records nested. Fields of any other
// type (bool, double, ...) and fields wrapped in NonSerialized<T> are left out. Main thread only.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Describe.h"

namespace Converter {

// A field the converter skips.
template <typename T>
struct NonSerialized {
    T value{};
};

namespace detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename E, typename A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <typename T>
struct IsNonSerialized : std::false_type {};
template <typename T>
struct IsNonSerialized<NonSerialized<T>> : std::true_type {};

template <typename T>
inline constexpr bool kIsInlineElement =
    std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, std::string>;

inline void AppendPrefix(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 4, ' ');
}

inline void AppendNumber(std::string& out, int32_t value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

inline void AppendNumber(std::string& out, float value) {
    if (std::isnan(value)) {
        out.append("0/0");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "1/0" : "-1/0");  // Lua has no literal for infinity
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// A double-quoted Lua string literal: quotes, backslashes and control bytes escaped, other bytes as they are.
void AppendQuoted(std::string& out, std::string_view text);

inline void AppendElement(std::string& out, const int32_t& v) {
    AppendNumber(out, v);
}
inline void AppendElement(std::string& out, const float& v) {
    AppendNumber(out, v);
}
inline void AppendElement(std::string& out, const std::string& v) {
    AppendQuoted(out, v);
}

template <typename T>
void WriteFields(const T& object, int level, std::string& out);

template <typename V>
void WriteField(std::string_view name, const V& value, int level, std::string& out) {
    if constexpr (IsNonSerialized<V>::value) {
        return;
    } else if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, float>) {
        AppendPrefix(out, level);
        out.append(name).append(" = ");
        AppendNumber(out, value);
        out.append(",\n");
    } else if constexpr (std::is_same_v<V, std::string>) {
        AppendPrefix(out, level);
        out.append(name).append(" = ");
        AppendQuoted(out, value);
        out.append(",\n");
    } else if constexpr (std::is_enum_v<V>) {
        AppendPrefix(out, level);
        out.append(name).append(" = ");
        out.append(std::to_string(static_cast<long long>(value)));
        out.append(",\n");
    } else if constexpr (IsVector<V>::value) {
        using E = typename V::value_type;
        AppendPrefix(out, level);
        out.append(name).append(" = ");
        if constexpr (kIsInlineElement<E>) {
            out.push_back('{');
            for (const E& element : value) {
                AppendElement(out, element);
                out.push_back(',');
            }
            out.append("},\n");
        } else {
            out.append("{\n");
            for (const E& element : value) {
                AppendPrefix(out, level + 1);
                out.append("{\n");
                if constexpr (engine::IsDescribed<E>) WriteFields(element, level + 2, out);
                AppendPrefix(out, level + 1);
                out.append("},\n");
            }
            AppendPrefix(out, level);
            out.append("},\n");
        }
    } else if constexpr (engine::IsDescribed<V>) {
        AppendPrefix(out, level);
        out.append(name).append(" = {\n");
        WriteFields(value, level + 1, out);
        AppendPrefix(out, level);
        out.append("},\n");
    }
}

template <typename T>
void WriteFields(const T& object, int level, std::string& out) {
    engine::ForEachField<T>(
        [&](const auto& field) { WriteField(field.name, object.*(field.pointer), level, out); });
}

}  // namespace detail

// A record type as the converter sees it at run time.
struct SourceType {
    const char* name;
    void (*write)(const void* object, int level, std::string& out);
};

template <typename T>
requires engine::IsDescribed<T>
const SourceType* SourceTypeOf() {
    static const SourceType type{engine::Describe<T>::Name(),
                                 [](const void* object, int level, std::string& out) {
                                     detail::WriteFields(*static_cast<const T*>(object), level, out);
                                 }};
    return &type;
}

class ObjectToLuaCfg {
  public:
    ObjectToLuaCfg() = default;
    template <typename T>
    ObjectToLuaCfg(std::string cfgPath, std::string luaFilePath, std::shared_ptr<const T> object)
        : cfgPath(std::move(cfgPath)), luaFilePath(std::move(luaFilePath)) {
        SetObj(std::move(object));
    }

    template <typename T>
    void SetObj(std::shared_ptr<const T> object) {
        objType_ = object ? SourceTypeOf<T>() : nullptr;
        obj = std::move(object);
        sourceObjectType = objType_;
    }
    // Refreshes the type from the object when there is one.
    void Init() {
        if (obj) sourceObjectType = objType_;
    }
    // Both the object and its type present; otherwise false with an engine error line.
    bool CheckValid() const;

    std::string cfgPath;
    std::string luaFilePath;
    std::string typeName;
    std::string luaTableName;
    std::shared_ptr<const void> obj;
    const SourceType* sourceObjectType = nullptr;

  private:
    const SourceType* objType_ = nullptr;
};

class ObjectLuaConverter {
  public:
    ObjectLuaConverter() = delete;

    // The module text: a header line, "local t<name> = " and the table, then "return t<name>" with no final
    // line break. Empty when the configuration is not valid.
    static std::string Convert(const ObjectToLuaCfg& cfg);
    static std::string GetPrefix(int level) { return std::string(static_cast<size_t>(level) * 4, ' '); }

  private:
    static inline std::string luafile;  // reused by every conversion
};

}  // namespace Converter
