/*
 * Measures and reshapes UTF-8 text by code point. The three measures differ only in what a code
 * point weighs: its UTF-16 units, a display width, or a byte count. CountFormat and LimitLines
 * build on the same walk, so their cuts fall between code points.
 */
#include "widgets/aid/detail/TextUnits.h"

#include <vector>

namespace QV::NR::detail {

// The byte length of the code point at `at`, which must lie inside the text, or 1 for malformed
// bytes. The bytes E4 BD A0 give 0x4F60 and length 3.
size_t CodePointBytes(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    unsigned min = 0;
    unsigned cp = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    }
    // Length is still 1 for ASCII, stray continuation bytes and leads from 0xF8 up. A sequence cut
    // off by the end of the text counts as single bytes too.
    if (length == 1 || at + length > text.size()) return 1;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 1;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Refuses overlong forms, values past Unicode's range and surrogates: C0 80 decodes to 0,
    // below its minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    return length;
}

namespace {

// The units of a code point: its first unit's value decides the weights (a pair's units are both >= 127).
bool IsLowUnit(std::string_view text, size_t begin, size_t end, unsigned limit) {
    // A malformed single byte is 0x80 or more, so it fails both limits in use, 127 and 128.
    return end == begin + 1 && static_cast<unsigned char>(text[begin]) < limit;
}

}  // namespace

size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    ForEachCodePoint(text, [&](size_t, size_t, size_t n) { units += n; });
    return units;
}

double WidthWeight(std::string_view text) {
    double weight = 0.0;
    ForEachCodePoint(text, [&](size_t begin, size_t end, size_t n) {
        // "ab" weighs 1, as does one Chinese character; a surrogate pair weighs 2.
        weight += IsLowUnit(text, begin, end, 127) ? 0.5 : static_cast<double>(n);
    });
    return weight;
}

size_t ByteLength(std::string_view text) {
    size_t bytes = 0;
    ForEachCodePoint(text, [&](size_t begin, size_t end, size_t n) {
        bytes += IsLowUnit(text, begin, end, 128) ? 1 : 2 * n;
    });
    return bytes;
}

std::string CountFormat(std::string_view text) {
    static constexpr const char* kUnit[] = {"K", "M", "B"};
    const size_t length = Utf16Length(text);
    if (length < 4 || length > 12) return std::string(text);
    size_t keep = length;
    int cuts = 0;
    // Leaves 1 to 3 units: "56789" goes from 5 to 2 in one cut, giving "56K". Twelve units take
    // three cuts, which is the last entry of kUnit.
    while (keep > 3) {
        keep -= 3;
        ++cuts;
    }
    // Back to bytes: the kept units from the front (a pair is never cut in two: it stays whole).
    size_t units = 0;
    size_t bytes = 0;
    ForEachCodePoint(text, [&](size_t, size_t end, size_t n) {
        if (units < keep) {
            units += n;
            bytes = end;
        }
    });
    return std::string(text.substr(0, bytes)) + kUnit[cuts - 1];
}

std::string LimitLines(std::string_view text, int maxLine, int countOfPerLine) {
    if (maxLine <= 0) return {};
    const auto limit = static_cast<size_t>(maxLine);
    std::vector<std::string_view> pieces;
    size_t at = 0;
    // The length of the separator at i, or 0: a newline, or the two characters "/n".
    auto separatorAt = [&](size_t i) -> size_t {
        if (text[i] == '\n') return 1;
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'n') return 2;
        return 0;
    };
    while (at < text.size()) {
        while (at < text.size() && separatorAt(at) != 0) at += separatorAt(at);  // empty pieces dropped
        if (at >= text.size()) break;
        if (pieces.size() + 1 == limit) {
            pieces.push_back(text.substr(at));
            break;
        }
        size_t end = at;
        while (end < text.size() && separatorAt(end) == 0) ++end;
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    // Break each piece (those split off included) where its weight reaches the limit.
    for (size_t i = 0; i < pieces.size() && i < limit; ++i) {
        const std::string_view piece = pieces[i];
        double weight = 0.0;
        size_t cut = 0;
        ForEachCodePoint(piece, [&](size_t begin, size_t end, size_t n) {
            if (cut != 0) return;
            weight += IsLowUnit(piece, begin, end, 127) ? 0.5 : static_cast<double>(n);
            // The code point that reaches the limit stays on the line: with a limit of 2, "abcdef"
            // splits into "abcd" and "ef".
            if (weight >= countOfPerLine) cut = end;
        });
        // The rest becomes the next piece, which the loop then breaks in turn. A cut at the very
        // end is skipped, as it would add an empty line.
        if (cut != 0 && cut < piece.size()) {
            pieces[i] = piece.substr(0, cut);
            pieces.insert(pieces.begin() + static_cast<long>(i) + 1, piece.substr(cut));
        }
    }
    std::string out;
    // Breaking can leave more pieces than the limit; the surplus text is dropped.
    for (size_t i = 0; i < pieces.size() && i < limit; ++i) {
        if (i != 0) out += '\n';
        out += pieces[i];
    }
    return out;
}

}  // namespace QV::NR::detail
