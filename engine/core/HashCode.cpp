/*
 * Hashes UTF-8 text as if it were UTF-16, so the result depends on the characters and not on the
 * platform's string type. NextCodePoint decodes one character and moves the index; StringHashCode
 * splits it into units and feeds them to two accumulators in turn. Changing any constant or the
 * decoding of bad bytes changes stored hashes.
 */
#include "engine/core/HashCode.h"

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed input gives U+FFFD for one byte.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest value that needs this length; anything below it is an overlong form and is
    // rejected.
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            // Moves one byte only, so the byte that broke the sequence is decoded afresh as a
            // possible lead.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(length);
    return cp;
}

}  // namespace

int32_t StringHashCode(std::string_view utf8) {
    uint32_t a = 5381;
    uint32_t b = 5381;
    bool toA = true;
    auto take = [&](uint32_t unit) {
        if (toA)
            a = (a * 33u) ^ unit;
        else
            b = (b * 33u) ^ unit;
        toA = !toA;
    };
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp == 0) break;
        if (cp < 0x10000) {
            take(static_cast<uint32_t>(cp));
        } else {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            take(0xD800u + static_cast<uint32_t>(v >> 10));
            take(0xDC00u + static_cast<uint32_t>(v & 0x3FF));
        }
    }
    return static_cast<int32_t>(a + b * 1566083941u);
}

}  // namespace engine
