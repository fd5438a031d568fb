#pragma once
// UTF-8 reading and writing shared by the text helpers of frame/util.

#include <cstddef>
#include <string>
#include <string_view>

namespace QVFramework::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `at` and moves `at` past it. A malformed sequence gives U+FFFD and is skipped by
// its maximal valid prefix (at least one byte), as the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view text, size_t& at);

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Unicode white space (what the platform's trim removes).
bool IsWhiteSpace(char32_t codePoint);

// The text without leading and trailing white space.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace QVFramework::detail
