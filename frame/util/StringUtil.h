#pragma once
// Splitting and joining key/value texts, vector texts and regular-expression groups, for scripts and tools.
// Texts are UTF-8; separators are characters (code points), so "，" splits as well as ",".

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "frame/util/QVUtility.h"
#include "frame/util/detail/Utf8Text.h"

namespace QVFramework::detail {

// The standard text conversions of Split and SplitToDict (invariant culture). Numbers allow white space
// around them and a leading sign; booleans are "true" or "false" in any case. A text that does not convert
// throws std::invalid_argument, a number beyond the type's range std::out_of_range.
int64_t ParseSigned(std::string_view text, int64_t min, int64_t max);
uint64_t ParseUnsigned(std::string_view text, uint64_t max);
double ParseDouble(std::string_view text);
float ParseFloat(std::string_view text);
bool ParseBool(std::string_view text);

template <typename T>
T ConvertText(std::string_view text) {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::string(text);
    } else if constexpr (std::is_same_v<T, bool>) {
        return ParseBool(text);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<T>(
            ParseSigned(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(ParseUnsigned(text, std::numeric_limits<T>::max()));
    } else if constexpr (std::is_same_v<T, float>) {
        return ParseFloat(text);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(ParseDouble(text));
    } else {
        static_assert(sizeof(T) == 0, "no standard text conversion to this type");
    }
}

// Cuts text at every separator character; empty parts are kept.
std::vector<std::string_view> SplitAt(std::string_view text, std::span<const char32_t> separators);

}  // namespace QVFramework::detail

class StringUtil {
  public:
    // Splits at the separators ("|" when none are given), trims each part, skips empty parts and converts
    // the rest to T. A part that does not convert throws (see ConvertText).
    template <typename T>
    static std::vector<T> Split(std::string_view str, std::span<const char32_t> separators) {
        static constexpr char32_t kDefaultSeparator[] = {U'|'};
        if (separators.empty()) separators = kDefaultSeparator;
        std::vector<T> out;
        for (std::string_view part : QVFramework::detail::SplitAt(str, separators)) {
            part = QVFramework::detail::TrimWhiteSpace(part);
            if (!part.empty()) out.push_back(QVFramework::detail::ConvertText<T>(part));
        }
        return out;
    }
    template <typename T>
    static std::vector<T> Split(std::string_view str, std::initializer_list<char32_t> separators = {}) {
        return Split<T>(str, std::span<const char32_t>(separators.begin(), separators.size()));
    }

    // Entries at delimeter1 (trimmed, empty ones skipped), key and value at delimeter2 (not trimmed). An
    // entry that is not exactly two parts maps its first part to the default V; a later key replaces an
    // earlier one.
    template <typename K, typename V>
    static std::map<K, V> SplitToDict(std::string_view str, char32_t delimeter1, char32_t delimeter2) {
        std::map<K, V> out;
        for (std::string_view entry : QVFramework::detail::SplitAt(str, {&delimeter1, 1})) {
            entry = QVFramework::detail::TrimWhiteSpace(entry);
            if (entry.empty()) continue;
            const std::vector<std::string_view> parts = QVFramework::detail::SplitAt(entry, {&delimeter2, 1});
            K key = QVFramework::detail::ConvertText<K>(parts[0]);
            V value = parts.size() == 2 ? QVFramework::detail::ConvertText<V>(parts[1]) : V{};
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return out;
    }

    // key, delimeter2, value, delimeter1 for every entry in map order; the last entry ends with delimeter1
    // too.
    template <typename Map>
    static std::string DictToSplitStr(const Map& dict, char32_t delimeter1, char32_t delimeter2) {
        std::string out;
        for (const auto& [key, value] : dict) {
            out += QVFramework::QVUtility::Format("{0}", key);
            AppendCharacter(out, delimeter2);
            out += QVFramework::QVUtility::Format("{0}", value);
            AppendCharacter(out, delimeter1);
        }
        return out;
    }

    // "( x, y, z )" and "( x, y, z, w )" with the default float text.
    static std::string ToStringExtend(const glm::vec3& v);
    static std::string ToStringExtend(const glm::vec4& v);

    // Whether some element of list occurs in str.
    static bool IsContainsElement(std::string_view str, std::span<const std::string> list);
    // False for an empty numberStr; else whether a part of numberStr cut at sp2 equals testValue.
    static bool IsContains(std::string_view numberStr, std::string_view testValue, char32_t sp2);

    // Matches the regular expression (ECMAScript syntax) once. Empty (no array) when the pattern has no
    // capturing group; else one slot per group, filled in order up to the first group that captured nothing,
    // the rest left empty. A malformed pattern throws std::regex_error.
    static std::optional<std::vector<std::optional<std::string>>> Match(const std::string& find,
                                                                        const std::string& pattern);

  private:
    static void AppendCharacter(std::string& out, char32_t c);
};
