/*
 * Checks RC4 against fixed cipher texts and long key streams, then checks that a keyed object can
 * be used more than once. The table tests pass the key with each call to the static Encrypt and
 * Decrypt. The last test sets the key once and goes through EncryptBytes and DecryptBytes, where
 * state could leak from one call to the next.
 */
#include "net/wire/Rc4Encrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/tests/wire/Rc4KnownAnswers.h"

namespace {

using QV::WNet::Encrypt::Impl::Rc4Encrypt;

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct Rc4Case {
    const char* key;
    const char* plain;
    std::vector<std::uint8_t> cipher;
};

TEST(Rc4EncryptTest, MatchesPublishedVectors) {
    const Rc4Case cases[] = {
        {"Key", "Plaintext", {0xbb, 0xf3, 0x16, 0xe8, 0xd9, 0x40, 0xaf, 0x0a, 0xd3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xbf, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xa0, 0x1f, 0x64, 0x5f, 0xc3, 0x5b, 0x38, 0x35, 0x52, 0x54, 0x4b, 0x9b, 0xf5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.cipher, Rc4Encrypt::Encrypt(Bytes(c.key), Bytes(c.plain)));
        EXPECT_EQ(Bytes(c.plain), Rc4Encrypt::Decrypt(Bytes(c.key), c.cipher));
    }
}

TEST(Rc4EncryptTest, MatchesTheKeyStreamsOfRfc6229) {
    for (const auto& c : rc4test::kRfc6229) {
        SCOPED_TRACE(testing::Message() << c.keyHex << " at " << c.offset);
        // RC4 XORs its key stream with the text, so enciphering zero bytes yields the stream
        // itself. kStreamBytes must reach at least 32 past the largest offset.
        const std::vector<std::uint8_t> stream =
            Rc4Encrypt::Encrypt(rc4test::FromHex(c.keyHex), std::vector<std::uint8_t>(rc4test::kStreamBytes));
        EXPECT_EQ(rc4test::FromHex(c.streamHex),
                  std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(c.offset),
                                            stream.begin() + static_cast<std::ptrdiff_t>(c.offset + 32)));
    }
}

TEST(Rc4EncryptTest, StartsAFreshStateOnEveryCall) {
    Rc4Encrypt rc4;
    rc4.SetKey("Secret");
    // The second result equals the first only if the key stream restarts; a continued stream would
    // begin at byte 14.
    const auto first = rc4.EncryptBytes(Bytes("Attack at dawn"));
    const auto second = rc4.EncryptBytes(Bytes("Attack at dawn"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(Bytes("Attack at dawn"), rc4.DecryptBytes(first));
}

}  // namespace
