#pragma once
// The runtime's 32-bit hash codes, as catalogs store them: they must be the same in every process and build.

#include <cstdint>
#include <string_view>

namespace engine {

// The hash of a text over its UTF-16 code units (the UTF-8 input is decoded; a malformed byte counts as
// U+FFFD). Two accumulators start at 5381 and take the units alternately (a = a * 33 ^ unit, b likewise); a
// zero unit ends the text; the result is a + b * 1566083941. All arithmetic wraps at 32 bits.
int32_t StringHashCode(std::string_view utf8);

// h * 31 + next, wrapping: the step of every combined hash.
constexpr int32_t CombineHashCode(int32_t h, int32_t next) {
    return static_cast<int32_t>(static_cast<uint32_t>(h) * 31u + static_cast<uint32_t>(next));
}

}  // namespace engine
