#pragma once
// A 128-bit hash value (content hashes, catalog keys). Its text is 32 lower-case hexadecimal digits, the
// high word first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Hash128 {
    uint64_t high = 0;
    uint64_t low = 0;

    std::string ToString() const;
    // Exactly 32 hexadecimal digits, of either case; nothing otherwise.
    static std::optional<Hash128> Parse(std::string_view text);
    int32_t HashCode() const;

    bool operator==(const Hash128&) const = default;
};

}  // namespace engine
