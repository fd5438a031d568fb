/*
 * Signs a token in one pass: the encoded header and claims are joined, the HMAC is taken over that
 * joined text, and its raw bytes are encoded and appended. Base64Url serves all three parts.
 */
#include "platform/common/JsonWebToken.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace QV::NativeCore {

std::string JsonWebToken::Base64Url(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // An upper bound that counts padding: 4 bytes reserve 8 characters and write 6.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed and spoiling the shifts.
    auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills two characters, the low bits zero: "f" gives "Zg".
        const unsigned v = at(i) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
    } else if (rest == 2) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
    }
    return out;
}

std::string JsonWebToken::SignHs256(std::string_view claimsJson, std::string_view secret) {
    const std::string signingInput =
        Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64Url(claimsJson);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac,
             &length) == nullptr)
        throw std::runtime_error("HMAC-SHA256 failed");
    // The MAC's 32 bytes become 43 characters.
    return signingInput + "." + Base64Url({reinterpret_cast<const char*>(mac), length});
}

}  // namespace QV::NativeCore
