/*
 * Checks how messages become frames and how received bodies become messages again. A frame is a
 * 4-byte big-endian length, an 8-byte header (version, compressed flag, group, command, 4-byte
 * sequence number) and the payload. The length stays plain, while header and payload are
 * enciphered together with RC4. ReadBodyLength takes the length off the ring buffer first, and
 * Deserialize then gets the body without it. The fixture joins one codec to one keyed cipher, and
 * tests build bodies by hand where the codec itself would not produce them.
 */
#include "net/wire/WNetChannelMessageService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "net/wire/CircularBuffer.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace {

using QV::WNet::CircularBuffer;
using QV::WNet::Encrypt::Impl::Rc4Encrypt;
using QV::WNet::Impl::WNetIncomingMessage;
using QV::WNet::Impl::WNetOutgoingMessage;
using QV::WNet::WNet::Base::Impl::WNetChannelMessageService;
using Bytes = std::vector<std::uint8_t>;

// The enciphered frame bytes written out in the tests depend on this key; changing it means
// working them out again.
constexpr const char* kKey = "xymnpqrstuvwz1";

Bytes ToBytes(std::string_view s) {
    return {s.begin(), s.end()};
}

WNetOutgoingMessage Outgoing(std::uint8_t group, std::uint8_t cmd, std::uint32_t seq,
                             std::string_view payload) {
    WNetOutgoingMessage m;
    m.Encode(group, cmd, ToBytes(payload));
    m.SetSeq(seq);
    return m;
}

// A received body: header and payload, enciphered under kKey.
Bytes EncipheredBody(std::uint8_t compressed, std::uint8_t group, std::uint8_t cmd, std::uint32_t seq,
                     const Bytes& payload) {
    // The leading 1 is the version. The sequence number goes highest byte first, so 0xfffffffe
    // becomes ff ff ff fe. No length is put in front, since Deserialize expects the body alone.
    Bytes body = {1,
                  compressed,
                  group,
                  cmd,
                  static_cast<std::uint8_t>(seq >> 24),
                  static_cast<std::uint8_t>(seq >> 16),
                  static_cast<std::uint8_t>(seq >> 8),
                  static_cast<std::uint8_t>(seq)};
    body.insert(body.end(), payload.begin(), payload.end());
    return Rc4Encrypt::Encrypt(ToBytes(kKey), body);
}

Bytes Zlib(const Bytes& plain) {
    // compressBound gives the worst-case size for the buffer; compress2 then overwrites size with
    // the number of bytes written, and the rest is cut off.
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    EXPECT_EQ(Z_OK, compress2(out.data(), &size, plain.data(), plain.size(), Z_BEST_COMPRESSION));
    out.resize(size);
    return out;
}

class WNetChannelMessageServiceTest : public testing::Test {
  protected:
    WNetChannelMessageServiceTest() {
        rc4_.SetKey(kKey);
        codec_.SetEncrypt(&rc4_);
    }

    // Starts from a fresh message on each call, so no field left from an earlier frame can satisfy
    // a check.
    bool DeserializeBody(Bytes body, WNetIncomingMessage& out) {
        out = WNetIncomingMessage(QV::WNet::WNetIncomingMessageType::Data);
        out.SetBuffer(std::move(body));
        return codec_.Deserialize(out);
    }

    // The codec holds a pointer to this object. Declared first, it is destroyed after the codec.
    Rc4Encrypt rc4_;
    WNetChannelMessageService codec_;
};

struct FrameCase {
    const char* name;
    std::uint8_t group, cmd;
    std::uint32_t seq;
    const char* payload;
    // The whole expected output, including the length in front.
    Bytes frame;
};

