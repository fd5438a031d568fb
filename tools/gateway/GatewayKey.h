#pragma once
// The gateway's RSA key pair: made at start, its public half sent in every handshake, its private half
// recovering the client's key-exchange text.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tools/gateway/GatewayCodec.h"

struct evp_pkey_st;

namespace gateway {

class GatewayKey {
  public:
    // 512 (in-process tests only), 1024 or 2048 bits, exponent 65537. Empty with *error set when the size is
    // another or OpenSSL fails.
    static std::shared_ptr<const GatewayKey> Generate(int bits, std::string* error);
    ~GatewayKey();
    GatewayKey(const GatewayKey&) = delete;
    GatewayKey& operator=(const GatewayKey&) = delete;

    int Bits() const { return bits_; }
    // "-----BEGIN PUBLIC KEY-----" block (SubjectPublicKeyInfo), line feeds included.
    const std::string& PublicPem() const { return publicPem_; }
    // RSA PKCS#1 v1.5. Empty when the cipher text does not decrypt. Safe from several threads at once.
    std::optional<Bytes> Decrypt(std::span<const std::uint8_t> cipherText) const;

  private:
    GatewayKey(evp_pkey_st* key, int bits, std::string publicPem);

    evp_pkey_st* key_;  // owned
    int bits_;
    std::string publicPem_;
};

// n characters of letters and digits from the OS random source: the server's part "v" of a session key.
// Empty when the source fails.
std::string RandomKeyText(std::size_t n);

}  // namespace gateway
