#pragma once
// The texts of the binary formats of the download layer (the installed list, the resume trailer): the UTF-8
// byte count as a 7-bit length prefix (7 bits a byte, lowest first, the top bit set when another follows),
// then the bytes.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QVFramework::Download {

// Throws std::length_error for a text past 31 bits.
inline void AppendSevenBitText(std::string& out, std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("A text is too long for the list.");
    auto length = static_cast<uint32_t>(text.size());
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
    out.append(text);
}

}  // namespace QVFramework::Download