TEST_F(WNetChannelMessageServiceTest, SerializesKnownFrames) {
    // The length counts header and payload but not itself: "ok" gives 8 + 2 = 0x0a, "WFla" gives 8
    // + 4 = 0x0c, and an empty payload still gives 8.
    const FrameCase cases[] = {
        {"enciphered data",
         2,
         7,
         3,
         "ok",
         {0x00, 0x00, 0x00, 0x0a, 0x0c, 0x72, 0xaf, 0xe6, 0xcb, 0x09, 0x9b, 0xcd, 0x1d, 0x69}},
        {"plain key-exchange reply",
         0,
         0,
         0,
         "WFla",
         {0x00, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x57, 0x46, 0x6c, 0x61}},
        {"empty plain payload",
         0,
         0,
         0,
         "",
         {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        ASSERT_TRUE(codec_.Serialize(Outgoing(c.group, c.cmd, c.seq, c.payload), stream));
        EXPECT_EQ(c.frame, stream);
    }
}

TEST_F(WNetChannelMessageServiceTest, EnciphersEveryFrameButTheKeyExchangeReply) {
    // (group, cmd): only (0, 0) travels plain; a heartbeat (0, 2) and (1, 0) are enciphered.
    const std::pair<int, int> cases[] = {{0, 0}, {0, 2}, {1, 0}, {255, 255}};
    for (const auto& [group, cmd] : cases) {
        SCOPED_TRACE(testing::Message() << group << "," << cmd);
        const auto message =
            Outgoing(static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(cmd), 0, "{}");
        Bytes stream;
        ASSERT_TRUE(codec_.Serialize(message, stream));
        // Skips the 4 length bytes, which are never enciphered, so that the rest can be compared
        // with SerializeRaw, which gives header and payload in plain form.
        const Bytes body(stream.begin() + 4, stream.end());
        const Bytes plain = codec_.SerializeRaw(message);
        EXPECT_EQ(group == 0 && cmd == 0 ? plain : Rc4Encrypt::Encrypt(ToBytes(kKey), plain), body);
    }
}

// Each frame is enciphered from the start of the key stream, so a receiver can decipher one
// without having seen those before it. Serialize appends to the stream: two frames of 4 + 8 + 9 =
// 21 bytes make 42, and the halves must match.
TEST_F(WNetChannelMessageServiceTest, EqualBodiesEncipherEquallyFrameAfterFrame) {
    const auto message = Outgoing(1, 4, 9, "same body");
    Bytes stream;
    ASSERT_TRUE(codec_.Serialize(message, stream));
    ASSERT_TRUE(codec_.Serialize(message, stream));
    ASSERT_EQ(0u, stream.size() % 2);
    const std::size_t half = stream.size() / 2;
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + half), Bytes(stream.begin() + half, stream.end()));
}

// With the header, payloads of 7, 8 and 9 bytes make bodies of 15, 16 and 17, and those of 23 to
// 25 make 31 to 33. The largest needs more than 16 bits for its length.
TEST_F(WNetChannelMessageServiceTest, RoundTripsPayloadsOfManySizes) {
    // Sizes around the cipher's 16-byte blocks (the header's 8 bytes come first) and large frames.
    for (std::size_t size : {0, 1, 7, 8, 9, 23, 24, 25, 100, 4096, 65536 + 3}) {
        SCOPED_TRACE(size);
        Bytes payload(size);
        // 13 is odd, so the pattern runs through all 256 byte values before it repeats, and a
        // shifted or dropped byte shows up.
        for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
        WNetOutgoingMessage out;
        out.Encode(3, 4, payload);
        // Four different bytes, so a wrong byte order can't go unnoticed.
        out.SetSeq(0x01020304);
        Bytes stream;
        ASSERT_TRUE(codec_.Serialize(out, stream));
        const Bytes body(stream.begin() + 4, stream.end());
        EXPECT_EQ(Rc4Encrypt::Encrypt(ToBytes(kKey), codec_.SerializeRaw(out)), body);

        WNetIncomingMessage in;
        ASSERT_TRUE(DeserializeBody(body, in));
        EXPECT_EQ(3, in.Group());
        EXPECT_EQ(4, in.CMD());
        EXPECT_EQ(0x01020304u, in.Seq());
        EXPECT_EQ(payload, in.Data());
    }
}

