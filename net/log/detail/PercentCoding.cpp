/*
 * PercentEncode turns bytes into %XX text and PercentDecode reverses it, so encoding a text and
 * decoding the result gives the same bytes back. Both work byte by byte with no shared state, and
 * UTF-8 needs no special care because its bytes above 0x7F are escaped one at a time.
 */
#include "net/log/detail/PercentCoding.h"

#include <array>

namespace QV::Log::detail {

namespace {

constexpr bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    // Every stored row passes here: a table lookup per byte, written through a pointer into a buffer sized
    // for the worst case, then cut to length.
    static constexpr auto kKeep = [] {
        std::array<bool, 256> keep{};
        for (int c = 0; c < 256; ++c)
            keep[static_cast<size_t>(c)] = IsUnreserved(static_cast<unsigned char>(c));
        return keep;
    }();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(text.size() * 3, '\0');
    char* at = out.data();
    for (const char ch : text) {
        // Plain char may be signed; without the cast a byte above 0x7F could index kKeep below
        // zero.
        const auto c = static_cast<unsigned char>(ch);
        if (kKeep[c]) {
            *at++ = ch;
        } else {
            at[0] = '%';
            at[1] = kHex[c >> 4];
            at[2] = kHex[c & 0x0F];
            at += 3;
        }
    }
    // "a b" reserves 9 bytes, writes a%20b and is cut to 5.
    out.resize(static_cast<size_t>(at - out.data()));
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it stands. In
        // "%%41" the first '%' fails the digit test and is copied alone, and the scan then decodes
        // "%41" to 'A'.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>((high << 4) | low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace QV::Log::detail
