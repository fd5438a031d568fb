/*
 * Exercises a fixed-size byte ring by moving its read and write positions through wraps, full and
 * empty states, and comparing the bytes that come back. Equal positions can mean either empty or
 * full, so the tests check the reported state along with the positions and counts. Data enters
 * through Write, or directly through the exposed array followed by MoveWritePosition. Rejected
 * calls must leave the ring as it was.
 */
#include "net/wire/CircularBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "net/wire/WNetException.h"

namespace {

using QV::WNet::CircularBuffer;
using QV::WNet::WNetException;
using State = CircularBuffer::State;
using Bytes = std::vector<std::uint8_t>;

// Counting bytes, so every read can be checked against what was written.
Bytes Counting(std::uint8_t& next, int n) {
    // The counter is the caller's and keeps running across calls. Separate counters for writing
    // and reading then yield the same sequence, however the bytes are split up.
    Bytes out(static_cast<std::size_t>(n));
    for (auto& b : out) {
        b = next++;
    }
    return out;
}

// Describes a write, a read and a second write on a new ring, then the positions, state and counts
// expected after all three.
struct WrapCase {
    int size, write1, read, write2;
    int writePosition, readPosition;
    State state;
    int readable, writable;
};

TEST(CircularBufferTest, TracksPositionsAndStateAcrossTheWrap) {
    // In the first row, 7 bytes are written and 5 read, leaving 2. Six more fill indexes 7 to 9
    // and then 0 to 2, so the write position is 3, with 8 readable and 2 writable. In the fourth
    // row, (6 + 6) mod 8 gives 4, equal to the read position, and the ring is full.
    const WrapCase cases[] = {
        {10, 7, 5, 6, 3, 5, State::ReadAhead, 8, 2},      // wraps
        {8, 6, 4, 5, 3, 4, State::ReadAhead, 7, 1},       // wraps
        {8, 6, 4, 2, 0, 4, State::ReadAhead, 4, 4},       // write lands exactly on the end
        {8, 6, 4, 6, 4, 4, State::WriteEqualRead, 8, 0},  // full after wrapping
        {8, 6, 6, 0, 6, 6, State::ReadEqualWrite, 0, 8},  // emptied
        {8, 5, 2, 1, 6, 2, State::WriteAhead, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ": " << c.write1 << "/" << c.read << "/" << c.write2);
        CircularBuffer ring(c.size);
        std::uint8_t in = 0;
        std::uint8_t out = 0;
        ring.Write(Counting(in, c.write1));
        EXPECT_EQ(Counting(out, c.read), ring.Read(c.read));
        ring.Write(Counting(in, c.write2));
        EXPECT_EQ(c.writePosition, ring.WritePosition());
        EXPECT_EQ(c.readPosition, ring.ReadPosition());
        EXPECT_EQ(c.state, ring.EState());
        EXPECT_EQ(c.readable, ring.HowManyCanRead());
        EXPECT_EQ(c.writable, ring.HowManyCanWrite());
        // The expected bytes continue where the first read stopped. In the first row that is 5 to
        // 12, across the wrap.
        EXPECT_EQ(Counting(out, c.readable), ring.Read(c.readable));  // the data comes back in order
        EXPECT_EQ(State::ReadEqualWrite, ring.EState());
    }
}

TEST(CircularBufferTest, MisuseThrowsWithoutMovingAnything) {
    struct Case {
        const char* text;
        std::function<void(CircularBuffer&)> misuse;
        // Tells which exception is expected: std::out_of_range when true, as for MoveReadPosition,
        // and WNetException when false.
        bool outOfRange;
    } cases[] = {
        {"Can not write so many data to array", [](CircularBuffer& r) { r.Write(Bytes(3, 1)); }, false},
        {"Can not read so many data from array", [](CircularBuffer& r) { r.Read(9); }, false},
        {"Write length large than space", [](CircularBuffer& r) { r.MoveWritePosition(3); }, false},
        {"Write length large than space", [](CircularBuffer& r) { r.MoveWritePosition(-1); }, false},
        {"Read length large than data's length", [](CircularBuffer& r) { r.MoveReadPosition(9); }, true},
        {"Read length large than data's length", [](CircularBuffer& r) { r.MoveReadPosition(-1); }, true},
        {"Can not read so many data from array", [](CircularBuffer& r) { r.Read(-1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CircularBuffer ring(10);
        // These steps leave the write position at 3 and the read position at 5. The requests for 3
        // and 9 above are thus each one more than the ring allows.
        ring.Write(Bytes(7, 1));
        ring.Read(5);
        ring.Write(Bytes(6, 2));  // 8 readable, 2 writable
        try {
            c.misuse(ring);
            ADD_FAILURE() << "no throw";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange);
            EXPECT_STREQ(c.text, e.what());
        } catch (const WNetException& e) {
            EXPECT_FALSE(c.outOfRange);
            EXPECT_STREQ(c.text, e.what());
        }
        EXPECT_EQ(3, ring.WritePosition());
        EXPECT_EQ(5, ring.ReadPosition());
        EXPECT_EQ(8, ring.HowManyCanRead());
    }
}

// Zero moves are tried where the positions are equal, since there a careless state update would
// turn empty into full or full into empty.
TEST(CircularBufferTest, MovesOfZeroChangeNothing) {
    CircularBuffer empty(4);
    empty.MoveWritePosition(0);
    empty.Write({});
    EXPECT_EQ(State::ReadEqualWrite, empty.EState());
    EXPECT_EQ(0, empty.HowManyCanRead());

    CircularBuffer full(4);
    full.Write(Bytes{1, 2, 3, 4});
    full.MoveReadPosition(0);
    EXPECT_TRUE(full.Read(0).empty());
    EXPECT_EQ(State::WriteEqualRead, full.EState());
    EXPECT_EQ((Bytes{1, 2, 3, 4}), full.Read(4));
}

TEST(CircularBufferTest, WritesInPlaceThroughTheArray) {
    CircularBuffer ring(8);
    // Writing and reading 6 bytes leaves the ring empty with both positions at 6, so indexes 6 and
    // 7 are the next free space.
    ring.Write(Bytes(6, 0));
    ring.Read(6);
    auto array = ring.Array();
    array[6] = 'a';
    array[7] = 'b';
    // Bytes stored through the array become readable only with this move, which here ends exactly
    // at the end of the array.
    ring.MoveWritePosition(2);
    EXPECT_EQ((Bytes{'a', 'b'}), ring.Read(2));
}

TEST(CircularBufferTest, ResetEmptiesAndDisposeRefusesData) {
    CircularBuffer ring(8);
    ring.Write(Bytes(5, 1));
    ring.Reset();
    EXPECT_EQ(0, ring.ReadPosition());
    EXPECT_EQ(0, ring.WritePosition());
    EXPECT_EQ(8, ring.HowManyCanWrite());
    EXPECT_EQ(State::ReadEqualWrite, ring.EState());

    // After Dispose the array has no storage, so even a single byte is refused in both directions.
    // A size of 0 is rejected at construction.
    ring.Dispose();
    EXPECT_TRUE(ring.Array().empty());
    EXPECT_THROW(ring.Write(Bytes{1}), WNetException);
    EXPECT_THROW(ring.Read(1), WNetException);
    EXPECT_THROW(CircularBuffer(0), WNetException);
}

}  // namespace
