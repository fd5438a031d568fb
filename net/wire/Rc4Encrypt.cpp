/*
 * Runs RC4 over bytes with a stream built anew per call; because RC4 only XORs, the same routine
 * deciphers what it enciphered.
 */
#include "net/wire/Rc4Encrypt.h"

#include "net/wire/detail/Rc4Stream.h"

namespace QV::WNet::Encrypt::Impl {

void Rc4Encrypt::SetKey(std::string_view keyText) {
    // Replaces the previous key whole; empty text makes HasKey false.
    keyStream_.assign(keyText.begin(), keyText.end());
}

void Rc4Encrypt::Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
    if (key.empty()) {
        return;
    }
    detail::Rc4Stream(key).Apply(data);
}

std::vector<std::uint8_t> Rc4Encrypt::Encrypt(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    Apply(key, out);
    return out;
}

}  // namespace QV::WNet::Encrypt::Impl
