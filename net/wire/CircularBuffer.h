#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace QV::WNet {

// The session's receive ring. Not locked: one socket completion at a time writes and reads it.
// Misuse throws (WNetException, or std::out_of_range for a read move beyond the data); the session
// sizes its moves so that it never does.
class CircularBuffer {
  public:
    enum class State {
        WriteAhead = 0,      // data lies from the read position up to the write position
        ReadAhead = 1,       // data wraps past the end
        WriteEqualRead = 2,  // full
        ReadEqualWrite = 3,  // empty
    };

    // An empty ring of `size` bytes; a size below 1 throws WNetException.
    explicit CircularBuffer(int size);

    // Positions 0, empty.
    void Reset();
    // Marks n bytes as written or read in place (the receive path writes straight into Array()). A move of 0
    // changes nothing; a negative one or one beyond the space or data throws.
    void MoveWritePosition(int n);
    void MoveReadPosition(int n);
    // Appends all of `bytes` in ring order, or throws without writing when they do not fit.
    void Write(std::span<const std::uint8_t> bytes);
    // The next n bytes in ring order, or throws without reading when fewer are held.
    std::vector<std::uint8_t> Read(int n);
    // Drops the storage; the ring then holds and accepts nothing.
    void Dispose();

    std::span<std::uint8_t> Array() { return array_; }
    std::span<const std::uint8_t> Array() const { return array_; }
    int Size() const { return size_; }
    int ReadPosition() const { return readPosition_; }
    int WritePosition() const { return writePosition_; }
    int HowManyCanWrite() const { return writeRemain_; }
    int HowManyCanRead() const { return readRemain_; }
    State EState() const { return state_; }

  private:
    int Advance(int position, int n) const;
    // Remains and state from the two positions; `wrote` tells equal positions apart (full or empty).
    void UpdateState(bool wrote);

    std::vector<std::uint8_t> array_;
    int size_;
    int readPosition_ = 0;
    int writePosition_ = 0;
    int writeRemain_;
    int readRemain_ = 0;
    State state_ = State::ReadEqualWrite;
};

}  // namespace QV::WNet