TEST_F(WNetChannelMessageServiceTest, DeserializesTheKnownFrameBack) {
    // The bytes after the length in the first frame of SerializesKnownFrames, so both directions
    // are held to the same constant.
    const Bytes body = {0x0c, 0x72, 0xaf, 0xe6, 0xcb, 0x09, 0x9b, 0xcd, 0x1d, 0x69};
    WNetIncomingMessage m;
    ASSERT_TRUE(DeserializeBody(body, m));
    EXPECT_EQ(1, m.Version());
    EXPECT_FALSE(m.IsCompress());
    EXPECT_EQ(2, m.Group());
    EXPECT_EQ(7, m.CMD());
    EXPECT_EQ(3u, m.Seq());
    EXPECT_EQ(ToBytes("ok"), m.Data());
}

// The plain exception for (0, 0) applies to sending only. A receiver can't choose by group and
// command, because both lie inside the enciphered part. The sequence number is above the signed
// 32-bit range and must still read back unchanged.
TEST_F(WNetChannelMessageServiceTest, DeciphersReceivedControlFramesToo) {
    WNetIncomingMessage m;
    ASSERT_TRUE(DeserializeBody(EncipheredBody(0, 0, 0, 0xfffffffe, ToBytes("{\"x\":1}")), m));
    EXPECT_EQ(0, m.Group());
    EXPECT_EQ(0, m.CMD());
    EXPECT_EQ(0xfffffffeu, m.Seq());
    EXPECT_EQ(ToBytes("{\"x\":1}"), m.Data());
}

TEST_F(WNetChannelMessageServiceTest, InflatesCompressedPayloadsUpToTheCap) {
    const Bytes plain(5000, 'a');
    WNetIncomingMessage m;
    ASSERT_TRUE(DeserializeBody(EncipheredBody(1, 3, 1, 1, Zlib(plain)), m));
    // The flag tells how the payload travelled and stays set, although Data already holds the
    // inflated bytes.
    EXPECT_TRUE(m.IsCompress());
    EXPECT_EQ(plain, m.Data());

    // The cap applies to the inflated size and is inclusive: 5000 bytes pass under a cap of 5000
    // and fail under 4999, although the compressed body is far smaller.
    codec_.SetMaxInflatedBytes(plain.size());
    EXPECT_TRUE(DeserializeBody(EncipheredBody(1, 3, 1, 1, Zlib(plain)), m));
    codec_.SetMaxInflatedBytes(plain.size() - 1);
    EXPECT_FALSE(DeserializeBody(EncipheredBody(1, 3, 1, 1, Zlib(plain)), m));
}

