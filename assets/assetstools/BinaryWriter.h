#pragma once
// Little-endian writes into a byte string, with strings as a 7-bit length prefix and UTF-8 bytes: the
// counterpart of BinaryReader.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QV::Asset {

class BinaryWriter {
  public:
    void WriteByte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void WriteUInt16(uint16_t value) {
        WriteByte(static_cast<uint8_t>(value));
        WriteByte(static_cast<uint8_t>(value >> 8));
    }
    void WriteUInt32(uint32_t value) {
        for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(value >> (8 * i)));
    }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    // Throws std::length_error for a text the prefix cannot hold (2 GiB or more).
    void WriteString(std::string_view text) {
        if (text.size() > 0x7FFFFFFFu) throw std::length_error("BinaryWriter: a text of 2 GiB or more");
        auto length = static_cast<uint32_t>(text.size());
        while (length >= 0x80) {
            WriteByte(static_cast<uint8_t>(length | 0x80));
            length >>= 7;
        }
        WriteByte(static_cast<uint8_t>(length));
        bytes_.append(text);
    }
    void WriteBytes(std::string_view bytes) { bytes_.append(bytes); }

    const std::string& Bytes() const { return bytes_; }
    std::string TakeBytes() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

}  // namespace QV::Asset
