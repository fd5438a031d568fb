#include "frame/util/ByteUtil.h"

#include <cstdint>
#include <stdexcept>

#include "frame/util/detail/Utf8Text.h"

namespace {

// Shift amount of a 1-based bit position, modulo 32 like the hardware shift (index 33 acts as 1, 0 as 32).
uint32_t ShiftOf(int position) {
    return (static_cast<uint32_t>(position) - 1u) & 31u;
}

void CheckIndex(const std::string& bytes, int index) {
    if (index < 0 || static_cast<size_t>(index) >= bytes.size())
        throw std::out_of_range("Index " + std::to_string(index) + " is outside the byte array of length " +
                                std::to_string(bytes.size()) + ".");
}

}  // namespace

std::string ByteUtil::CreateBytesArray(int length) {
    if (length < 0) throw std::invalid_argument("Byte array length must not be negative.");
    return std::string(static_cast<size_t>(length), '\0');
}

std::string& ByteUtil::SetIntToBytesArray(std::string& bytes, int index, int value) {
    CheckIndex(bytes, index);
    bytes[static_cast<size_t>(index)] = static_cast<char>(static_cast<uint8_t>(value));
    return bytes;
}

int ByteUtil::GetBytesLength(const std::string& bytes) {
    return static_cast<int>(bytes.size());
}

int ByteUtil::GetIntFromBytesArray(const std::string& bytes, int index) {
    CheckIndex(bytes, index);
    return static_cast<uint8_t>(bytes[static_cast<size_t>(index)]);
}

// Bits are worked on as unsigned so no shift is undefined; the conversions back to int wrap (C++20).
bool ByteUtil::IsBitOne(int value, int index) {
    return ((static_cast<uint32_t>(value) >> ShiftOf(index)) & 1u) != 0;
}

int ByteUtil::SetBitToOne(int value, int index) {
    return static_cast<int>(static_cast<uint32_t>(value) | (1u << ShiftOf(index)));
}

int ByteUtil::SetBits(int value, int bits, int offset) {
    return static_cast<int>(static_cast<uint32_t>(value) | (static_cast<uint32_t>(bits) << ShiftOf(offset)));
}

int ByteUtil::GetBits(int value, int offset, int length) {
    const int shifted = value >> ShiftOf(offset);  // arithmetic: the sign bit fills in
    const uint32_t mask = (1u << (static_cast<uint32_t>(length) & 31u)) - 1u;
    return static_cast<int>(static_cast<uint32_t>(shifted) & mask);
}

std::string ByteUtil::GetUTF8Bytes(std::string_view str) {
    return std::string(str);
}

std::string ByteUtil::GetUTF8Str(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();)
        QVFramework::detail::AppendUtf8(text, QVFramework::detail::DecodeUtf8(bytes, at));
    return text;
}

std::string ByteUtil::BitArrayToByteArray(const std::vector<bool>& bits) {
    // (count - 1) / 8 + 1 with the division truncating toward zero: an empty array still gives one byte.
    const size_t count = bits.size();
    std::string bytes(count == 0 ? 1 : (count - 1) / 8 + 1, '\0');
    for (size_t i = 0; i < count; ++i)
        if (bits[i]) bytes[i / 8] = static_cast<char>(static_cast<uint8_t>(bytes[i / 8]) | (1u << (i % 8)));
    return bytes;
}
