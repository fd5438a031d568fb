#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace QV::WNet::Encrypt::Impl {

// RC4 with no state carried between calls: every call runs the key schedule afresh, so each frame is
// enciphered on its own and a key change between frames needs no care.
class Rc4Encrypt {
  public:
    // Stores the UTF-8 bytes of the key text.
    void SetKey(std::string_view keyText);
    std::span<const std::uint8_t> KeyStream() const { return keyStream_; }
    bool HasKey() const { return !keyStream_.empty(); }

    // An empty key leaves the data unchanged.
    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> key,
                                             std::span<const std::uint8_t> data);
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> key,
                                             std::span<const std::uint8_t> data) {
        return Encrypt(key, data);
    }
    // In place over `data`; the codec uses this form to avoid a copy.
    static void Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

    std::vector<std::uint8_t> EncryptBytes(std::span<const std::uint8_t> data) const {
        return Encrypt(keyStream_, data);
    }
    std::vector<std::uint8_t> DecryptBytes(std::span<const std::uint8_t> data) const {
        return Encrypt(keyStream_, data);
    }

  private:
    std::vector<std::uint8_t> keyStream_;
};

}  // namespace QV::WNet::Encrypt::Impl
