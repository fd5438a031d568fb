#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QV::WNet::Encrypt::Impl {

// A required argument was empty. what() reads "<message> (Parameter '<name>')".
class ArgumentNullException : public std::invalid_argument {
  public:
    ArgumentNullException(const std::string& paramName, const std::string& message)
        : std::invalid_argument(message + " (Parameter '" + paramName + "')"), paramName_(paramName) {}
    const std::string& ParamName() const { return paramName_; }

  private:
    std::string paramName_;
};

// An RSA public key: big-endian magnitudes without leading zero bytes.
struct RsaPublicParameters {
    std::vector<std::uint8_t> Modulus;
    std::vector<std::uint8_t> Exponent;
};

// The RSA half of the session's key exchange: PKCS#1 v1.5 encryption under the server's public key.
class RsaEncrypt {
  public:
    // The text's UTF-8 bytes enciphered under a "PUBLIC KEY" (SubjectPublicKeyInfo) PEM, as Base64 or as the
    // raw result bytes. "" when the key or the text is empty. Throws as ConvertFromPemPublicKey does, and
    // std::runtime_error when the key cannot encrypt the text (too long for its size).
    static std::string Encrypt(std::string_view publicKeyPem, std::string_view text, bool toBase64);

    // Accepts RSA keys of 512, 1024 or 2048 bits with any exponent. Empty text throws ArgumentNullException
    // naming "pemFileConent"; anything else that is not such a key throws std::invalid_argument.
    static RsaPublicParameters ConvertFromPemPublicKey(std::string_view pemText);
};

}  // namespace QV::WNet::Encrypt::Impl
