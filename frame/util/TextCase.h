#pragma once
// The invariant culture's lower case, for texts such as asset paths: every letter that has a lower-case form
// takes it by Unicode's simple (one to one) mapping, whatever the script: "Ü" -> "ü", "Σ" -> "σ", "İ" -> "i".

#include <string>
#include <string_view>

namespace QVFramework {

// The code point's simple lower-case mapping; itself when it has none.
char32_t ToLowerInvariant(char32_t codePoint);

// Appends utf8 lower-cased to out, as UTF-8. Bytes that are no valid UTF-8 are copied as they are. The
// result may be longer or shorter than the text (a letter and its lower case can differ in UTF-8 length).
void AppendLowerInvariant(std::string& out, std::string_view utf8);

}  // namespace QVFramework
