#pragma once
// What the text aids count in a text: UTF-16 units, as the lengths and limits of templates are given. Texts
// are UTF-8; a malformed byte counts as one unit (U+FFFD) and is kept as it is. None of these allocate except
// where they return a new text.

#include <cstddef>
#include <string>
#include <string_view>

namespace QV::NR::detail {

// Walks the text by code point: fn(begin, end, units) with the byte range and its UTF-16 units (1 or 2).
template <typename Fn>
void ForEachCodePoint(std::string_view text, Fn&& fn);

size_t Utf16Length(std::string_view text);
// 0.5 for a unit below 127, 1 for any other: an ASCII letter counts half a full-width character.
double WidthWeight(std::string_view text);
// 1 for a unit below 128, 2 for any other.
size_t ByteLength(std::string_view text);

// Thousands, millions and billions, truncated: the last three units cut off while more than three remain,
// then "K", "M" or "B" by the number of cuts. Texts under four units stay; texts of thirteen or more would
// need a fourth unit and stay as well.
std::string CountFormat(std::string_view text);

// Split at "/n" and newlines into at most maxLine pieces (empty ones dropped, the last holding the rest),
// each piece broken where its width weight reaches countOfPerLine, then the first maxLine pieces joined by
// newlines. maxLine 0 (or less) gives "".
std::string LimitLines(std::string_view text, int maxLine, int countOfPerLine);

// The byte length of the code point starting with this byte (1 for a malformed one).
size_t CodePointBytes(std::string_view text, size_t at);

template <typename Fn>
void ForEachCodePoint(std::string_view text, Fn&& fn) {
    for (size_t at = 0; at < text.size();) {
        const size_t bytes = CodePointBytes(text, at);
        fn(at, at + bytes, bytes == 4 ? 2 : 1);
        at += bytes;
    }
}

}  // namespace QV::NR::detail
