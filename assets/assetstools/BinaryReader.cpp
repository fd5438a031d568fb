/*
 * Decodes numbers and strings from a byte view, moving the position forward past what it read.
 * Numbers are put together byte by byte, so neither the machine's byte order nor alignment
 * matters. A failed read leaves both the position and the output value unchanged.
 */
#include "assets/assetstools/BinaryReader.h"

namespace QV::Asset {

bool BinaryReader::ReadByte(uint8_t& value) {
    if (Remaining() < 1) return false;
    value = static_cast<uint8_t>(bytes_[position_++]);
    return true;
}

bool BinaryReader::ReadUInt16(uint16_t& value) {
    if (Remaining() < 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + position_);
    // The lower byte comes first: bytes 34 12 in hex give 0x1234.
    value = static_cast<uint16_t>(p[0] | (p[1] << 8));
    position_ += 2;
    return true;
}

bool BinaryReader::ReadUInt32(uint32_t& value) {
    if (Remaining() < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + position_);
    // Each byte is widened before its shift, because a high byte of 0x80 or more would not fit a
    // signed int when shifted by 24.
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    position_ += 4;
    return true;
}

bool BinaryReader::ReadInt32(int32_t& value) {
    uint32_t bits = 0;
    if (!ReadUInt32(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BinaryReader::ReadString(std::string_view& value) {
    uint32_t length = 0;
    size_t at = position_;
    for (int group = 0;; ++group) {
        if (group == 5 || at >= bytes_.size()) return false;
        const auto byte = static_cast<uint8_t>(bytes_[at++]);
        if (group == 4 && byte > 0x0F) return false;  // beyond 32 bits, or a sixth byte announced
        // For bytes AC 02 in hex, group 0 gives 0x2C = 44 and group 1 gives 2 << 7 = 256, together
        // a length of 300.
        length |= static_cast<uint32_t>(byte & 0x7F) << (7 * group);
        if ((byte & 0x80) == 0) break;
    }
    // Compared with the bytes left, because adding a large length to the position could overflow
    // where size_t has 32 bits.
    if (length > bytes_.size() - at) return false;
    value = bytes_.substr(at, length);
    position_ = at + length;
    return true;
}

bool BinaryReader::ReadString(std::string& value) {
    std::string_view view;
    if (!ReadString(view)) return false;
    value.assign(view);
    return true;
}

}  // namespace QV::Asset
