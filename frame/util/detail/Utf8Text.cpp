/*
 * Reads and writes UTF-8 one code point at a time and builds white-space trimming on top of that.
 * DecodeUtf8 moves the caller's index forward by at least one byte on each call, valid input or
 * not, so a loop that runs while the index is below the size ends. Nothing here throws for
 * malformed text: it decodes to the replacement character, which is not white space and therefore
 * survives trimming.
 */
#include "frame/util/detail/Utf8Text.h"

#include <cstdint>

namespace QVFramework::detail {

namespace {

bool InRange(uint8_t byte, uint8_t low, uint8_t high) {
    return byte >= low && byte <= high;
}

}  // namespace

char32_t DecodeUtf8(std::string_view text, size_t& at) {
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // The caller must pass at below text.size(), since the lead byte is read without a check.
    const uint8_t lead = byteAt(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // Lead bytes fix the length and the range of the second byte (no overlong forms, no surrogates, nothing
    // above U+10FFFF); later bytes are plain continuation bytes.
    int length = 0;
    // The usual continuation range; four lead bytes narrow it below. After E0 a second byte under
    // A0 would encode a value below U+0800, and after ED one above 9F would encode a surrogate.
    uint8_t secondLow = 0x80, secondHigh = 0xBF;
    char32_t value = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or anything from F5 up cannot start a character, so
        // just that byte is skipped.
        ++at;
        return kReplacementCharacter;
    }
    size_t next = at + 1;
    for (int i = 1; i < length; ++i, ++next) {
        const bool fits = next < text.size() && (i == 1 ? InRange(byteAt(next), secondLow, secondHigh)
                                                        : InRange(byteAt(next), 0x80, 0xBF));
        if (!fits) {
            // Stops on the byte that did not fit without consuming it: E2 82 41 gives U+FFFD, and
            // the next call reads 41 as 'A'.
            at = next;
            return kReplacementCharacter;
        }
        // Each continuation byte adds six bits. For EF BC 8C the value goes from F to 3FC to FF0C.
        value = (value << 6) | (byteAt(next) & 0x3F);
    }
    at = next;
    return value;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    // Replaced before the length is chosen, so the replacement takes the three-byte branch and
    // each branch sees an encodable value.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        // Decodes through a copy of begin, so begin still points at the first character to keep
        // when the loop breaks.
        if (!IsWhiteSpace(DecodeUtf8(text, next))) break;
        begin = next;
    }
    // Scan forward and remember where the last non-space character ended: UTF-8 cannot be decoded backwards
    // safely when malformed.
    size_t end = begin;
    for (size_t at = begin; at < text.size();) {
        const char32_t c = DecodeUtf8(text, at);
        // Inner spaces are kept because a later non-space moves end past them. If the text is all
        // white space, end stays equal to begin and the result is empty.
        if (!IsWhiteSpace(c)) end = at;
    }
    return text.substr(begin, end - begin);
}

}  // namespace QVFramework::detail
