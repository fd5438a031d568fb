#pragma once
// A small decimal number for the values scripts receive as decimals: a signed 64-bit count of units of
// 10^-scale (scale 0..18).

#include <cstdint>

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

  private:
    int64_t units_ = 0;
    int scale_ = 0;
};

}  // namespace engine
