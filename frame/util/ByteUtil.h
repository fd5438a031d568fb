#pragma once
// Byte arrays and 1-based bit fields for the scripts. Bit 1 is the least significant bit; shift amounts are
// taken modulo 32 as the 32-bit shift instructions do, so every index gives a defined result.

#include <string>
#include <string_view>
#include <vector>

// Byte arrays are std::string, as everywhere bytes cross the engine.
class ByteUtil {
  public:
    // A zeroed array; std::invalid_argument for a negative length.
    static std::string CreateBytesArray(int length);
    // Stores the low byte of value at index and returns the same array; std::out_of_range (nothing written)
    // when index is outside it.
    static std::string& SetIntToBytesArray(std::string& bytes, int index, int value);
    static int GetBytesLength(const std::string& bytes);
    // The byte at index, 0..255; std::out_of_range when index is outside the array.
    static int GetIntFromBytesArray(const std::string& bytes, int index);

    static bool IsBitOne(int value, int index);
    static int SetBitToOne(int value, int index);
    // value OR (bits shifted left by offset - 1).
    static int SetBits(int value, int bits, int offset);
    // (value shifted right arithmetically by offset - 1) AND (2^length - 1); length 0 or 32 gives 0.
    static int GetBits(int value, int offset, int length);

    // Text is UTF-8 already, so encoding copies; decoding replaces each malformed sequence with U+FFFD.
    static std::string GetUTF8Bytes(std::string_view str);
    static std::string GetUTF8Str(std::string_view bytes);

    // (bits - 1) / 8 + 1 bytes, at least 1; bit i goes to byte i / 8, bit i mod 8 from the low end.
    static std::string BitArrayToByteArray(const std::vector<bool>& bits);
};
