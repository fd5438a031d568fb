/*
 * Turns text into numbers, booleans and parts, and carries out the searches, vector texts and
 * regular-expression captures of StringUtil. Integers take one path: trim, strip the sign, read a
 * 64-bit magnitude, then compare it with the limits the caller passed, so one reader serves signed
 * and unsigned types up to 64 bits. Floating-point texts share a template that is instantiated for
 * each type. SplitAt is the cutter beneath the header's splitting templates and IsContains; its
 * parts are views into the caller's text and must not outlive it.
 */
#include "frame/util/StringUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>
#include <stdexcept>

namespace QVFramework::detail {

namespace {

// Numbers allow the ASCII white space of the platform's number styles around them.
std::string_view TrimNumber(std::string_view text) {
    // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    // Wider Unicode spaces stay in place and make the number parsers reject the text.
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads b for the whole length of a. Folding
    // touches A to Z only, so the result does not depend on the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Being [[noreturn]] lets ParseBool end with this call and no return statement.
[[noreturn]] void ThrowFormat(std::string_view text, const char* target) {
    throw std::invalid_argument("The text '" + std::string(text) + "' is not " + target + ".");
}

// Sign and magnitude of an integer text; throws when it is not one or its magnitude passes 64 bits.
std::pair<bool, uint64_t> ParseMagnitude(std::string_view original) {
    std::string_view text = TrimNumber(original);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts no plus sign, and no minus
    // sign for an unsigned type.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Rejects an empty text, a lone sign, a second sign as in "--5" and inner spaces, so
    // from_chars below sees nothing but digits.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        ThrowFormat(original, "an integer");
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("The number '" + std::string(original) + "' is out of range.");
    if (error != std::errc() || end != text.data() + text.size()) ThrowFormat(original, "an integer");
    return {negative, magnitude};
}

template <typename T>
T ParseFloating(std::string_view original) {
    std::string_view text = TrimNumber(original);
    std::string_view unsignedText = text;
    bool negative = false;
    if (!unsignedText.empty() && (unsignedText.front() == '+' || unsignedText.front() == '-')) {
        negative = unsignedText.front() == '-';
        unsignedText.remove_prefix(1);
    }
    if (EqualsIgnoringCase(unsignedText, "Infinity"))
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    // Compared with the signed text, so "NaN" is accepted but "-NaN" falls through to the digit
    // check and is rejected.
    if (EqualsIgnoringCase(text, "NaN")) return std::numeric_limits<T>::quiet_NaN();
    // Only digits and a point may follow the sign: the parser below would also take "inf" and "nan(...)".
    if (unsignedText.empty() ||
        !((unsignedText.front() >= '0' && unsignedText.front() <= '9') || unsignedText.front() == '.'))
        ThrowFormat(original, "a number");
    T value{};
    // from_chars reads a leading minus itself but not a plus, so only the plus is skipped. "+1.5"
    // is read from the '1', "-1.5" from the '-'.
    const char* first = text.front() == '+' ? text.data() + 1 : text.data();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("The number '" + std::string(original) + "' is out of range.");
    // The end check rejects trailing characters: "1.5x" parses as 1.5 but stops at the 'x'.
    if (error != std::errc() || end != text.data() + text.size()) ThrowFormat(original, "a number");
    return value;
}

}  // namespace

int64_t ParseSigned(std::string_view text, int64_t min, int64_t max) {
    const auto [negative, magnitude] = ParseMagnitude(text);
    // -(min + 1) + 1 is the magnitude of min without overflowing.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    // For an int8_t, min is -128 and the negative limit is -(-127) + 1 = 128, so "-128" passes and
    // "-129" throws, while the positive limit is 127.
    if (magnitude > limit) throw std::out_of_range("The number '" + std::string(text) + "' is out of range.");
    if (!negative) return static_cast<int64_t>(magnitude);
    // Negating magnitude - 1 and then subtracting 1 keeps each step inside int64_t. For 2^63 it
    // computes -(2^63 - 1) - 1, the lowest value, where a direct cast and negation would not fit.
    // Zero is separate because magnitude - 1 would wrap.
    return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

uint64_t ParseUnsigned(std::string_view text, uint64_t max) {
    const auto [negative, magnitude] = ParseMagnitude(text);
    // "-0" is accepted as 0, while "-1" counts as out of range rather than as malformed.
    if ((negative && magnitude != 0) || magnitude > max)
        throw std::out_of_range("The number '" + std::string(text) + "' is out of range.");
    return magnitude;
}

double ParseDouble(std::string_view text) {
    return ParseFloating<double>(text);
}
// Parsed as float directly, not narrowed from double, so the range check is that of float: "1e39"
// throws here but is a valid double.
float ParseFloat(std::string_view text) {
    return ParseFloating<float>(text);
}

bool ParseBool(std::string_view text) {
    // Trims Unicode white space, a wider set than the one allowed around numbers.
    const std::string_view trimmed = TrimWhiteSpace(text);
    if (EqualsIgnoringCase(trimmed, "true")) return true;
    if (EqualsIgnoringCase(trimmed, "false")) return false;
    ThrowFormat(text, "a boolean");
}

std::vector<std::string_view> SplitAt(std::string_view text, std::span<const char32_t> separators) {
    std::vector<std::string_view> parts;
    size_t partStart = 0;
    for (size_t at = 0; at < text.size();) {
        // DecodeUtf8 moves at past the character, so its start is saved first. In "a，b" the
        // separator starts at 1 and ends at 4: the first part is bytes 0 to 1 and the next begins
        // at 4.
        const size_t charStart = at;
        const char32_t c = DecodeUtf8(text, at);
        if (std::find(separators.begin(), separators.end(), c) != separators.end()) {
            parts.push_back(text.substr(partStart, charStart - partStart));
            partStart = at;
        }
    }
    // The tail is added even when empty, so n separators give n + 1 parts and an empty text gives
    // one empty part. SplitToDict relies on this when it reads parts[0].
    parts.push_back(text.substr(partStart));
    return parts;
}

}  // namespace QVFramework::detail

std::string StringUtil::ToStringExtend(const glm::vec3& v) {
    return QVFramework::QVUtility::Format("( {0}, {1}, {2} )", v.x, v.y, v.z);
}

std::string StringUtil::ToStringExtend(const glm::vec4& v) {
    return QVFramework::QVUtility::Format("( {0}, {1}, {2}, {3} )", v.x, v.y, v.z, v.w);
}

bool StringUtil::IsContainsElement(std::string_view str, std::span<const std::string> list) {
    // This is a substring search, so an empty element occurs in any str, and an empty list gives
    // false.
    return std::any_of(list.begin(), list.end(), [&](const std::string& element) {
        return str.find(element) != std::string_view::npos;
    });
}

bool StringUtil::IsContains(std::string_view numberStr, std::string_view testValue, char32_t sp2) {
    if (numberStr.empty()) return false;
    const std::vector<std::string_view> parts = QVFramework::detail::SplitAt(numberStr, {&sp2, 1});
    // Whole parts are compared, untrimmed: in "1|12|3" cut at '|', "12" is found but "2" is not.
    return std::find(parts.begin(), parts.end(), testValue) != parts.end();
}

std::optional<std::vector<std::optional<std::string>>> StringUtil::Match(const std::string& find,
                                                                         const std::string& pattern) {
    const std::regex expression(pattern);
    const size_t groups = expression.mark_count();
    // Decided from the pattern alone, before searching. A pattern with groups that matches nowhere
    // still returns a vector, with each slot empty.
    if (groups == 0) return std::nullopt;
    std::vector<std::optional<std::string>> captured(groups);
    std::smatch match;
    if (std::regex_search(find, match, expression)) {
        for (size_t i = 1; i <= groups; ++i) {
            // Stopping here also drops later groups that did capture: "(a)(b)?(c)" on "ac" fills
            // only the first slot, with "a".
            if (!match[i].matched || match[i].length() == 0) break;
            captured[i - 1] = match[i].str();
        }
    }
    return captured;
}

void StringUtil::AppendCharacter(std::string& out, char32_t c) {
    QVFramework::detail::AppendUtf8(out, c);
}
