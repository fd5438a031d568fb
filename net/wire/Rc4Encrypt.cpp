#include "net/wire/Rc4Encrypt.h"

#include <array>
#include <utility>

namespace QV::WNet::Encrypt::Impl {

void Rc4Encrypt::SetKey(std::string_view keyText) {
    keyStream_.assign(keyText.begin(), keyText.end());
}

void Rc4Encrypt::Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
    if (key.empty()) {
        return;
    }
    // Word-sized entries: byte-sized ones cost partial-register stalls in the generator loop.
    std::array<std::uint32_t, 256> s;
    for (std::uint32_t i = 0; i < 256; ++i) {
        s[i] = i;
    }
    const std::size_t keyLength = key.size();
    std::uint32_t j = 0;
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        j = (j + s[i] + key[k]) & 0xff;
        if (++k == keyLength) {
            k = 0;
        }
        std::swap(s[i], s[j]);
    }
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    for (std::uint8_t& b : data) {
        x = (x + 1) & 0xff;
        const std::uint32_t sx = s[x];
        y = (y + sx) & 0xff;
        const std::uint32_t sy = s[y];
        s[x] = sy;
        s[y] = sx;
        b ^= static_cast<std::uint8_t>(s[(sx + sy) & 0xff]);
    }
}

std::vector<std::uint8_t> Rc4Encrypt::Encrypt(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    Apply(key, out);
    return out;
}

}  // namespace QV::WNet::Encrypt::Impl
