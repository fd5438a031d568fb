#pragma once
// Little-endian reads over bytes in memory, with strings as a 7-bit length prefix and UTF-8 bytes: the
// encoding of the binary content catalog. Every read checks what is left, so a short or malformed input
// fails the read (false) instead of running past the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QV::Asset {

class BinaryReader {
  public:
    // The bytes must outlive the reader.
    explicit BinaryReader(std::string_view bytes) : bytes_(bytes) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return bytes_.size() - position_; }

    bool ReadByte(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadUInt32(uint32_t& value);
    // The length prefix holds the byte count in groups of 7 bits, lowest first, the top bit of a byte set
    // when another follows: at most 5 bytes, within 32 bits. The view points into the reader's bytes.
    bool ReadString(std::string_view& value);
    bool ReadString(std::string& value);

  private:
    std::string_view bytes_;
    size_t position_ = 0;
};

}  // namespace QV::Asset
