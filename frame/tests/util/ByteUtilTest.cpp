/*
 * Fixes the edge results of the byte and bit helpers: positions outside 1 to 32, index checks,
 * packing of bit lists and decoding of malformed UTF-8. Bytes travel in std::string, so expected
 * values with zero bytes are built with an explicit length.
 */
#include "frame/util/ByteUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

// Positions count from 1 at the low bit. GetBits takes value, start and length: 176 is 10110000,
// and four bits from position 5 are 1011, or 11. SetBits takes value, bits and start: 1 with 3
// placed at position 2 is 1 | 6 = 7.
TEST(ByteUtilTest, BitFieldsFollowTheTable) {
    struct Case {
        const char* what;
        int actual, expected;
    };
    const Case cases[] = {
        {"GetBits(240, 5, 4)", ByteUtil::GetBits(240, 5, 4), 15},
        {"GetBits(176, 5, 4)", ByteUtil::GetBits(176, 5, 4), 11},
        {"GetBits(-8, 2, 3): arithmetic shift", ByteUtil::GetBits(-8, 2, 3), 4},
        {"GetBits(-1, 1, 0)", ByteUtil::GetBits(-1, 1, 0), 0},
        {"GetBits(-1, 1, 32): 2^32 wraps to 1", ByteUtil::GetBits(-1, 1, 32), 0},
        {"GetBits(-1, 1, 31)", ByteUtil::GetBits(-1, 1, 31), INT_MAX},
        {"GetBits(INT_MIN, 32, 1)", ByteUtil::GetBits(INT_MIN, 32, 1), 1},
        {"SetBitToOne(5, 2)", ByteUtil::SetBitToOne(5, 2), 7},
        {"SetBitToOne(0, 32): sign bit", ByteUtil::SetBitToOne(0, 32), INT_MIN},
        {"SetBitToOne(0, 33): acts as 1", ByteUtil::SetBitToOne(0, 33), 1},
        {"SetBitToOne(0, 0): acts as 32", ByteUtil::SetBitToOne(0, 0), INT_MIN},
        {"SetBitToOne(0, INT_MIN)", ByteUtil::SetBitToOne(0, INT_MIN), INT_MIN},
        {"SetBits(1, 3, 2)", ByteUtil::SetBits(1, 3, 2), 7},
        {"SetBits(0, -1, 32)", ByteUtil::SetBits(0, -1, 32), INT_MIN},
        {"IsBitOne(1, 1)", ByteUtil::IsBitOne(1, 1), 1},
        {"IsBitOne(1, 33)", ByteUtil::IsBitOne(1, 33), 1},
        {"IsBitOne(1, 2)", ByteUtil::IsBitOne(1, 2), 0},
        {"IsBitOne(INT_MIN, 32)", ByteUtil::IsBitOne(INT_MIN, 32), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(ByteUtilTest, ByteArraysCheckTheirIndex) {
    std::string bytes = ByteUtil::CreateBytesArray(3);
    EXPECT_EQ(std::string(3, '\0'), bytes);
    // The setter changes the string in place and returns that same object. 0x1FF keeps only its
    // low byte, which reads back as 255 and not as -1.
    EXPECT_EQ(&bytes, &ByteUtil::SetIntToBytesArray(bytes, 1, 0x1FF));
    EXPECT_EQ(255, ByteUtil::GetIntFromBytesArray(bytes, 1));
    EXPECT_EQ(3, ByteUtil::GetBytesLength(bytes));
    EXPECT_THROW(ByteUtil::SetIntToBytesArray(bytes, 3, 1), std::out_of_range);
    EXPECT_THROW(ByteUtil::SetIntToBytesArray(bytes, -1, 1), std::out_of_range);
    EXPECT_THROW(ByteUtil::GetIntFromBytesArray(bytes, 3), std::out_of_range);
    // The rejected writes left the bytes as they were.
    EXPECT_EQ(std::string("\0\xFF\0", 3), bytes);
    EXPECT_THROW(ByteUtil::CreateBytesArray(-1), std::invalid_argument);
}

TEST(ByteUtilTest, BitArrayPacksFromTheLowBit) {
    std::vector<bool> bits(17, false);
    // Bit i lands in byte i / 8 at place i % 8: 0 gives 0x01 in the first byte, 9 gives 0x02 in
    // the second and 16 gives 0x01 in the third.
    bits[0] = bits[9] = bits[16] = true;
    EXPECT_EQ(std::string("\x01\x02\x01", 3), ByteUtil::BitArrayToByteArray(bits));
    EXPECT_EQ(2u, ByteUtil::BitArrayToByteArray(std::vector<bool>(9)).size());
    EXPECT_EQ(1u, ByteUtil::BitArrayToByteArray(std::vector<bool>(8)).size());
    // An empty list still gives one zero byte, not an empty string.
    EXPECT_EQ(std::string(1, '\0'), ByteUtil::BitArrayToByteArray({}));
}

TEST(ByteUtilTest, Utf8DecodingReplacesMalformedSequences) {
    EXPECT_EQ("héllo", ByteUtil::GetUTF8Str(ByteUtil::GetUTF8Bytes("héllo")));
    struct Case {
        std::string bytes, text;
    };
    // One replacement stands for the longest prefix that could still have become a character. E4
    // BD could, so it counts once; A0 may not follow ED, so those three bytes are replaced one by
    // one.
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                     // never a lead byte
        {"\xE4\xBD", "\xEF\xBF\xBD"},              // truncated: one replacement for the prefix
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // four bytes, well formed
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, ByteUtil::GetUTF8Str(c.bytes));
}

}  // namespace