TEST_F(WNetChannelMessageServiceTest, RefusesBodiesItCannotDecode) {
    Bytes truncated = Zlib(Bytes(300, 'z'));
    // Half of the stream lacks the end of the data and the checksum that follows it.
    truncated.resize(truncated.size() / 2);
    Bytes badHeader = Zlib(ToBytes("payload"));
    // The low four bits of the first byte name the compression method, which is 8 for deflate;
    // flipping them gives 7.
    badHeader[0] ^= 0xff;
    // The short body deciphers to 7 bytes, one less than a header. A set compressed flag demands a
    // valid zlib stream, so even an empty payload is refused.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"empty body", {}},
        {"shorter than the header", Rc4Encrypt::Encrypt(ToBytes(kKey), Bytes{1, 0, 1, 1, 0, 0, 0})},
        {"not zlib data", EncipheredBody(1, 1, 1, 1, ToBytes("plain text"))},
        {"zlib header damaged", EncipheredBody(1, 1, 1, 1, badHeader)},
        {"zlib stream cut short", EncipheredBody(1, 1, 1, 1, truncated)},
        {"compressed flag with no payload", EncipheredBody(1, 1, 1, 1, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WNetIncomingMessage m;
        EXPECT_FALSE(DeserializeBody(c.body, m));
    }
}

TEST_F(WNetChannelMessageServiceTest, FailsWithoutACipherAndLeavesTheStreamAsItWas) {
    WNetChannelMessageService bare;
    Bytes stream = {0xaa};
    // The heartbeat needs a cipher and none is set. The call must fail before it appends even the
    // length, or a partial frame would be left in the stream.
    EXPECT_FALSE(bare.Serialize(Outgoing(0, 2, 0, "{}"), stream));
    EXPECT_EQ(Bytes{0xaa}, stream);
    EXPECT_TRUE(bare.Serialize(Outgoing(0, 0, 0, "r"), stream));  // the plain reply needs none

    // A cipher that has been given no key counts as no cipher, for sending and for receiving.
    Rc4Encrypt keyless;
    bare.SetEncrypt(&keyless);
    EXPECT_FALSE(bare.Serialize(Outgoing(1, 1, 1, "x"), stream));
    WNetIncomingMessage m;
    // 12 bytes are enough for a header, so the length is not the reason for the refusal.
    m.SetBuffer(Bytes(12, 0));
    EXPECT_FALSE(bare.Deserialize(m));
}

TEST_F(WNetChannelMessageServiceTest, SendsOnlyThePayloadOfAReusedMessage) {
    WNetOutgoingMessage m;
    m.Encode(1, 1, ToBytes("a longer payload"));
    m.Encode(1, 2, ToBytes("short"));
    m.SetSeq(5);
    Bytes stream;
    ASSERT_TRUE(codec_.Serialize(m, stream));
    // The message keeps its 16-byte buffer after the shorter Encode. The frame must follow the
    // packed length of 5, giving 17 bytes and not 4 + 8 + 16 = 28.
    ASSERT_EQ(4u + 8u + 5u, stream.size());
    WNetIncomingMessage in;
    ASSERT_TRUE(DeserializeBody(Bytes(stream.begin() + 4, stream.end()), in));
    EXPECT_EQ(ToBytes("short"), in.Data());
}

struct LengthCase {
    const char* name;
    Bytes ring;
    int expected;
    // Bytes still in the ring after the call, which shows whether the length was consumed.
    int leftReadable;
};

// ReadBodyLength returns 0 and consumes nothing until 4 bytes are there. A length that is zero,
// negative or too large gives -1, and its 4 bytes are gone all the same. A good length is consumed
// too, leaving the body next in the ring, here the 0x99.
TEST_F(WNetChannelMessageServiceTest, ReadsBodyLengths) {
    const LengthCase cases[] = {
        {"2 bytes: wait", {0x00, 0x00}, 0, 2},
        {"3 bytes: wait", {0x00, 0x00, 0x00}, 0, 3},
        {"positive", {0x00, 0x00, 0x00, 0x0a, 0x99}, 10, 1},
        {"zero", {0x00, 0x00, 0x00, 0x00}, -1, 0},
        {"negative", {0xff, 0xff, 0xff, 0xfe}, -1, 0},
        {"above the body limit", {0x01, 0x00, 0x00, 0x09}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircularBuffer ring(16);
        ring.Write(c.ring);
        EXPECT_EQ(c.expected, codec_.ReadBodyLength(ring));
        EXPECT_EQ(c.leftReadable, ring.HowManyCanRead());
    }
    CircularBuffer ring(16);
    // 0x01000008 is 16777224, that is 16 MiB plus the 8 header bytes. The limit itself is
    // accepted; one more was refused in the table.
    ring.Write(Bytes{0x01, 0x00, 0x00, 0x08});
    EXPECT_EQ(WNetChannelMessageService::kDefaultMaxBodyLength, codec_.ReadBodyLength(ring));
}

}  // namespace
