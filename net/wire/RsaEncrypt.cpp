/*
 * Turns PEM public key text into an OpenSSL key, then either encrypts text under it or returns its
 * modulus and exponent. Both public calls go through ParsePublicKey, which strips the markers,
 * decodes the Base64 and checks key type and size before the key is used. OpenSSL objects sit in
 * unique_ptr holders, so a throw halfway still frees them. No key is kept between calls: each one
 * parses its text again.
 */
#include "net/wire/RsaEncrypt.h"

#include <memory>
#include <optional>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "net/wire/detail/Base64.h"

namespace QV::WNet::Encrypt::Impl {

namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEndMarker = "-----END PUBLIC KEY-----";
constexpr const char* kBadKeyText =
    "pem file content is incorrect, Only support the key size is 1024 or 2048";

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BignumDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;

// OpenSSL leaves its reasons on the thread's error queue; they would surface in an unrelated later call.
[[noreturn]] void ThrowBadKey() {
    ERR_clear_error();
    throw std::invalid_argument(kBadKeyText);
}

[[noreturn]] void ThrowEncryptFailed(const char* text) {
    ERR_clear_error();
    throw std::runtime_error(text);
}

// The DER bytes of the block: the text between the markers (or all of it when they are missing), with
// every line break and blank removed, Base64-decoded.
std::optional<std::vector<std::uint8_t>> PemBody(std::string_view pem) {
    std::string_view body = pem;
    if (const auto begin = pem.find(kBeginMarker); begin != std::string_view::npos) {
        body = pem.substr(begin + kBeginMarker.size());
        const auto end = body.find(kEndMarker);
        // A begin marker without its end marker means the block was cut off, so it is rejected
        // rather than decoded in part.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        body = body.substr(0, end);
    }
    std::string base64;
    base64.reserve(body.size());
    for (char c : body) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
            base64 += c;
        }
    }
    return detail::Base64Decode(base64);
}

PkeyPtr ParsePublicKey(std::string_view pemText) {
    if (pemText.empty()) {
        throw ArgumentNullException("pemFileConent", "This arg cann't be empty.");
    }
    const auto der = PemBody(pemText);
    if (!der || der->empty()) {
        ThrowBadKey();
    }
    // d2i_PUBKEY moves cursor past the bytes it consumed. Comparing it with the end of the buffer
    // afterwards exposes trailing bytes, which a successful parse alone would not reveal.
    const unsigned char* cursor = der->data();
    PkeyPtr key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())));
    // The whole block must be one SubjectPublicKeyInfo of an RSA key.
    if (!key || cursor != der->data() + der->size() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        ThrowBadKey();
    }
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits != 512 && bits != 1024 && bits != 2048) {
        ThrowBadKey();
    }
    return key;
}

std::vector<std::uint8_t> BignumParam(const EVP_PKEY* key, const char* name) {
    // Starting from null makes OpenSSL allocate the number; the caller then owns it, hence the
    // BignumPtr below.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        ThrowBadKey();
    }
    BignumPtr bn(raw);
    // BN_num_bytes counts significant bytes only, so the result has no leading zeros: exponent
    // 65537 becomes the three bytes 01 00 01.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
    BN_bn2bin(bn.get(), out.data());
    return out;
}

}  // namespace

RsaPublicParameters RsaEncrypt::ConvertFromPemPublicKey(std::string_view pemText) {
    const PkeyPtr key = ParsePublicKey(pemText);
    return {BignumParam(key.get(), OSSL_PKEY_PARAM_RSA_N), BignumParam(key.get(), OSSL_PKEY_PARAM_RSA_E)};
}

std::string RsaEncrypt::Encrypt(std::string_view publicKeyPem, std::string_view text, bool toBase64) {
    // Checked before parsing, so an empty key gives "" here, whereas ConvertFromPemPublicKey
    // throws for it.
    if (publicKeyPem.empty() || text.empty()) {
        return "";
    }
    const PkeyPtr key = ParsePublicKey(publicKeyPem);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        ThrowEncryptFailed("RSA encryption could not start");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t outLength = 0;
    // With a null output this call only reports the room needed, the modulus size: 128 bytes for a
    // 1024-bit key. PKCS#1 v1.5 padding takes at least 11 of them, so such a key can encrypt at
    // most 117 bytes of text.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, in, text.size()) != 1) {
        ThrowEncryptFailed("RSA encryption failed");
    }
    std::vector<std::uint8_t> out(outLength);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLength, in, text.size()) != 1) {
        ThrowEncryptFailed("RSA encryption failed");
    }
    // The second call sets outLength to the bytes really written, which may be fewer than the
    // first one announced.
    out.resize(outLength);
    if (toBase64) {
        return detail::Base64Encode(out);
    }
    return std::string(out.begin(), out.end());
}

}  // namespace QV::WNet::Encrypt::Impl
