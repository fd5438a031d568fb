/*
 * Copies text while replacing what follows a '?' with an ellipsis; a closing parenthesis or
 * newline also ends the cut, and the ending character itself is kept.
 */
#include "net/dns/RedactedText.h"

namespace QV::Dns {

std::string StripQueryStrings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out.push_back(c);
        if (c != '?') continue;
        out.append("\xE2\x80\xA6");
        while (i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\'' && text[i + 1] != '"' &&
               text[i + 1] != '\n' && text[i + 1] != ')')
            ++i;
    }
    return out;
}

}  // namespace QV::Dns
