#pragma once

#include <string>
#include <string_view>

namespace QV::WNet {

class WNetUtility {
  public:
    // `len` distinct characters of the 59-character alphabet (digits 1-9, a-z without o, A-Z without O),
    // each drawn from the operating system's random source. Throws WNetException when len is negative or
    // above 59, or when the random source fails.
    static std::string GetRandomString(int len);

    static constexpr std::string_view kRandomAlphabet =
        "123456789abcdefghijklmnpqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ";
};

}  // namespace QV::WNet
