/*
 * Works out how many bytes one read may place at the write position in a single stretch, enlarging
 * the ring when it is full.
 */
#include "net/session/detail/ReceiveRing.h"

#include <utility>

namespace QV::WNet::detail {

int ReceiveRing::PrepareSpace() {
    switch (buffer_.EState()) {
        case CircularBuffer::State::WriteAhead:
        case CircularBuffer::State::ReadEqualWrite:
            return buffer_.Size() - buffer_.WritePosition();
        case CircularBuffer::State::ReadAhead:
            return buffer_.ReadPosition() - buffer_.WritePosition();
        case CircularBuffer::State::WriteEqualRead: {
            // Twice the size, unread bytes first.
            const int held = buffer_.HowManyCanRead();
            const std::vector<std::uint8_t> unread = buffer_.Read(held);
            CircularBuffer grown(buffer_.Size() * 2);
            grown.Write(unread);
            buffer_ = std::move(grown);
            // The unread bytes sit at the front now, so the rest is one stretch: 1024 held in a
            // ring of 2048 leaves 1024.
            return buffer_.Size() - held;
        }
    }
    return 0;
}

}  // namespace QV::WNet::detail
