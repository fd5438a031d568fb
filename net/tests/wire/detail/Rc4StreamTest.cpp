// Built twice: linked with qv_net (the x86-64 block where there is one), and on its own from the source
// with QV_RC4_PORTABLE (the C++ block), so both forms meet the same answers.
#include "net/wire/detail/Rc4Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "net/tests/wire/Rc4KnownAnswers.h"

#if defined(QV_RC4_PORTABLE)
#define RC4_STREAM_TEST Rc4StreamPortableTest
#else
#define RC4_STREAM_TEST Rc4StreamTest
#endif

namespace {

using QV::WNet::detail::Rc4Stream;
using Bytes = std::vector<std::uint8_t>;

// The key stream in pieces of these sizes, repeated until `total` bytes: pieces that end inside a
// 16-byte block, on its edge and across several blocks.
Bytes StreamInPieces(const Bytes& key, std::size_t total, const std::vector<std::size_t>& pieces) {
    Rc4Stream stream(key);
    Bytes out(total);
    std::size_t at = 0;
    for (std::size_t i = 0; at < total; ++i) {
        const std::size_t n = std::min(pieces[i % pieces.size()], total - at);
        stream.Apply(std::span<std::uint8_t>(out.data() + at, n));
        at += n;
    }
    return out;
}

const std::vector<std::size_t> kPieceSizes[] = {
    {rc4test::kStreamBytes}, {1}, {15}, {16}, {17}, {3, 29, 64, 1, 250}, {16, 7, 9, 33},
};

TEST(RC4_STREAM_TEST, MatchesTheKeyStreamsOfRfc6229InAnyPieces) {
    for (const std::vector<std::size_t>& pieces : kPieceSizes) {
        for (const auto& c : rc4test::kRfc6229) {
            SCOPED_TRACE(testing::Message()
                         << c.keyHex << " at " << c.offset << ", first piece " << pieces.front());
            const Bytes stream = StreamInPieces(rc4test::FromHex(c.keyHex), rc4test::kStreamBytes, pieces);
            EXPECT_EQ(rc4test::FromHex(c.streamHex),
                      Bytes(stream.begin() + static_cast<std::ptrdiff_t>(c.offset),
                            stream.begin() + static_cast<std::ptrdiff_t>(c.offset + 32)));
        }
    }
}

TEST(RC4_STREAM_TEST, KeysOfEveryLengthUpTo256Bytes) {
    // The key schedule takes key bytes cyclically: a key repeated to 256 bytes is the same key.
    for (std::size_t length : {1, 2, 13, 24, 255, 256}) {
        SCOPED_TRACE(length);
        Bytes key(length);
        for (std::size_t i = 0; i < length; ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        Bytes repeated(256);
        for (std::size_t i = 0; i < repeated.size(); ++i) repeated[i] = key[i % length];
        EXPECT_EQ(StreamInPieces(key, 600, {600}), StreamInPieces(repeated, 600, {600}));
    }
}

TEST(RC4_STREAM_TEST, MovesBytesTowardsTheFrontAsItEnciphers) {
    // A body deciphered to the front of its own buffer, shifted by a header's 8 bytes and by others.
    const Bytes key = rc4test::FromHex("0102030405");
    for (std::size_t shift : {1, 8, 16, 23}) {
        for (std::size_t length : {0, 1, 15, 16, 17, 100, 4096, 4107}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", length " << length);
            Bytes plain(length);
            for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + 5);
            Bytes inPlace = plain;
            Rc4Stream(key).Apply(inPlace);

            Bytes buffer(shift, 0xee);
            buffer.insert(buffer.end(), plain.begin(), plain.end());
            Rc4Stream(key).Apply(std::span<const std::uint8_t>(buffer).subspan(shift), buffer.data());
            EXPECT_EQ(inPlace, Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)));
        }
    }
}

}  // namespace
