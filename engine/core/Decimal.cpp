/*
 * Turns text into a signed count of units plus a decimal scale, multiplies two such values and
 * writes them back as text. The work is all in integers, so no digit is rounded. What does not fit
 * is refused: Parse returns nothing and operator* throws. Both check the scale before they build a
 * value, because the constructor would clamp it silently.
 */
#include "engine/core/Decimal.h"

#include <stdexcept>

namespace engine {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    } else if (end > begin && (text[end - 1] == '+' || text[end - 1] == '-')) {
        negative = text[end - 1] == '-';
        --end;
    }
    uint64_t units = 0;
    int scale = 0, digits = 0;
    bool point = false, lastDigit = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (point && ++scale > kMaxScale) return std::nullopt;
            // The bound is 1844674407370955160, so units * 10 + 9 still fits in 64 unsigned bits;
            // the signed range is checked after the loop.
            if (units > (UINT64_MAX - 9) / 10) return std::nullopt;
            units = units * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            lastDigit = true;
        } else if (c == ',' && !point && lastDigit && i + 1 < end && text[i + 1] >= '0' &&
                   text[i + 1] <= '9') {
            // The comma is skipped whatever the group size: "1,234.5" gives 12345 units at scale
            // 1, and "1,2" gives 12 units.
            lastDigit = false;
        } else if (c == '.' && !point) {
            point = true;
            lastDigit = false;
        } else {
            return std::nullopt;
        }
    }
    // Catches input such as "", "-" or ".", which passes the loop without a digit.
    if (digits == 0) return std::nullopt;
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    if (units > limit) return std::nullopt;
    // Negating while unsigned lets 2^63 units become INT64_MIN without signed overflow.
    const int64_t value = negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units);
    return Decimal(value, scale);
}

Decimal Decimal::operator*(const Decimal& other) const {
    int64_t units = 0;
    if (__builtin_mul_overflow(units_, other.units_, &units) || scale_ + other.scale_ > kMaxScale)
        throw std::overflow_error("Value was either too large or too small for a Decimal.");
    return Decimal(units, scale_ + other.scale_);
}

std::string Decimal::ToString() const {
    const bool negative = units_ < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units_) : static_cast<uint64_t>(units_);
    std::string digits = std::to_string(magnitude);
    if (scale_ > 0) {
        // Pads so that one digit stands before the point: -15 units at scale 3 go from "15" to
        // "0015", then "0.015", then "-0.015".
        if (digits.size() <= static_cast<size_t>(scale_))
            digits.insert(0, static_cast<size_t>(scale_) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(scale_), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace engine
