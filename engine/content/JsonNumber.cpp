/*
 * Turns the text of one number into a signed integer, an unsigned integer or a double, trying them
 * in that order and keeping the first that takes the whole text. std::from_chars does the
 * conversions, so the locale has no effect. It reports a double out of range at both ends, and
 * BelowOne then reads the text again to tell which end it was.
 */
#include "engine/content/JsonNumber.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace engine::json {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a number that no double holds lies below 1 in magnitude (so it underflows rather than
// overflows): the decimal exponent of its first significant digit is negative.
bool BelowOne(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    int64_t integerDigits = 0;  // from the first significant one
    for (; i < text.size() && IsDigit(text[i]); ++i)
        if (integerDigits > 0 || text[i] != '0') ++integerDigits;
    int64_t leadingFractionZeros = 0;
    bool significant = integerDigits > 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            if (significant) continue;
            if (text[i] == '0')
                ++leadingFractionZeros;
            else
                significant = true;
        }
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        constexpr int64_t kClamp = int64_t{1} << 40;  // far beyond any double, far below overflow
        for (; i < text.size() && IsDigit(text[i]); ++i)
            exponent = std::min(kClamp, exponent * 10 + (text[i] - '0'));
        if (negative) exponent = -exponent;
    }
    // The position of the first significant digit plus the written exponent. 123e400 gives 2 + 400
    // = 402, too big; 0.00123e-400 has two zeros after the point and gives -3 - 400 = -403, too
    // small.
    const int64_t magnitude =
        (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
    return magnitude < 0;
}

}  // namespace

const char* ReadNumber(std::string_view text, Number& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin == end) return kNumberInvalid;
    const bool integral = std::none_of(begin, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (integral && (*begin == '-' || IsDigit(*begin))) {
        int64_t signedValue = 0;
        if (auto [ptr, ec] = std::from_chars(begin, end, signedValue); ec == std::errc() && ptr == end) {
            out = Number{Number::Kind::Int64, signedValue, 0, 0.0};
            return nullptr;
        }
        // Reached above the int64 range, as with 9223372036854775808. The unsigned conversion
        // takes no minus sign, so -9223372036854775809 falls through to the double.
        uint64_t unsignedValue = 0;
        if (auto [ptr, ec] = std::from_chars(begin, end, unsignedValue); ec == std::errc() && ptr == end) {
            out = Number{Number::Kind::Uint64, 0, unsignedValue, 0.0};
            return nullptr;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // An out-of-range result still moves ptr past the number, so leftover characters are refused
    // here before the range is considered.
    if (ptr != end) return kNumberInvalid;
    if (ec == std::errc::result_out_of_range) {
        if (!BelowOne(text)) return kNumberTooBig;
        value = *begin == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return kNumberInvalid;
    }
    out = Number{Number::Kind::Double, 0, 0, value};
    return nullptr;
}

}  // namespace engine::json
