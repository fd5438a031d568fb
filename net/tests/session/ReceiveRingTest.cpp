/*
 * Pushes length-prefixed frames through a small receive ring and checks that the bodies come out
 * whole and in order. A helper plays the receiver: it asks the ring for free space, copies in what
 * fits, moves the write position and lets the message service cut out complete frames, until the
 * stream ends or a step fails. The tests cover frames that wrap or exceed the ring, a reset in the
 * middle of a frame, and length fields that must be refused.
 */
#include "net/session/detail/ReceiveRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/wire/WNetChannelMessageService.h"

namespace QV::WNet::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The prefix holds the body length in four bytes, highest first, and does not count itself: a body
// of 300 bytes starts with 0, 0, 1, 44.
Bytes Frame(const Bytes& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    Bytes frame;
    frame.reserve(4 + body.size());
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Neighbouring bytes differ by 7 modulo 256 and the seed shifts the pattern, so lost, repeated or
// swapped pieces show up in the comparison.
Bytes Body(std::size_t size, std::uint8_t seed) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(seed + i * 7);
    return body;
}

// Feeds the stream as a receiver does: as much as the ring has room for, then cut.
bool Feed(ReceiveRing& ring, const WNet::Base::Impl::WNetChannelMessageService& cutter, const Bytes& stream,
          std::vector<Bytes>& bodies) {
    std::size_t offset = 0;
    while (offset < stream.size()) {
        // The space is asked for again on every round, because cutting frames frees room and a
        // long frame may need the ring to grow.
        const int space = ring.PrepareSpace();
        if (space <= 0) return false;
        const std::size_t piece = std::min(stream.size() - offset, static_cast<std::size_t>(space));
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(offset), piece, ring.WriteStart());
        ring.MoveWritePosition(static_cast<int>(piece));
        offset += piece;
        if (!ring.CutFrames(cutter, [&](Bytes body) { bodies.push_back(std::move(body)); })) return false;
    }
    return true;
}

TEST(ReceiveRingTest, CutsFramesAcrossTheWrapAndGrowsForOneLongerThanTheRing) {
    const WNet::Base::Impl::WNetChannelMessageService cutter;
    ReceiveRing ring(64);
    // The five frames take 401 body bytes and 20 prefix bytes, 421 in all, so the 64-byte ring
    // wraps several times, and the 300-byte body cannot fit without growth.
    const std::vector<Bytes> sent = {Body(10, 1), Body(40, 2), Body(300, 3), Body(50, 4), Body(1, 5)};
    Bytes stream;
    for (const Bytes& body : sent) {
        const Bytes frame = Frame(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::vector<Bytes> received;
    ASSERT_TRUE(Feed(ring, cutter, stream, received));
    EXPECT_EQ(sent, received);

    // After a reset a half-read frame is forgotten: the next bytes start a new frame.
    const Bytes head = Frame(Body(30, 6));
    // Gives 10 of the frame's 34 bytes: the prefix and 6 body bytes. Without the reset, the next
    // frame's bytes would complete this one.
    ASSERT_TRUE(Feed(ring, cutter, Bytes(head.begin(), head.begin() + 10), received));
    ring.Reset();
    received.clear();
    ASSERT_TRUE(Feed(ring, cutter, Frame(Body(20, 7)), received));
    EXPECT_EQ(std::vector<Bytes>{Body(20, 7)}, received);
}

TEST(ReceiveRingTest, BadLengthFieldFailsTheCut) {
    WNet::Base::Impl::WNetChannelMessageService cutter;
    cutter.SetMaxBodyLength(100);
    // A length of 0 and one of 101 against a maximum of 100. The second frame has 105 bytes, more
    // than the 32-byte ring.
    for (const Bytes& stream : {Bytes{0, 0, 0, 0, 9}, Frame(Body(101, 1))}) {
        ReceiveRing ring(32);
        std::vector<Bytes> received;
        EXPECT_FALSE(Feed(ring, cutter, stream, received));
        EXPECT_TRUE(received.empty());
    }
}

}  // namespace
}  // namespace QV::WNet::detail
