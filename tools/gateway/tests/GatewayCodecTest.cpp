/*
 * Checks the codec's functions against fixed byte vectors and by round trip, with no socket
 * involved. The vectors are spaced hex text, turned into bytes by one helper. The cipher is tested
 * before the frames that use it, then come Base64 and zlib, and last the cutter, which must find
 * the encoder's frames again in a byte stream. Except for the cipher, refusals of malformed input
 * stand next to the good cases.
 */
#include "tools/gateway/GatewayCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace gateway {
namespace {

// Each step reads two digits and skips one character, so the pairs must stand exactly one
// separator apart. Empty text gives no bytes, and text that is not hex makes std::stoi throw.
Bytes Hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

TEST(GatewayCodecTest, Rc4MatchesPublishedVectorsWithAFreshStatePerCall) {
    struct Case {
        std::string_view key, plain, cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bb f3 16 e8 d9 40 af 0a d3"},
        {"Wiki", "pedia", "10 21 bf 04 20"},
        {"Secret", "Attack at dawn", "45 a0 1f 64 5f c3 5b 38 35 52 54 4b 9b f5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Hex(c.cipher), Rc4(c.key, AsBytes(c.plain)));
        EXPECT_EQ(Hex(c.cipher), Rc4(c.key, AsBytes(c.plain)));  // no state runs on between calls
        // RC4 is its own inverse, so the same call with the same key deciphers.
        EXPECT_EQ(std::string(c.plain), AsText(Rc4(c.key, Hex(c.cipher))));
    }
}

TEST(GatewayCodecTest, FramesMatchTheSessionVectorsAndSplitBack) {
    struct Case {
        const char* name;
        std::string_view key;
        FrameHeader header;
        std::string_view payload, frame;
    };
    // The length field counts the body without itself and stays plain even when the body is
    // enciphered: "ok" gives 8 header bytes + 2 = 0x0a, "WFla" gives 8 + 4 = 0x0c. The last case
    // shows that the seq goes out high byte first.
    const Case cases[] = {
        {"enciphered data",
         "xymnpqrstuvwz1",
         {1, 0, 2, 7, 3},
         "ok",
         "00 00 00 0a 0c 72 af e6 cb 09 9b cd 1d 69"},
        {"plain key exchange",
         "",
         {1, 0, 0, 0, 0},
         "WFla",
         "00 00 00 0c 01 00 00 00 00 00 00 00 57 46 6c 61"},
        {"empty payload", "", {1, 0, 1, 1, 0x01020304}, "", "00 00 00 08 01 00 01 01 01 02 03 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = EncodeFrame(c.header, AsBytes(c.payload), c.key);
        EXPECT_EQ(Hex(c.frame), frame);
        const Bytes body(frame.begin() + kLengthBytes, frame.end());
        const std::optional<SplitFrame> split = SplitBody(c.key.empty() ? body : Rc4(c.key, body));
        ASSERT_TRUE(split);
        EXPECT_EQ(c.header.version, split->header.version);
        EXPECT_EQ(c.header.group, split->header.group);
        EXPECT_EQ(c.header.cmd, split->header.cmd);
        EXPECT_EQ(c.header.seq, split->header.seq);
        EXPECT_EQ(std::string(c.payload), AsText(split->payload));
    }
    EXPECT_FALSE(SplitBody(Hex("01 00 00 00 00 00 00")));  // 7 bytes: no header
}

TEST(GatewayCodecTest, Base64FollowsTheStandardAndRefusesMalformedText) {
    // The last pair reaches the end of the alphabet: the bits of ff fe split into 63, 63 and 56,
    // which are '/', '/' and '4'.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(encoded, Base64Encode(AsBytes(plain)));
        const std::optional<Bytes> decoded = Base64Decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(plain), AsText(*decoded));
    }
    // In turn: a length that is no multiple of four, a character outside the alphabet, data after
    // the padding, padding in front, a line break, and three pads, which leave only 6 bits of
    // data.
    for (std::string_view bad : {"Zm9", "Zm9v!A==", "Zg=a", "=Zg=", "Zm9v\nYmFy", "Z==="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Base64Decode(bad));
    }
}

TEST(GatewayCodecTest, InflateRoundTripsAndRefusesBadOrOversizedData) {
    const std::string text(5000, 'q');
    const Bytes packed = Deflate(AsBytes(text));
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(0x78, packed[0]);  // zlib header
    std::optional<Bytes> unpacked = Inflate(packed, text.size());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(text, AsText(*unpacked));

    // The second argument is the largest output allowed: 5000 bytes passed above with a limit of
    // 5000, and 4999 is one too few.
    EXPECT_FALSE(Inflate(packed, text.size() - 1));
    EXPECT_FALSE(Inflate(AsBytes("not zlib at all"), 1 << 20));
    // A zlib stream ends in a 4-byte checksum, so here the text is complete and only the end of
    // the stream is lost.
    EXPECT_FALSE(Inflate(std::span(packed).first(packed.size() - 3), 1 << 20));  // truncated
}

TEST(GatewayCodecTest, CutterFindsFramesAcrossAppendsAndStopsAtBadLengths) {
    FrameCutter cutter(64);
    const Bytes first = EncodeFrame({1, 0, 1, 1, 1}, AsBytes("abc"), "");
    const Bytes second = EncodeFrame({1, 0, 1, 1, 2}, AsBytes(""), "");
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());

    Bytes body;
    std::int64_t bad = 0;
    // The first frame takes 4 + 8 + 3 = 15 bytes and the second 12. Three bytes do not fill the
    // length field, 13 leave the first body two short, and the last 14 complete it and bring the
    // whole second frame, so one Append yields two bodies.
    cutter.Append(std::span(stream).first(3));
    EXPECT_EQ(FrameCutter::Result::NeedMore, cutter.Next(&body, &bad));
    cutter.Append(std::span(stream).subspan(3, 10));
    EXPECT_EQ(FrameCutter::Result::NeedMore, cutter.Next(&body, &bad));
    cutter.Append(std::span(stream).subspan(13));
    ASSERT_EQ(FrameCutter::Result::Body, cutter.Next(&body, &bad));
    EXPECT_EQ(Bytes(first.begin() + 4, first.end()), body);
    ASSERT_EQ(FrameCutter::Result::Body, cutter.Next(&body, &bad));
    EXPECT_EQ(Bytes(second.begin() + 4, second.end()), body);
    EXPECT_EQ(FrameCutter::Result::NeedMore, cutter.Next(&body, &bad));

    // Only the four length bytes are given, so the verdict must not wait for a body. The limit is
    // 64, which makes 65 one too many, and 7 is less than a header. The field is read as signed:
    // ff ff ff fe is -2.
    const std::pair<std::string_view, std::int64_t> badLengths[] = {{"00 00 00 00", 0},
                                                                    {"00 00 00 07", 7},
                                                                    {"ff ff ff fe", -2},
                                                                    {"00 00 00 41", 65},
                                                                    {"7f ff ff ff", 0x7fffffff}};
    for (const auto& [field, value] : badLengths) {
        SCOPED_TRACE(field);
        FrameCutter fresh(64);
        fresh.Append(Hex(field));
        EXPECT_EQ(FrameCutter::Result::BadLength, fresh.Next(&body, &bad));
        EXPECT_EQ(value, bad);
    }
}

}  // namespace
}  // namespace gateway
