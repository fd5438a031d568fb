/*
 * Converts a two-word hash to and from hexadecimal text and folds it to 32 bits. Parse accepts
 * what ToString writes, so a value survives the round trip.
 */
#include "engine/core/Hash128.h"

namespace engine {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Hash128::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Digit i counts from the low end of a word, so it is placed from the right of that word's
        // 16 characters.
        text[static_cast<size_t>(15 - i)] = kDigits[(high >> (4 * i)) & 0xF];
        text[static_cast<size_t>(31 - i)] = kDigits[(low >> (4 * i)) & 0xF];
    }
    return text;
}

std::optional<Hash128> Hash128::Parse(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    Hash128 hash;
    for (size_t i = 0; i < 32; ++i) {
        const int v = HexValue(text[i]);
        if (v < 0) return std::nullopt;
        uint64_t& word = i < 16 ? hash.high : hash.low;
        // The first digit read ends up in the top four bits.
        word = (word << 4) | static_cast<uint64_t>(v);
    }
    return hash;
}

int32_t Hash128::HashCode() const {
    // Multiplying low by 31 keeps equal words from cancelling out in the XOR.
    const uint64_t folded = high ^ (low * 31u);
    return static_cast<int32_t>(static_cast<uint32_t>(folded) ^ static_cast<uint32_t>(folded >> 32));
}

}  // namespace engine
