/*
 * Makes RSA key pairs with OpenSSL, deciphers with the private half and draws random key text.
 * Generate writes the public half as PEM once, then gives key and text to an object that does not
 * change afterwards and frees the key when it is destroyed. Decrypt sets up a context of its own
 * per call, so concurrent calls share only the key.
 */
#include "tools/gateway/GatewayKey.h"

#include <utility>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace gateway {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

}  // namespace

std::shared_ptr<const GatewayKey> GatewayKey::Generate(int bits, std::string* error) {
    if (bits != 512 && bits != 1024 && bits != 2048) {
        *error = "RSA key size must be 512, 1024 or 2048 bits";
        return nullptr;
    }
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (key == nullptr) {
        *error = "RSA key generation failed";
        return nullptr;
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) {
        // No GatewayKey owns the key yet, so this path has to free it by hand.
        EVP_PKEY_free(key);
        *error = "RSA public key could not be written";
        return nullptr;
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, without a terminating zero; the text is copied
    // by size before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    std::string pem(data, static_cast<std::size_t>(size));
    return std::shared_ptr<const GatewayKey>(new GatewayKey(key, bits, std::move(pem)));
}

GatewayKey::GatewayKey(evp_pkey_st* key, int bits, std::string publicPem)
    : key_(key), bits_(bits), publicPem_(std::move(publicPem)) {}

GatewayKey::~GatewayKey() {
    EVP_PKEY_free(key_);
}

std::optional<Bytes> GatewayKey::Decrypt(std::span<const std::uint8_t> cipherText) const {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key_, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    // The first call only asks for the largest possible size, 128 bytes for a 1024-bit key; the
    // second stores the true length, to which the buffer is then cut.
    std::size_t size = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipherText.data(), cipherText.size()) != 1)
        return std::nullopt;
    Bytes out(size);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, cipherText.data(), cipherText.size()) != 1)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::string RandomKeyText(std::size_t n) {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr unsigned kCount = sizeof(kAlphabet) - 1;  // 62; draws of 248 and above are rejected
    std::string out;
    unsigned char draws[64];
    // Each round keeps about 97% of its draws, so a few rounds always suffice.
    for (int round = 0; round < 64 && out.size() < n; ++round) {
        if (RAND_bytes(draws, sizeof draws) != 1) return {};
        // 256 / 62 * 62 is 248. Keeping 248 to 255 would make the first eight characters more
        // likely than the rest.
        for (unsigned char byte : draws)
            if (byte < 256 / kCount * kCount && out.size() < n) out += kAlphabet[byte % kCount];
    }
    // A short text is never returned. The rounds make at most 4096 draws, so a larger n gives an
    // empty string.
    return out.size() == n ? out : std::string();
}

}  // namespace gateway
