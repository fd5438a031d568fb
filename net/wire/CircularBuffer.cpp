/*
 * A byte ring of fixed size that uses its full capacity. Write and Read copy in up to two pieces
 * around the end of the array, then move their position, and UpdateState recomputes the state and
 * both remaining counts. Those counts add up to the size after each move, and the length checks
 * rest on them.
 */
#include "net/wire/CircularBuffer.h"

#include <algorithm>
#include <stdexcept>

#include "net/wire/WNetException.h"

namespace QV::WNet {

CircularBuffer::CircularBuffer(int size) : size_(size), writeRemain_(size) {
    // Checked before the resize, where a negative size would turn into a huge unsigned one.
    if (size < 1) {
        throw WNetException("CircularBuffer size must be at least 1");
    }
    array_.resize(static_cast<std::size_t>(size));
}

// Forgets the content without erasing it: the old bytes stay in the array until overwritten.
void CircularBuffer::Reset() {
    readPosition_ = 0;
    writePosition_ = 0;
    writeRemain_ = size_;
    readRemain_ = 0;
    state_ = State::ReadEqualWrite;
}

// Moves the position without touching any bytes.
void CircularBuffer::MoveWritePosition(int n) {
    if (n < 0 || n > writeRemain_) {
        throw WNetException("Write length large than space");
    }
    // Without this, a move of 0 on an empty ring would read as full.
    if (n == 0) {
        return;
    }
    writePosition_ = Advance(writePosition_, n);
    UpdateState(true);
}

void CircularBuffer::MoveReadPosition(int n) {
    if (n < 0 || n > readRemain_) {
        throw std::out_of_range("Read length large than data's length");
    }
    // Without this, a move of 0 on a full ring would read as empty.
    if (n == 0) {
        return;
    }
    readPosition_ = Advance(readPosition_, n);
    UpdateState(false);
}

int CircularBuffer::Advance(int position, int n) const {
    position += n;  // a move never exceeds the ring, so one subtraction wraps it
    return position >= size_ ? position - size_ : position;
}

void CircularBuffer::UpdateState(bool wrote) {
    if (writePosition_ == readPosition_) {
        // Equal positions are full after a write and empty after a read.
        state_ = wrote ? State::WriteEqualRead : State::ReadEqualWrite;
        writeRemain_ = wrote ? 0 : size_;
        readRemain_ = wrote ? size_ : 0;
    } else if (writePosition_ < readPosition_) {
        // The unread data wraps past the end. With size 8, read position 6 and write position 3, 3
        // bytes are free and 8 + 3 - 6 = 5 are readable.
        state_ = State::ReadAhead;
        writeRemain_ = readPosition_ - writePosition_;
        readRemain_ = size_ + writePosition_ - readPosition_;
    } else {
        state_ = State::WriteAhead;
        writeRemain_ = size_ + readPosition_ - writePosition_;
        readRemain_ = writePosition_ - readPosition_;
    }
}

void CircularBuffer::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(writeRemain_)) {
        throw WNetException("Can not write so many data to array");
    }
    const std::size_t count = bytes.size();
    // With size 8 and write position 6, 5 bytes split into 2 at the end and 3 at the front, and
    // the position becomes 11 - 8 = 3. The check above comes before any copying, so a write that
    // does not fit changes nothing.
    const std::size_t first = std::min(count, static_cast<std::size_t>(size_ - writePosition_));
    std::copy_n(bytes.begin(), first, array_.begin() + writePosition_);
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), array_.begin());
    MoveWritePosition(static_cast<int>(count));
}

std::vector<std::uint8_t> CircularBuffer::Read(int n) {
    if (n < 0 || n > readRemain_) {
        throw WNetException("Can not read so many data from array");
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    // The same split as in Write; when the data does not wrap, the second copy has length 0.
    const int first = std::min(n, size_ - readPosition_);
    std::copy_n(array_.begin() + readPosition_, first, out.begin());
    std::copy_n(array_.begin(), n - first, out.begin() + first);
    MoveReadPosition(n);
    return out;
}

void CircularBuffer::Dispose() {
    // Swapping with an empty vector releases the memory, which clear() need not do. With size and
    // counts at 0, a later Write or Read of one byte or more throws, and Reset does not bring the
    // ring back.
    std::vector<std::uint8_t>().swap(array_);
    size_ = 0;
    readPosition_ = 0;
    writePosition_ = 0;
    writeRemain_ = 0;
    readRemain_ = 0;
    state_ = State::ReadEqualWrite;
}

}  // namespace QV::WNet
