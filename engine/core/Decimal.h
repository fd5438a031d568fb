#pragma once
// A small decimal number for the values scripts receive as decimals: a signed 64-bit count of units of
// 10^-scale (scale 0..18). Parsing and text are locale-independent ("." always), so prices keep their form
// on the wire whatever the device's number format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Decimal {
  public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    // A scale outside 0..kMaxScale is clamped.
    constexpr Decimal(int64_t units, int scale)
        : units_(units), scale_(scale < 0 ? 0 : (scale > kMaxScale ? kMaxScale : scale)) {}

    constexpr int64_t Units() const { return units_; }
    constexpr int Scale() const { return scale_; }

    double ToDouble() const {
        double divisor = 1.0;
        for (int i = 0; i < scale_; ++i) divisor *= 10.0;
        return static_cast<double>(units_) / divisor;
    }
    // Truncated toward zero.
    constexpr int64_t ToLong() const {
        int64_t value = units_;
        for (int i = 0; i < scale_; ++i) value /= 10;
        return value;
    }

    // Leading and trailing white space, one sign before or after the digits, "," between digits of the
    // whole part and one "." are allowed; the scale is the count of digits after the point ("12.50" has 2).
    // None for anything else, for more than kMaxScale decimals and for a count beyond 64 bits.
    static std::optional<Decimal> Parse(std::string_view text);
    // The units multiply and the scales add (12.50 x 100 is 1250.00). Throws std::overflow_error when the
    // count leaves 64 bits or the scale passes kMaxScale.
    Decimal operator*(const Decimal& other) const;
    // Every kept digit, "." as the point: "12.50", "-0.015", "7".
    std::string ToString() const;

  private:
    int64_t units_ = 0;
    int scale_ = 0;
};

}  // namespace engine
